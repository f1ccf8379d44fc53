#include "rpc/ZirorA.h"

#include "platform/Paths.h"
#include "platform/System.h"
#include "rpc/HttpTransport.h"
#include "rpc/RemoteEngine.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <stdexcept>

// The body of a reply that passed the status checks.
struct Reply
{
    // Never empty: post throws on an empty body before building one.
    QByteArray body;
};

namespace {

// Every failure below leaves as a std::runtime_error; Exec catches it and records the text.
std::runtime_error failure(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

// The reply without the value of its "id" member, which differs from request
// to request, reduced to its length and a 64-bit hash.
QByteArray replyDigest(const QByteArray &body)
{
    QByteArrayView rest(body);
    qsizetype idStart = body.indexOf("\"id\":");
    size_t seed = 0;
    qsizetype idLength = 0;
    if (idStart >= 0) {
        const qsizetype valueStart = idStart + 5;
        qsizetype valueEnd = valueStart;
        if (valueEnd < body.size() && body[valueEnd] == '"') {
            valueEnd = body.indexOf('"', valueStart + 1);
            // An unterminated string id runs to the end of the body, so nothing after it is
            // hashed.
            valueEnd = valueEnd < 0 ? body.size() : valueEnd + 1;
        }
        seed = qHash(QByteArrayView(body.constData(), idStart));
        rest = QByteArrayView(body.constData() + valueEnd, body.size() - valueEnd);
        idLength = valueEnd - valueStart;
    }
    const quint64 hash = quint64(qHash(rest, seed));
    QByteArray digest;
    digest.append(reinterpret_cast<const char *>(&hash), sizeof hash);
    const quint64 size = quint64(body.size() - idLength);
    digest.append(reinterpret_cast<const char *>(&size), sizeof size);
    return digest;
}

bool isUtf8(const QByteArray &bytes)
{
    // Stateless: an incomplete sequence at the end of bytes also counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// aria2's own word for a refused request ("Unauthorized" for a wrong
// secret), from the JSON-RPC error of a 4xx reply; empty when there is none.
QString engineErrorMessage(const QByteArray &body)
{
    // Anything that is not an object, or whose "error" is not an object, gives the empty string.
    JsonNode reply;
    if (!reply.parseBytes(body) || !reply.isObject())
        return QString();
    const JsonNode *error = reply.find(QStringLiteral("error"));
    return error && error->isObject() ? error->valueText(QStringLiteral("message")) : QString();
}

// Returns only a 200 reply with a body and throws otherwise. Transport failures give PostJson's
// error text; statuses of 400 and above give the status line (or "HTTP status N"), and for a
// remote engine aria2's own message is added after ": ".
Reply post(const HttpTarget &target, const QByteArray &body, int timeoutMs,
           bool abortWhenClosingFlag, bool remote)
{
    const HttpOutcome outcome = PostJson(target, body, timeoutMs, abortWhenClosingFlag);
    if (outcome.CurlCode != 0)
        throw failure(outcome.ErrorText);
    if (outcome.Status >= 400) {
        QString text = outcome.StatusLine.isEmpty()
                           ? QStringLiteral("HTTP status %1").arg(outcome.Status)
                           : QString::fromLatin1(outcome.StatusLine);
        // Another machine's engine may well be given a wrong secret; say so.
        if (remote) {
            const QString message = engineErrorMessage(outcome.Body);
            if (!message.isEmpty())
                text += QStringLiteral(": ") + message;
        }
        throw failure(text);
    }
    if (outcome.Status != 200)
        throw failure(QStringLiteral("ResponseCode <> 200"));
    if (outcome.Body.isEmpty())
        throw failure(QStringLiteral("ResponseSize = 0"));
    return Reply{outcome.Body};
}

} // namespace

TVelmo2::TVelmo2()
{
    // Data is an object from the start, so the named members below can be looked up under it.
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
    // A remote engine's process is on another machine.
    if (RemoteEngineInUse())
        return 0;
    // 0 here matches "no engine process", which liveOnPort also reads as not running.
    return QSett.Rpc_Pid();
}

bool TVelmo2::liveOnPort(int &port)
{
    // A remote engine counts as live only if a full version check succeeds within
    // RemoteProbeLimitMs; port is left untouched then.
    if (const std::optional<RemoteEngine> remote = CurrentRemoteEngine())
        return CheckRemoteEngine(*remote, RemoteProbeLimitMs).Ok;
    const qint64 pid = QSett.Rpc_Pid();
    // Pid 0: no local engine was started, so there is no port to probe.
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
        const std::optional<RemoteEngine> remote = CurrentRemoteEngine();
        int port = 0;
        // Whether a remote engine is there, only the request itself can tell:
        // there is no process or port of it here to look at first.
        if (remote && Q_Parem().count() > 0)
            result = PostRequest(*remote);
        else if (!remote && Q_Parem().count() > 0 && liveOnPort(port))
            result = PostRequest(port);
    } catch (const std::exception &e) {
        // The next call looks the engine and its port up in full again.
        TQSetting::ForgetKnownEngine();
        Q_Result().setNull();
        const QString text = QString::fromUtf8(e.what());
        Q_Error().addString(QStringLiteral("msg"), text);
        if (s_failureRecorder)
            s_failureRecorder(text);
    }
    // The queue is cleared after success and failure alike, so a failed batch is not sent again by
    // the next Exec. Option is reset to an empty object for the next call.
    Q_Parem().setNull();
    Q_Option().setObject();
    return result;
}

bool TVelmo2::ExecList()
{
    // Result stays as Exec left it on failure.
    if (!Exec())
        return false;
    JsonNode &results = Q_Result();
    // A single call's answer replaces the whole Result, without its method-name wrapper.
    if (results.count() == 1) {
        results.assign(results.at(0));
        return true;
    }
    JsonNode merged;
    merged.setObject();
    // Otherwise the members of every call's result are copied, in call order, into one object.
    for (int i = 0; i < results.count(); ++i) {
        const JsonNode &member = results.at(i);
        for (int j = 0; j < member.count(); ++j)
            merged.addCopy(member.at(j).name(), member.at(j));
    }
    results.assign(merged);
    return true;
}

bool TVelmo2::ExecInParts(qint64 limit)
{
    // SentCalls ends at the number of calls in parts that succeeded, so a caller can tell how far
    // a failed run got.
    SentCalls = 0;
    JsonNode calls;
    // The calls are moved out of Parem; each part is queued there again, because Exec clears it.
    calls.swapValue(Q_Parem());
    const int total = calls.count();
    // Nothing queued: plain Exec, which sends nothing.
    if (total == 0)
        return Exec();
    JsonNode results;
    results.setObject();
    // The engine's own answer to each call, a fault or [result], as one
    // request's reply holds them: what Refusals and ResultOf read.
    JsonNode replies;
    replies.setArray();
    bool ok = true;
    for (int from = 0; from < total;) {
        // Half the limit by the calls' own size: the envelope, the token in
        // every call and the deeper indentation of a batch fit in the rest.
        qint64 size = 0;
        int to = from;
        for (; to < total; ++to) {
            const QByteArray call = calls.at(to).toUtf8(JsonNode::Layout::Formatted);
            // Example: a call of 300 bytes with 10 line breaks costs 300 + 160 + 256 = 716. With a
            // limit of 64000 the parts are capped at 32000, so 44 such calls go in one request.
            // The first call of a part is always taken, even when it alone exceeds the cap.
            const qint64 cost = call.size() + call.count('\n') * 16 + 256;
            if (to > from && size + cost > limit / 2)
                break;
            size += cost;
        }
        JsonNode &part = Q_Parem();
        part.setObject();
        for (int i = from; i < to; ++i)
            part.addCopy(calls.at(i));
        // ok is overwritten by each part; a failure stops the loop, so later parts are never sent.
        ok = Exec();
        JsonNode &answers = Q_Result();
        for (int i = 0; i < answers.count(); ++i)
            results.addCopy(answers.at(i));
        const JsonNode &source = Q_SourceJson();
        const JsonNode *reply = source.isObject() ? source.find(QStringLiteral("result")) : nullptr;
        // A request that failed answered nothing: what its reply holds is
        // the last one's.
        if (ok && reply && to - from > 1 && reply->isArray()) {
            for (int i = 0; i < reply->count(); ++i)
                replies.appendCopy(reply->at(i));
        } else if (ok && to - from == 1) {
            // A lone call is sent as itself: its answer stands for [result].
            replies.append().setArray();
        }
        if (!ok)
            break;
        SentCalls = to;
        from = to;
    }
    Q_Result().swapValue(results);
    // Only a split queue gets a rebuilt "result" in SourceJson. With a single call, the part's own
    // reply stays there.
    if (total > 1) {
        JsonNode &source = Q_SourceJson();
        if (!source.isObject())
            source.setObject();
        source.child(QStringLiteral("result")).swapValue(replies);
    }
    return ok;
}

QByteArray TVelmo2::RequestBody(const QString &secret) const
{
    JsonNode envelope;
    envelope.setObject();
    envelope.addString(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
    // A fresh id per request; replyDigest leaves it out so that equal replies compare equal.
    envelope.addString(QStringLiteral("id"), QLatin1Char('Q') + UniqueKey());

    JsonNode token;
    token.setString(QLatin1String("token:") + secret);
    // aria2 wants the token as the first positional parameter; params that are not an array become
    // an empty one first.
    auto insertToken = [&](JsonNode &params) {
        if (!params.isArray())
            params.setArray();
        if (!secret.isEmpty())
            params.insertCopy(0, token);
    };

    const JsonNode *calls = Data.find(QStringLiteral("Parem"));
    const int count = calls ? calls->count() : 0;
    // A single call is sent as itself. Several calls, and also zero, go as one system.multicall
    // whose only parameter is the list of calls.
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
            // Without a secret, a call that had no params gets none added; one that has them is
            // still turned into an array.
            if (!secret.isEmpty() || call.find(QStringLiteral("params")))
                insertToken(call.child(QStringLiteral("params")));
        }
    }
    return envelope.toUtf8(JsonNode::Layout::Formatted);
}

bool TVelmo2::PostRequest(int port)
{
    const HttpTarget target{"http://127.0.0.1:" + QByteArray::number(port) + "/jsonrpc", QString()};
    const QByteArray body = RequestBody(QSett.Rpc_Secret);
    // The observer sees the exact body, with the secret, before it is sent.
    if (const RequestObserver observer = s_requestObserver)
        observer(body);
    // A negative ReadTimeoutMs is passed as 0.
    return takeReply(post(target, body, std::max(ReadTimeoutMs, 0), AbortWhenClosing, false));
}

bool TVelmo2::PostRequest(const RemoteEngine &remote)
{
    const HttpTarget target = RemoteTarget(remote);
    const QByteArray body = RequestBody(remote.Secret);
    if (const RequestObserver observer = s_requestObserver)
        observer(body);
    const Reply reply = post(target, body, std::max(ReadTimeoutMs, 0), AbortWhenClosing, true);
    // A batch with a wrong secret comes back 200 with a fault for every call,
    // which would read as an engine with nothing in it.
    if (Q_Parem().count() > 1 && reply.body.contains("\"Unauthorized\"")) {
        JsonNode parsed;
        const JsonNode *results = parsed.parseBytes(reply.body) && parsed.isObject()
                                      ? parsed.find(QStringLiteral("result"))
                                      : nullptr;
        for (int i = 0; results && i < results->count(); ++i)
            if (results->at(i).isObject() && results->at(i).valueText(QStringLiteral("message")) ==
                                                 QLatin1String("Unauthorized"))
                throw failure(QStringLiteral("Unauthorized"));
    }
    return takeReply(reply);
}

bool TVelmo2::takeReply(const Reply &reply)
{
    Q_Result().setNull();
    const JsonNode &calls = Q_Parem();
    // ReplyDigest is always updated; when it equals SkipReplyLike, Result becomes {"Unchanged":
    // true} and SourceJson keeps the previous reply, unparsed.
    ReplyDigest = replyDigest(reply.body);
    if (!SkipReplyLike.isEmpty() && SkipReplyLike == ReplyDigest) {
        Q_Result().addBool(QStringLiteral("Unchanged"), true);
        return true;
    }

    JsonNode &source = Q_SourceJson();
    // A non-UTF-8 body is written to Zirora.txt in the temp folder and parsed from there; if the
    // file cannot be read back, SourceJson stays null and no results are filed.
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
    // A single call's whole "result" is filed under its method name.
    if (result && calls.count() == 1) {
        results.add(calls.at(0).valueText(QStringLiteral("methodName"))).swapValue(*result);
    } else if (result && result->isArray()) {
        // In a multicall, only as many entries as both the reply and the queue hold are read.
        const int answered = std::min(result->count(), calls.count());
        for (int i = 0; i < answered; ++i) {
            // Stopping early leaves fewer results than calls, so the method returns false.
            if (ApplicationTerminating())
                break;
            // A succeeded call is [result]; a failed one is the fault object,
            // which gives its first member.
            JsonNode &element = result->at(i);
            if (element.count() > 0)
                results.add(calls.at(i).valueText(QStringLiteral("methodName")))
                    .swapValue(element.at(0));
        }
    }
    // True only when as many results were filed as calls were queued.
    return results.count() == calls.count();
}

JsonNode &TVelmo2::queueCall(const QString &method, bool withParams)
{
    // Each call gets a fresh UniqueKey, so queuing the same method twice sends it twice.
    JsonNode &call = Q_Parem().add(UniqueKey());
    call.setObject();
    call.addString(QStringLiteral("methodName"), method);
    // Returns either the call itself or its params array, where callers append the arguments in
    // aria2's positional order.
    if (!withParams)
        return call;
    JsonNode &params = call.add(QStringLiteral("params"));
    params.setArray();
    return params;
}

namespace {

bool hasControlCharacter(const QString &text)
{
    // C0 controls, tab and line breaks included, and DEL.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// aria2 writes every download's options into its session one per line, as
// they are: a line break in a value would become options of its own at the
// next engine start. Checked before anything is queued, so a refused call
// leaves nothing behind to be sent.
void refuseControlCharacters(const JsonNode &options)
{
    for (int i = 0; i < options.count(); ++i) {
        const JsonNode &option = options.at(i);
        const QString name = option.name();
        // Throws on the first bad name or value, before queueCall runs, so the queue stays as it
        // was.
        if (hasControlCharacter(name))
            throw failure(
                QCoreApplication::translate("ZirorA", "选项名含有换行符等控制字符,未发送给引擎"));
        // A list option (e.g. "header") holds one value per element.
        const int values = option.isArray() ? option.count() : 1;
        for (int k = 0; k < values; ++k) {
            const JsonNode &value = option.isArray() ? option.at(k) : option;
            if (hasControlCharacter(value.text()))
                throw failure(QCoreApplication::translate(
                                  "ZirorA", "选项“%1”的值含有换行符等控制字符,未发送给引擎")
                                  .arg(name));
        }
    }
}

void refuseControlCharactersInLink(const QString &link)
{
    if (hasControlCharacter(link))
        throw failure(
            QCoreApplication::translate("ZirorA", "链接含有换行符等控制字符,未发送给引擎"));
}

// The options parameter is always an object, also when the caller's node is still empty.
void appendOptions(JsonNode &params, const JsonNode &options)
{
    // An empty or null options node is sent as {}.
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
    refuseControlCharacters(Conf);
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

namespace {

void appendKeys(JsonNode &params, const QStringList &keys)
{
    JsonNode &list = params.append();
    list.setArray();
    for (const QString &key : keys)
        list.appendString(key);
}

} // namespace

void TVelmo2::Ac_tellActive(const QStringList &keys)
{
    appendKeys(queueCall(QStringLiteral("aria2.tellActive"), true), keys);
}

void TVelmo2::Ac_tellWaiting(int offset, int num, const QStringList &keys)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.tellWaiting"), true);
    params.appendInt(offset);
    params.appendInt(num);
    appendKeys(params, keys);
}

void TVelmo2::Ac_tellStopped(int offset, int num, const QStringList &keys)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.tellStopped"), true);
    params.appendInt(offset);
    params.appendInt(num);
    appendKeys(params, keys);
}

void TVelmo2::Ac_saveSession()
{
    queueCall(QStringLiteral("aria2.saveSession"), false);
}

void TVelmo2::Ac_tellAll()
{
    Ac_tellActive();
    // Only the first 1000 waiting and the first 1000 stopped downloads; with five calls queued the
    // request goes as a multicall.
    Ac_tellWaiting(0, 1000);
    Ac_tellStopped(0, 1000);
    Ac_getGlobalStat();
    Ac_getGlobalOption();
}

void TVelmo2::Ac_getOption(const QString &gid)
{
    queueCall(QStringLiteral("aria2.getOption"), true).appendString(gid);
}

void TVelmo2::Ac_changeOption(const QString &gid, const JsonNode &Conf)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.changeOption"), true);
    params.appendString(gid);
    appendOptions(params, Conf);
}

void TVelmo2::Ac_tellStatus(const QString &gid)
{
    queueCall(QStringLiteral("aria2.tellStatus"), true).appendString(gid);
}

void TVelmo2::Ac_tellStatus(const QString &gid, const QStringList &keys)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.tellStatus"), true);
    params.appendString(gid);
    appendKeys(params, keys);
}

void TVelmo2::Ac_getFiles(const QString &gid)
{
    queueCall(QStringLiteral("aria2.getFiles"), true).appendString(gid);
}

void TVelmo2::Ac_getPeers(const QString &gid)
{
    queueCall(QStringLiteral("aria2.getPeers"), true).appendString(gid);
}

void TVelmo2::Ac_getServers(const QString &gid)
{
    queueCall(QStringLiteral("aria2.getServers"), true).appendString(gid);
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

void TVelmo2::Ac_pauseAll()
{
    queueCall(QStringLiteral("aria2.pauseAll"), false);
}

void TVelmo2::Ac_unpauseAll()
{
    queueCall(QStringLiteral("aria2.unpauseAll"), false);
}

void TVelmo2::Ac_changePosition(const QString &gid, int pos, const QString &how)
{
    JsonNode &params = queueCall(QStringLiteral("aria2.changePosition"), true);
    params.appendString(gid);
    params.appendInt(pos);
    // how is aria2's position mode: POS_SET, POS_CUR or POS_END.
    params.appendString(how);
}

void TVelmo2::Ac_changeUri(const QString &gid, int fileIndex, const QStringList &delUris,
                           const QStringList &addUris)
{
    // Every link to add is checked before anything is queued.
    for (const QString &url : addUris)
        refuseControlCharactersInLink(url);
    JsonNode &params = queueCall(QStringLiteral("aria2.changeUri"), true);
    params.appendString(gid);
    params.appendInt(fileIndex);
    JsonNode &gone = params.append();
    gone.setArray();
    for (const QString &url : delUris)
        gone.appendString(url);
    JsonNode &added = params.append();
    added.setArray();
    for (const QString &url : addUris)
        added.appendString(url);
}

void TVelmo2::Ac_addUri(const QString &Url, const JsonNode &option, int position)
{
    Ac_addUris(QStringList{Url}, option, position);
}

void TVelmo2::Ac_addUris(const QStringList &Urls, const JsonNode &option, int position)
{
    for (const QString &url : Urls)
        refuseControlCharactersInLink(url);
    refuseControlCharacters(option);
    JsonNode &params = queueCall(QStringLiteral("aria2.addUri"), true);
    JsonNode &uris = params.append();
    uris.setArray();
    for (const QString &url : Urls)
        uris.appendString(url);
    appendOptions(params, option);
    // Only a position of 0 or more is sent; a negative one leaves the position to aria2.
    if (position >= 0)
        params.appendInt(position);
}

void TVelmo2::Ac_addTorrent(const QString &Filepath, const JsonNode &option)
{
    refuseControlCharacters(option);
    JsonNode &params = queueCall(QStringLiteral("aria2.addTorrent"), true);
    params.appendString(FileToBase64(Filepath));
    // aria2.addTorrent takes the torrent, a list of web-seed URIs (here empty), and then the
    // options.
    params.append().setArray();
    appendOptions(params, option);
}

void TVelmo2::Ac_addMetalink(const QString &Filepath, const JsonNode &option)
{
    refuseControlCharacters(option);
    JsonNode &params = queueCall(QStringLiteral("aria2.addMetalink"), true);
    // aria2.addMetalink has no URI list: the file content, then the options.
    params.appendString(FileToBase64(Filepath));
    appendOptions(params, option);
}
