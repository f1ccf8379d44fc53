/*
 * Keeps one process-wide choice of remote aria2 engine behind a mutex, checks the addresses such
 * an engine is reached at, and probes an engine in two ways. InspectCertificate runs bare TLS
 * handshakes with no request, so the secret is never sent, and turns the leaf certificate into a
 * colon-separated SHA-256 fingerprint and a libcurl key pin ("sha256//" plus base64), the form
 * HttpTarget::PinnedPublicKey takes. CheckRemoteEngine validates the address, posts
 * aria2.getVersion through PostJson to the target RemoteTarget builds, and turns a refused
 * certificate, a failed connection, an HTTP status or an unexpected reply into a failure text for
 * the user.
 */
#include "rpc/RemoteEngine.h"

#include "rpc/HttpTransport.h"
#include "sys/Json.h"

#include <QCoreApplication>
#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Guards g_remote; every accessor below takes it, so the refresh worker and the UI thread never
// see a half-assigned engine.
std::mutex g_remoteLock;
std::optional<RemoteEngine> g_remote;

// The certificate fingerprint and the key pin of a PEM certificate.
struct CertificateDigests
{
    // SHA-256 over the certificate's DER encoding, as X509_digest computes it; empty when the PEM
    // did not parse or the digest failed.
    QByteArray certificate;
    QString keyPin;
};

// Reads only the first certificate in pem. On a parse failure both fields stay empty, and a failed
// digest leaves just its own field empty; InspectCertificate treats either empty field as no
// certificate at all.
CertificateDigests digestsOf(const QByteArray &pem)
{
    CertificateDigests digests;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
    if (!certificate)
        return digests;
    // One buffer serves both hashes; length is overwritten by the second digest before it is read.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate.get(), EVP_sha256(), digest, &length) == 1)
        digests.certificate = QByteArray(reinterpret_cast<const char *>(digest), int(length));
    // libcurl pins the DER form of the certificate's SubjectPublicKeyInfo.
    unsigned char *key = nullptr;
    // With key null, i2d allocates the DER buffer itself; it is freed at the end whether or not
    // encoding succeeded, since OPENSSL_free accepts null.
    const int keyLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &key);
    // A SHA-256 digest is 32 bytes, so the pin is "sha256//" followed by 44 base64 characters.
    if (keyLength > 0 &&
        EVP_Digest(key, size_t(keyLength), digest, &length, EVP_sha256(), nullptr) == 1)
        digests.keyPin =
            QStringLiteral("sha256//") +
            QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(digest), int(length)).toBase64());
    OPENSSL_free(key);
    return digests;
}

// One bare handshake (no request, so no secret); the leaf certificate as
// PEM when the TLS library reports it. verify: only a certificate the
// system's authorities vouch for, for this host name, gets through.
CURLcode handshake(const QByteArray &address, bool verify, int timeoutMs, QByteArray &leaf,
                   QString &failure)
{
    CURL *curl = curl_easy_init();
    if (!curl) {
        failure = QStringLiteral("The HTTP client could not be created");
        return CURLE_FAILED_INIT;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    CURLcode setup = CURLE_OK;
    // Stops at the first option libcurl refuses and keeps that code, so perform never runs on a
    // half-configured handle and the caller sees why setup failed.
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK)
            setup = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, address.constData());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_CONNECT_ONLY, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    set(CURLOPT_TIMEOUT_MS, long(timeoutMs));
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    set(CURLOPT_CERTINFO, 1L);
    set(CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    set(CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    // A non-empty test authority file replaces the system bundle as the set of authorities the
    // check accepts.
    const QByteArray authority = TestAuthority();
    if (!authority.isEmpty())
        set(CURLOPT_CAINFO, authority.constData());
    CURLcode code = setup;
    if (code == CURLE_OK)
        code = curl_easy_perform(curl);
    // The chain is read only after a successful handshake; with verify on and a refused
    // certificate, leaf stays empty.
    curl_certinfo *chain = nullptr;
    if (code == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_CERTINFO, &chain) == CURLE_OK &&
        chain && chain->num_of_certs > 0) {
        // certinfo[0] is the leaf; its fields are "Name:value" strings, and "Cert:" carries the
        // PEM text after its five characters.
        for (curl_slist *field = chain->certinfo[0]; field; field = field->next) {
            const QByteArray text(field->data);
            if (text.startsWith("Cert:"))
                leaf = text.mid(5);
        }
    }
    // libcurl's detailed error buffer is preferred; the generic text for the code is used when the
    // buffer stayed empty.
    if (code != CURLE_OK)
        failure = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    curl_easy_cleanup(curl);
    return code;
}

} // namespace

// Returns a copy taken under the lock, so the caller keeps a consistent Url, Secret and Pin even
// if another thread switches engines meanwhile.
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
    // StrictMode makes malformed percent-escapes or characters not allowed in a URL mark it
    // invalid.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(
            QCoreApplication::translate("RemoteEngine", "地址须以 http:// 或 https:// 开头"));
    if (url.host().isEmpty())
        return fail(QCoreApplication::translate("RemoteEngine", "地址缺少主机名"));
    // A secret belongs in the secret field, where it is kept safe.
    if (!url.userInfo().isEmpty())
        return fail(QCoreApplication::translate("RemoteEngine", "地址中不能包含用户名或密码"));
    // QUrl::port() gives -1 when no port is written, and an explicit port 0 is refused as well.
    if (url.port() <= 0)
        return fail(QCoreApplication::translate(
            "RemoteEngine", "地址缺少端口,例如 http://192.168.1.2:6800/jsonrpc"));
    if (url.path() != QLatin1String("/jsonrpc") || url.hasQuery() || url.hasFragment())
        return fail(QCoreApplication::translate("RemoteEngine", "地址的路径须为 /jsonrpc"));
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
    const QByteArray address = url.trimmed().toUtf8();
    QByteArray leaf;
    QString failure;
    // First handshake with verification; only its result decides Trusted.
    const CURLcode verified = handshake(address, true, timeoutMs, leaf, failure);
    result.Trusted = verified == CURLE_OK;
    // Not vouched for: looked at once more, without the check, to show it.
    if (!result.Trusted && (verified == CURLE_PEER_FAILED_VERIFICATION ||
                            verified == CURLE_SSL_CACERT_BADFILE || leaf.isEmpty()))
        handshake(address, false, timeoutMs, leaf, failure);
    const CertificateDigests digests = digestsOf(leaf);
    // No usable certificate: Trusted is forced false even after a successful handshake, and a
    // default text is used when neither handshake gave one.
    if (digests.certificate.isEmpty() || digests.keyPin.isEmpty()) {
        result.Trusted = false;
        result.Failure = failure.isEmpty()
                             ? QCoreApplication::translate("RemoteEngine", "这个地址没有出示证书")
                             : failure;
        return result;
    }
    result.Fingerprint = FingerprintText(digests.certificate);
    result.KeyPin = digests.keyPin;
    return result;
}

HttpTarget RemoteTarget(const RemoteEngine &engine)
{
    // Trimmed as IsRemoteEngineUrl trims. The last field is always true for a remote engine, so an
    // address on this machine is reached only through this user's own listener.
    return HttpTarget{engine.Url.trimmed().toUtf8(), engine.Pin, true};
}

RemoteCheck CheckRemoteEngine(const RemoteEngine &engine, int timeoutMs)
{
    RemoteCheck check;
    QString reason;
    // Checked first, so nothing is sent to an address the program would not use.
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
    // aria2 expects the secret as "token:<secret>" in the first parameter; with no secret, params
    // stays an empty array.
    if (!engine.Secret.isEmpty())
        params.appendString(QLatin1String("token:") + engine.Secret);
    const HttpTarget target = RemoteTarget(engine);
    const HttpOutcome outcome =
        PostJson(target, request.toUtf8(JsonNode::Layout::Compact), timeoutMs, false);
    if (outcome.CertificateRefused) {
        check.CertificateUntrusted = true;
        // Which text is chosen depends on whether a pin was given: with one, the presented key
        // differed from it; without one, the system's authorities refused the certificate.
        check.Failure =
            (target.PinnedPublicKey.isEmpty()
                 ? QCoreApplication::translate("RemoteEngine", "证书未通过系统验证: ")
                 : QCoreApplication::translate("RemoteEngine", "证书与已确认的证书不一致: ")) +
            outcome.ErrorText;
        return check;
    }
    if (outcome.CurlCode != 0) {
        check.Failure =
            QCoreApplication::translate("RemoteEngine", "无法连接远程服务: ") + outcome.ErrorText;
        return check;
    }
    JsonNode reply;
    // Parsed before the status check because a 4xx reply carries aria2's JSON-RPC error object.
    const bool parsed = reply.parseBytes(outcome.Body) && reply.isObject();
    if (outcome.Status != 200) {
        const JsonNode *error = parsed ? reply.find(QStringLiteral("error")) : nullptr;
        const QString message = error ? error->valueText(QStringLiteral("message")) : QString();
        // aria2 answers a wrong secret with the error message "Unauthorized"; any other refusal
        // shows the status line followed by aria2's message, if it gave one.
        if (message == QLatin1String("Unauthorized"))
            check.Failure = QCoreApplication::translate(
                "RemoteEngine", "密钥错误: 远程服务拒绝了这个密钥 (Unauthorized)");
        else
            check.Failure = QCoreApplication::translate("RemoteEngine", "远程服务拒绝了请求: ") +
                            QString::fromLatin1(outcome.StatusLine) +
                            (message.isEmpty() ? QString() : QStringLiteral(" ") + message);
        return check;
    }
    const JsonNode *result = parsed ? reply.find(QStringLiteral("result")) : nullptr;
    // A 200 reply counts as aria2 only if it is a JSON object whose "result" holds a "version"
    // member.
    if (!result || !result->find(QStringLiteral("version"))) {
        check.Failure =
            QCoreApplication::translate("RemoteEngine", "这个地址的回答不是 aria2 的 JSON-RPC");
        return check;
    }
    check.Ok = true;
    check.Version = result->valueText(QStringLiteral("version"));
    return check;
}
