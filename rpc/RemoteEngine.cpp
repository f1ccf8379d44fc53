#include "rpc/RemoteEngine.h"

#include "rpc/HttpTransport.h"
#include "sys/Json.h"

#include <QUrl>
#include <curl/curl.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

std::mutex g_remoteLock;
std::optional<RemoteEngine> g_remote;

struct Inspection
{
    QByteArray host;
    bool trusted = false;
    QByteArray digest;
};

// Looks at the chain the system's authorities build and at the leaf; lets
// the handshake finish only for a trusted certificate. Nothing is sent either way.
int inspectChain(X509_STORE_CTX *context, void *arg)
{
    auto *inspection = static_cast<Inspection *>(arg);
    const bool chainOk = X509_verify_cert(context) == 1;
    X509 *leaf = X509_STORE_CTX_get0_cert(context);
    if (leaf) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (X509_digest(leaf, EVP_sha256(), digest, &length) == 1)
            inspection->digest = QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }
    const bool nameOk =
        leaf && (X509_check_ip_asc(leaf, inspection->host.constData(), 0) == 1 ||
                 X509_check_host(leaf, inspection->host.constData(), 0, 0, nullptr) == 1);
    inspection->trusted = chainOk && nameOk;
    return inspection->trusted ? 1 : 0;
}

CURLcode installInspection(CURL *, void *sslContext, void *arg)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX *>(sslContext), inspectChain, arg);
    return CURLE_OK;
}

} // namespace

std::optional<RemoteEngine> CurrentRemoteEngine()
{
    std::lock_guard lock(g_remoteLock);
    return g_remote;
}

bool RemoteEngineInUse()
{
    std::lock_guard lock(g_remoteLock);
    return g_remote.has_value();
}

void UseRemoteEngine(const RemoteEngine &engine)
{
    std::lock_guard lock(g_remoteLock);
    g_remote = engine;
}

void UseLocalEngine()
{
    std::lock_guard lock(g_remoteLock);
    g_remote.reset();
}

bool IsRemoteEngineUrl(const QString &text, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(QStringLiteral("地址须以 http:// 或 https:// 开头"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("地址缺少主机名"));
    // A secret belongs in the secret field, where it is kept safe.
    if (!url.userInfo().isEmpty())
        return fail(QStringLiteral("地址中不能包含用户名或密码"));
    if (url.port() <= 0)
        return fail(QStringLiteral("地址缺少端口,例如 http://192.168.1.2:6800/jsonrpc"));
    if (url.path() != QLatin1String("/jsonrpc") || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("地址的路径须为 /jsonrpc"));
    return true;
}

QString RemoteEngineAddress(const QString &url)
{
    const QUrl parsed(url.trimmed());
    QString host = parsed.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(parsed.port());
}

PresentedCertificate InspectCertificate(const QString &url, int timeoutMs)
{
    PresentedCertificate result;
    Inspection inspection;
    inspection.host = QUrl(url.trimmed()).host().toUtf8();
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.Failure = QStringLiteral("The HTTP client could not be created");
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.trimmed().toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // The handshake alone: no request, so no secret, ever reaches the peer.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray testAuthority = qgetenv("VELMO2_TEST_CA_FILE");
    if (!testAuthority.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, testAuthority.constData());
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installInspection);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &inspection);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    result.Trusted = code == CURLE_OK && inspection.trusted;
    if (!inspection.digest.isEmpty())
        result.Fingerprint = FingerprintText(inspection.digest);
    else
        result.Failure = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    return result;
}

RemoteCheck CheckRemoteEngine(const RemoteEngine &engine, int timeoutMs)
{
    RemoteCheck check;
    QString reason;
    if (!IsRemoteEngineUrl(engine.Url, &reason)) {
        check.Failure = reason;
        return check;
    }
    JsonNode request;
    request.setObject();
    request.addString(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    request.addString(QStringLiteral("id"), QStringLiteral("Velmo2"));
    request.addString(QStringLiteral("method"), QStringLiteral("aria2.getVersion"));
    JsonNode &params = request.add(QStringLiteral("params"));
    params.setArray();
    if (!engine.Secret.isEmpty())
        params.appendString(QLatin1String("token:") + engine.Secret);
    const QString pin = engine.Pin;
    const HttpOutcome outcome =
        PostJson(HttpTarget{engine.Url.trimmed().toUtf8(), pin},
                 request.toUtf8(JsonNode::Layout::Compact), timeoutMs, false);
    if (outcome.CertificateRefused) {
        check.CertificateUntrusted = true;
        check.Failure = (pin.isEmpty() ? QStringLiteral("证书未通过系统验证: ")
                                       : QStringLiteral("证书与已确认的指纹不一致: ")) +
                        outcome.ErrorText;
        return check;
    }
    if (outcome.CurlCode != 0) {
        check.Failure = QStringLiteral("无法连接远程服务: ") + outcome.ErrorText;
        return check;
    }
    JsonNode reply;
    const bool parsed = reply.parseBytes(outcome.Body) && reply.isObject();
    if (outcome.Status != 200) {
        const JsonNode *error = parsed ? reply.find(QStringLiteral("error")) : nullptr;
        const QString message = error ? error->valueText(QStringLiteral("message")) : QString();
        if (message == QLatin1String("Unauthorized"))
            check.Failure = QStringLiteral("密钥错误: 远程服务拒绝了这个密钥 (Unauthorized)");
        else
            check.Failure = QStringLiteral("远程服务拒绝了请求: ") +
                            QString::fromLatin1(outcome.StatusLine) +
                            (message.isEmpty() ? QString() : QStringLiteral(" ") + message);
        return check;
    }
    const JsonNode *result = parsed ? reply.find(QStringLiteral("result")) : nullptr;
    if (!result || !result->find(QStringLiteral("version"))) {
        check.Failure = QStringLiteral("这个地址的回答不是 aria2 的 JSON-RPC");
        return check;
    }
    check.Ok = true;
    check.Version = result->valueText(QStringLiteral("version"));
    return check;
}
