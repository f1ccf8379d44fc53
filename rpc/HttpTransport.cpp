#include "rpc/HttpTransport.h"

#include "sys/AppState.h"

#include <curl/curl.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collectBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<HttpOutcome *>(user)->Body.append(data, qsizetype(size * count));
    return size * count;
}

size_t collectStatusLine(char *data, size_t size, size_t count, void *user)
{
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        static_cast<HttpOutcome *>(user)->StatusLine = line.trimmed();
    return size * count;
}

// One handle per thread, kept from call to call: libcurl keeps the
// connection to the engine open in it, so a refresh every second costs the
// engine no new connection. Reset before each use, so no setting of one call
// leaks into the next.
CURL *threadHandle()
{
    struct Holder
    {
        CURL *handle = nullptr;
        ~Holder()
        {
            if (handle)
                curl_easy_cleanup(handle);
        }
    };
    thread_local Holder holder;
    if (holder.handle)
        curl_easy_reset(holder.handle);
    else
        holder.handle = curl_easy_init();
    return holder.handle;
}

// Frees the header list on every way out of a send.
class Transfer
{
public:
    Transfer() : handle(threadHandle()) {}
    ~Transfer()
    {
        // The handle outlives this call: drop its pointers into our stack.
        if (handle)
            curl_easy_reset(handle);
        curl_slist_free_all(headers);
    }
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURL *handle;
    curl_slist *headers = nullptr;
};

// Called by libcurl during a transfer (at least once a second); a non-zero
// answer aborts it.
int abortWhenClosing(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_closing ? 1 : 0;
}

QByteArray leafDigest(X509_STORE_CTX *context)
{
    X509 *leaf = X509_STORE_CTX_get0_cert(context);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!leaf || X509_digest(leaf, EVP_sha256(), digest, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

// Replaces the chain check of the handshake: the one certificate the user
// accepted passes, anything else fails the handshake, so not one byte of the
// request (the secret) goes out to it.
int acceptPinnedOnly(X509_STORE_CTX *context, void *expected)
{
    const QByteArray &pin = *static_cast<const QByteArray *>(expected);
    if (!pin.isEmpty() && leafDigest(context) == pin) {
        X509_STORE_CTX_set_error(context, X509_V_OK);
        return 1;
    }
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
    return 0;
}

CURLcode installPinCheck(CURL *, void *sslContext, void *expected)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX *>(sslContext), acceptPinnedOnly,
                                     expected);
    return CURLE_OK;
}

QByteArray digestOf(const QString &fingerprint)
{
    QString hex = fingerprint;
    hex.remove(QLatin1Char(':'));
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

QString FingerprintText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

HttpOutcome PostJson(const HttpTarget &target, const QByteArray &body, int timeoutMs,
                     bool abortWhenClosingFlag)
{
    initCurlOnce();
    HttpOutcome outcome;
    Transfer transfer;
    if (!transfer.handle) {
        outcome.CurlCode = CURLE_FAILED_INIT;
        outcome.ErrorText = QStringLiteral("The HTTP client could not be created");
        return outcome;
    }
    CURL *curl = transfer.handle;
    char errorText[CURL_ERROR_SIZE] = {};
    transfer.headers = curl_slist_append(transfer.headers, "Content-Type: application/json-rpc");
    // The engine answers at once; waiting for a "100 Continue" only adds a delay.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, target.Url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &outcome);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &outcome);
    if (abortWhenClosingFlag) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenClosing);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const QByteArray pin = digestOf(target.PinnedFingerprint);
    if (target.Url.startsWith("https://")) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Tests bring their own authority; the program itself uses the system's.
        const QByteArray testAuthority = qgetenv("VELMO2_TEST_CA_FILE");
        if (!testAuthority.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, testAuthority.constData());
        if (!pin.isEmpty()) {
            // The accepted certificate names whatever its owner chose, not
            // necessarily the address it is reached at.
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installPinCheck);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &pin);
            // A connection checked under one rule never carries a request of another.
            curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    outcome.CurlCode = int(code);
    if (code != CURLE_OK) {
        outcome.CertificateRefused = code == CURLE_PEER_FAILED_VERIFICATION;
        outcome.ErrorText = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        return outcome;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.Status);
    return outcome;
}
