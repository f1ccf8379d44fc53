#include "rpc/ZirorA.h"

#include "app/SettingsStore.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

#include <QFile>
#include <QStringDecoder>
#include <curl/curl.h>
#include <mutex>
#include <stdexcept>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Reply
{
    QByteArray body;
    QByteArray statusLine;
};

size_t collectBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<Reply *>(user)->body.append(data, qsizetype(size * count));
    return size * count;
}

size_t collectStatusLine(char *data, size_t size, size_t count, void *user)
{
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        static_cast<Reply *>(user)->statusLine = line.trimmed();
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

std::runtime_error failure(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// Called by libcurl during a transfer (at least once a second); a non-zero
// answer aborts it.
int abortWhenClosing(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_closing ? 1 : 0;
}

Reply post(int port, const QByteArray &body, int timeoutMs, bool abortWhenClosingFlag)
{
    initCurlOnce();
    Transfer transfer;
    if (!transfer.handle)
        throw failure(QStringLiteral("The HTTP client could not be created"));
    CURL *curl = transfer.handle;
    Reply reply;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/jsonrpc";
    transfer.headers = curl_slist_append(transfer.headers, "Content-Type: application/json-rpc");
    // The engine answers at once; waiting for a "100 Continue" only adds a delay.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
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
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    if (abortWhenClosingFlag) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenClosing);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        throw failure(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        throw failure(reply.statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(status)
                                                 : QString::fromLatin1(reply.statusLine));
    if (status != 200)
        throw failure(QStringLiteral("ResponseCode <> 200"));
    if (reply.body.isEmpty())
        throw failure(QStringLiteral("ResponseSize = 0"));
    return reply;
}

} // namespace

TVelmo2::TVelmo2()
{
    Data.setObject();
}

TVelmo2::~TVelmo2() = default;

JsonNode &TVelmo2::Q_Parem()
{
    return Data.child(QStringLiteral("Parem"));
}

JsonNode &TVelmo2::Q_Option()
{
    JsonNode &node = Data.child(QStringLiteral("Option"));
    if (node.isNull())
        node.setObject();
    return node;
}

JsonNode &TVelmo2::Q_Result()
{
    return Data.child(QStringLiteral("Result"));
}

JsonNode &TVelmo2::Q_Error()
{
    // An object from the start, so that a report of no recorded failure reads "{}".
    JsonNode &node = Data.child(QStringLiteral("Error"));
    if (node.isNull())
        node.setObject();
    return node;
}

JsonNode &TVelmo2::Q_SourceJson()
{
    return Data.child(QStringLiteral("SourceJson"));
}

qint64 TVelmo2::RPC_Pid()
{
    return QSett.Rpc_Pid();
}

bool TVelmo2::liveOnPort(int &port)
{
    const qint64 pid = QSett.Rpc_Pid();
    if (pid == 0)
        return false;
    port = QSett.PortOf(pid);
    return TQSetting::EnginePortAnswers(pid, port);
}

bool TVelmo2::RPC_Live()
{
    int port = 0;
    return liveOnPort(port);
}

bool TVelmo2::Exec()
{
    bool result = false;
    try {
        int port = 0;
        if (Q_Parem().count() > 0 && liveOnPort(port))
            result = PostRequest(port);
    } catch (const std::exception &e) {
        Q_Result().setNull();
        const QString text = QString::fromUtf8(e.what());
        Q_Error().addString(QStringLiteral("msg"), text);
        GetOrSet(QStringLiteral("ExecMsg"), text);
    }
    Q_Parem().setNull();
    Q_Option().setObject();
    return result;
}

bool TVelmo2::ExecList()
{
    if (!Exec())
        return false;
    JsonNode &results = Q_Result();
    if (results.count() == 1) {
        results.assign(results.at(0));
        return true;
    }
    JsonNode merged;
    merged.setObject();
    for (int i = 0; i < results.count(); ++i) {
        const JsonNode &member = results.at(i);
        for (int j = 0; j < member.count(); ++j)
            merged.addCopy(member.at(j).name(), member.at(j));
    }
    results.assign(merged);
    return true;
}

QByteArray TVelmo2::RequestBody(const QString &secret) const
{
    JsonNode envelope;
    envelope.setObject();
    envelope.addString(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    envelope.addString(QStringLiteral("id"), QLatin1Char('Q') + UniqueKey());

    JsonNode token;
    token.setString(QLatin1String("token:") + secret);
    auto insertToken = [&](JsonNode &params) {
        if (!params.isArray())
            params.setArray();
        if (!secret.isEmpty())
            params.insertCopy(0, token);
    };

    const JsonNode *calls = Data.find(QStringLiteral("Parem"));
    const int count = calls ? calls->count() : 0;
    if (count == 1) {
        const JsonNode &call = calls->at(0);
        envelope.addString(QStringLiteral("method"), call.valueText(QStringLiteral("methodName")));
        JsonNode &params = envelope.add(QStringLiteral("params"));
        if (const JsonNode *queued = call.find(QStringLiteral("params")))
            params.assign(*queued);
        insertToken(params);
    } else {
        envelope.addString(QStringLiteral("method"), QStringLiteral("system.multicall"));
        JsonNode &params = envelope.add(QStringLiteral("params"));
        params.setArray();
        JsonNode &inner = params.append();
        inner.setArray();
        for (int i = 0; i < count; ++i) {
            JsonNode &call = inner.appendCopy(calls->at(i));
            if (!secret.isEmpty() || call.find(QStringLiteral("params")))
                insertToken(call.child(QStringLiteral("params")));
        }
    }
    return envelope.toUtf8(JsonNode::Layout::Formatted);
}

bool TVelmo2::PostRequest(int port)
{
    Q_Result().setNull();
    const JsonNode &calls = Q_Parem();
    const Reply reply = post(port, RequestBody(QSett.Rpc_Secret), std::max(ReadTimeoutMs, 0), AbortWhenClosing);

    JsonNode &source = Q_SourceJson();
    if (isUtf8(reply.body)) {
        source.parseBytes(reply.body);
    } else {
        // Kept on disk so a reply in another encoding can be looked at afterwards.
        const QString path = platform::tempFolder() + QLatin1String("/Zirora.txt");
        if (!platform::writePrivateFile(path, reply.body))
            throw failure(QStringLiteral("Cannot write %1").arg(path));
        QFile file(path);
        source.setNull();
        if (file.open(QIODevice::ReadOnly))
            source.parseBytes(file.readAll());
    }

    // The results are moved out of the reply rather than copied: a refresh
    // reply holds thousands of status objects. Q_SourceJson keeps the rest.
    JsonNode &results = Q_Result();
    JsonNode *result = source.isObject() ? source.find(QStringLiteral("result")) : nullptr;
    if (result && calls.count() == 1) {
        results.add(calls.at(0).valueText(QStringLiteral("methodName"))).swapValue(*result);
    } else if (result && result->isArray()) {
        const int answered = std::min(result->count(), calls.count());
        for (int i = 0; i < answered; ++i) {
            if (ApplicationTerminating())
                break;
            // A succeeded call is [result]; a failed one is the fault object,
            // which gives its first member.
            JsonNode &element = result->at(i);
            if (element.count() > 0)
                results.add(calls.at(i).valueText(QStringLiteral("methodName"))).swapValue(element.at(0));
        }
    }
    return results.count() == calls.count();
}

JsonNode &TVelmo2::queueCall(const QString &method, bool withParams)
{
    JsonNode &call = Q_Parem().add(UniqueKey());
    call.setObject();
    call.addString(QStringLiteral("methodName"), method);
    if (!withParams)
        return call;
    JsonNode &params = call.add(QStringLiteral("params"));
    params.setArray();
    return params;
}

namespace {

// The options parameter is always an object, also when the caller's node is still empty.
void appendOptions(JsonNode &params, const JsonNode &options)
{
    JsonNode &copy = params.appendCopy(options);
    if (!copy.isObject())
        copy.setObject();
}

} // namespace

void TVelmo2::Ac_getSessionInfo()
{
    queueCall(QStringLiteral("aria2.getSessionInfo"), false);
}

void TVelmo2::Ac_getVersion()
{
    queueCall(QStringLiteral("aria2.getVersion"), false);
}

void TVelmo2::Ac_forceShutdown()
{
    queueCall(QStringLiteral("aria2.forceShutdown"), false);
}

void TVelmo2::Ac_getGlobalStat()
{
    queueCall(QStringLiteral("aria2.getGlobalStat"), false);
}

void TVelmo2::Ac_getGlobalOption()
{
    queueCall(QStringLiteral("aria2.getGlobalOption"), false);
}

void TVelmo2::AC_changeGlobalOption(const JsonNode &Conf)
{
    appendOptions(queueCall(QStringLiteral("aria2.changeGlobalOption"), true), Conf);
}

void TVelmo2::Ac_tellActive()
{
    queueCall(QStringLiteral("aria2.tellActive"), false);
}

void TVelmo2::Ac_tellWaiting(int offset, int num)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.tellWaiting"), true);
    params.appendInt(offset);
    params.appendInt(num);
}

void TVelmo2::Ac_tellStopped(int offset, int num)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.tellStopped"), true);
    params.appendInt(offset);
    params.appendInt(num);
}

void TVelmo2::Ac_tellAll()
{
    Ac_tellActive();
    Ac_tellWaiting(0, 1000);
    Ac_tellStopped(0, 1000);
    Ac_getGlobalStat();
    Ac_getGlobalOption();
}

void TVelmo2::Ac_tellStatus(const QString &gid)
{
    queueCall(QStringLiteral("aria2.tellStatus"), true).appendString(gid);
}

void TVelmo2::Ac_forcePause(const QString &gid)
{
    queueCall(QStringLiteral("aria2.forcePause"), true).appendString(gid);
}

void TVelmo2::Ac_unpause(const QString &gid)
{
    queueCall(QStringLiteral("aria2.unpause"), true).appendString(gid);
}

void TVelmo2::Ac_forceremove(const QString &gid)
{
    queueCall(QStringLiteral("aria2.forceRemove"), true).appendString(gid);
}

void TVelmo2::Ac_removeDownloadResult(const QString &gid)
{
    queueCall(QStringLiteral("aria2.removeDownloadResult"), true).appendString(gid);
}

void TVelmo2::Ac_purgeDownloadResult()
{
    queueCall(QStringLiteral("aria2.purgeDownloadResult"), false);
}

void TVelmo2::Ac_addUri(const QString &Url, const JsonNode &option, int position)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.addUri"), true);
    JsonNode &uris = params.append();
    uris.setArray();
    uris.appendString(Url);
    appendOptions(params, option);
    if (position >= 0)
        params.appendInt(position);
}

void TVelmo2::Ac_addTorrent(const QString &Filepath, const JsonNode &option)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.addTorrent"), true);
    params.appendString(FileToBase64(Filepath));
    params.append().setArray();
    appendOptions(params, option);
}

void TVelmo2::Ac_addMetalink(const QString &Filepath, const JsonNode &option)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.addMetalink"), true);
    params.appendString(FileToBase64(Filepath));
    appendOptions(params, option);
}
