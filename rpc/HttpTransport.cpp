#include "rpc/HttpTransport.h"
#include <QCoreApplication>

#include "platform/Net.h"
#include "rpc/CurlSetup.h"
#include "sys/AppState.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::mutex testAuthorityLock;
QByteArray testAuthority;

// What the callbacks of one exchange write to.
struct Exchange
{
    HttpOutcome *outcome = nullptr;
    bool tooLarge = false;
    bool onlyThisUsersLoopback = false;
    QString refusedPeer;
};

size_t collectBody(char *data, size_t size, size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const qint64 bytes = qint64(size * count);
    if (exchange->outcome->Body.size() + bytes > MaximumReplyBytes) {
        exchange->tooLarge = true;
        return 0; // ends the transfer
    }
    exchange->outcome->Body.append(data, qsizetype(bytes));
    return size * count;
}

int portOf(const curl_sockaddr &address)
{
    if (address.family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address.addr)->sin_port);
    if (address.family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address.addr)->sin6_port);
    return 0;
}

// Called for every address a name resolves to, just before connecting: a
// name may well resolve to this machine (a tunnel, an /etc/hosts entry), and
// so do 0.0.0.0 and the machine's own interface addresses.
curl_socket_t openCheckedSocket(void *user, curlsocktype, curl_sockaddr *address)
{
    auto *exchange = static_cast<Exchange *>(user);
    const platform::HostBytes host = platform::HostBytes::fromSocketAddress(&address->addr);
    if (exchange->onlyThisUsersLoopback &&
        platform::reachesThisMachine(host, platform::interfaceAddresses())) {
        const int port = portOf(*address);
        switch (platform::listenerOwner(host, port)) {
        case platform::LoopbackListener::ThisUser:
            break;
        case platform::LoopbackListener::Nobody:
            exchange->refusedPeer =
                QCoreApplication::translate("HttpTransport", "本机端口 %1 没有程序在监听")
                    .arg(port);
            return CURL_SOCKET_BAD;
        case platform::LoopbackListener::AnotherUser:
            exchange->refusedPeer =
                QCoreApplication::translate("HttpTransport",
                                            "本机端口 %1 由其他用户的程序监听,未发送请求")
                    .arg(port);
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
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

} // namespace

QString FingerprintText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

void UseTestAuthority(const QByteArray &authorityFile)
{
    std::lock_guard lock(testAuthorityLock);
    testAuthority = authorityFile;
}

QByteArray TestAuthority()
{
    std::lock_guard lock(testAuthorityLock);
    return testAuthority;
}

HttpOutcome PostJson(const HttpTarget &target, const QByteArray &body, int timeoutMs,
                     bool abortWhenClosingFlag)
{
    InitCurlOnce();
    HttpOutcome outcome;
    Transfer transfer;
    if (!transfer.handle) {
        outcome.CurlCode = CURLE_FAILED_INIT;
        outcome.ErrorText = QStringLiteral("The HTTP client could not be created");
        return outcome;
    }
    CURL *curl = transfer.handle;
    Exchange exchange;
    exchange.outcome = &outcome;
    exchange.onlyThisUsersLoopback = target.OnlyThisUsersLoopback;
    char errorText[CURL_ERROR_SIZE] = {};
    // Every setting counts: a TLS library that does not know one must not
    // leave the exchange less checked than meant, so the first refused one
    // ends it before anything is sent.
    CURLcode setup = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK)
            setup = curl_easy_setopt(curl, option, value);
    };
    transfer.headers = curl_slist_append(transfer.headers, "Content-Type: application/json-rpc");
    // The engine answers at once; waiting for a "100 Continue" only adds a delay.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    set(CURLOPT_URL, target.Url.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, body.constData());
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    set(CURLOPT_HTTPHEADER, transfer.headers);
    set(CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    set(CURLOPT_TIMEOUT_MS, long(timeoutMs));
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_WRITEFUNCTION, collectBody);
    set(CURLOPT_WRITEDATA, &exchange);
    set(CURLOPT_HEADERFUNCTION, collectStatusLine);
    set(CURLOPT_HEADERDATA, &outcome);
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaximumReplyBytes));
    set(CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
    set(CURLOPT_OPENSOCKETDATA, &exchange);
    if (abortWhenClosingFlag) {
        set(CURLOPT_XFERINFOFUNCTION, AbortCurlWhenClosing);
        set(CURLOPT_NOPROGRESS, 0L);
    }
    const QByteArray pin = target.PinnedPublicKey.toLatin1();
    if (target.Url.left(8).toLower() == "https://") {
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        // A TLS session is never resumed: one agreed under another pin (or
        // none) would skip the check of the key this exchange requires.
        set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
        const QByteArray authority = TestAuthority();
        if (!authority.isEmpty())
            set(CURLOPT_CAINFO, authority.constData());
        if (!pin.isEmpty()) {
            // The accepted key stands for the address: the certificate around
            // it names whatever its owner chose and is signed by whoever he chose.
            set(CURLOPT_PINNEDPUBLICKEY, pin.constData());
            set(CURLOPT_SSL_VERIFYPEER, 0L);
            set(CURLOPT_SSL_VERIFYHOST, 0L);
            // A connection checked under one rule never carries a request of another.
            set(CURLOPT_FRESH_CONNECT, 1L);
            set(CURLOPT_FORBID_REUSE, 1L);
        }
    }
    if (setup != CURLE_OK) {
        outcome.CurlCode = int(setup);
        outcome.CertificateRefused = !pin.isEmpty();
        outcome.ErrorText = QCoreApplication::translate(
                                "HttpTransport", "这个系统的 TLS 库不支持所需的设置,未发送请求: ") +
                            QString::fromUtf8(curl_easy_strerror(setup));
        return outcome;
    }

    const CURLcode code = curl_easy_perform(curl);
    outcome.CurlCode = int(code);
    if (code != CURLE_OK) {
        outcome.CertificateRefused =
            code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
        if (exchange.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            outcome.ErrorText =
                QCoreApplication::translate("HttpTransport", "回答超过 %1 MiB,已中止")
                    .arg(MaximumReplyBytes >> 20);
        else if (!exchange.refusedPeer.isEmpty())
            outcome.ErrorText = exchange.refusedPeer;
        else
            outcome.ErrorText =
                QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        outcome.Body.clear();
        return outcome;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.Status);
    return outcome;
}
