/*
 * Drives TVelmo2 against canned or scripted HTTP replies instead of the real engine. The CallCore
 * fixture starts a StandInEngine whose command line names the HttpServer's port, so the client
 * takes it for the engine and sends its calls there. The tests check the request on the wire, and
 * how each kind of failed reply shows in Exec's return, Q_Error, Q_Result and the "ExecMsg"
 * setting. Others cover replies in other encodings read back through the Zirora.txt file, the
 * checks that keep the secret from other users' listeners on this machine, and ExecInParts
 * splitting a large queue into requests under a size limit.
 */
#include "rpc/ZirorA.h"

#include "store/SettingsStore.h"
#include "platform/Net.h"
#include "rpc/HttpTransport.h"
#include "rpc/RemoteEngine.h"
#include "support/ForeignListener.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"

#include <QFile>
#include <atomic>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An engine stand-in whose command line names the canned server's port, so
// every call goes to that server.
class CallCore : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the server exists before standIn reads its port
    // and listening descriptor.
    CallCore()
        : standIn(sandbox.enginePath(), {QStringLiteral("--rpc-listen-port=%1").arg(server.port())},
                  server.listeningDescriptor())
    {
        // Pointing TMPDIR at the sandbox puts Zirora.txt at ziroraPath(). The old value is saved
        // so the destructor can put it back.
        savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", sandbox.root().toUtf8());
        // As the program wires it at the start: a failed call's text is kept.
        TVelmo2::SetFailureRecorder([](const QString &text) { GetOrSet(QStringLiteral("ExecMsg"), text); });
    }
    ~CallCore() override
    {
        // A null saved value means TMPDIR was unset before, so it is unset again rather than set
        // to empty.
        if (savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
        // Clearing the recorder stops later tests from writing ExecMsg through this fixture's
        // lambda.
        TVelmo2::SetFailureRecorder(nullptr);
    }

    QString ziroraPath() const { return sandbox.root() + QStringLiteral("/Zirora.txt"); }

    Sandbox sandbox;
    HttpServer server;
    StandInEngine standIn;
    QByteArray savedTemp;
};

// UTF-16LE with a byte-order mark: a body that is not UTF-8, but whose encoding can be detected.
QByteArray utf16WithBom(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

TEST_F(CallCore, StandInIsTakenForTheEngine)
{
    TVelmo2 client;
    ASSERT_NE(standIn.pid(), 0);
    EXPECT_EQ(client.RPC_Pid(), standIn.pid());
    EXPECT_TRUE(client.RPC_Live());
}

TEST_F(CallCore, RequestOnTheWire)
{
    TVelmo2 client;
    server.setCannedReply({200, R"({"id":"x","jsonrpc":"2.0","result":"OK"})"});
    client.Ac_forceShutdown();
    // The expected body is built from the same queue before Exec empties it. The two are compared
    // with the ids masked.
    const QByteArray expected = client.RequestBody(client.QSett.Rpc_Secret);
    ASSERT_TRUE(client.Exec());

    ASSERT_EQ(server.requestCount(), 1);
    const HttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/jsonrpc");
    EXPECT_EQ(request.header("Content-Type"), "application/json-rpc");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    static const QRegularExpression id(QStringLiteral("\"id\":\"Q[^\"]*\""));
    EXPECT_EQ(QString::fromUtf8(request.body).replace(id, QStringLiteral("ID")),
              QString::fromUtf8(expected).replace(id, QStringLiteral("ID")));
    EXPECT_TRUE(request.body.contains("\"token:" + client.QSett.Rpc_Secret.toUtf8() + "\""));

    // The single result is keyed by its method name. After a successful Exec, the queue and the
    // options are empty.
    EXPECT_EQ(client.Q_Result().toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"aria2.forceShutdown":"OK"})"));
    EXPECT_TRUE(client.Q_Parem().isEmpty());
    EXPECT_TRUE(client.Q_Option().isEmpty());
}

TEST_F(CallCore, ExecListTurnsTheOnlyResultIntoTheResultItself)
{
    TVelmo2 client;
    server.setCannedReply({200, R"({"id":"x","jsonrpc":"2.0","result":"OK"})"});
    client.Ac_forceShutdown();
    ASSERT_TRUE(client.ExecList());
    EXPECT_TRUE(client.Q_Result().isString());
    EXPECT_EQ(client.Q_Result().text(), QStringLiteral("OK"));
}

// One row per kind of reply, with what Exec, Q_Error, the recorded text and Q_Result must show
// afterwards.
struct FailureCase
{
    const char *what;
    HttpServer::CannedReply reply;
    int calls;       // 1: a single call, 2: a batch of two
    bool expected;   // what Exec returns
    QString message; // Q_Error's "msg"; empty: Q_Error stays "{}"
    QString results; // Q_Result afterwards, compact
};

TEST_F(CallCore, FailureTable)
{
    // Only status and transport failures produce a message. A 302 is reported without being
    // followed. An engine error reply and non-JSON fail silently. A short batch fails but keeps
    // the results it got. A fault in a batch stands as its code, 1. Results beyond the number of
    // calls are dropped.
    const FailureCase cases[] = {
        {"error status",
         {500, "{}"},
         1,
         false,
         QStringLiteral("HTTP/1.1 500 Internal Server Error"),
         QString()},
        {"redirect is not followed",
         {302, "{}"},
         1,
         false,
         QStringLiteral("ResponseCode <> 200"),
         QString()},
        {"empty body", {200, ""}, 1, false, QStringLiteral("ResponseSize = 0"), QString()},
        {"engine error reply",
         {200, R"({"id":"1","jsonrpc":"2.0","error":{"code":1,"message":"Unauthorized"}})"},
         1,
         false,
         QString(),
         QString()},
        {"not JSON", {200, "<html>busy</html>"}, 1, false, QString(), QString()},
        {"batch with fewer results",
         {200, R"({"id":"1","jsonrpc":"2.0","result":[[{"version":"1.36.0"}]]})"},
         2,
         false,
         QString(),
         QStringLiteral(R"({"aria2.getVersion":{"version":"1.36.0"}})")},
        {"batch with one fault",
         {200, R"({"result":[[{"version":"1.36.0"}],{"code":1,"message":"x"}]})"},
         2,
         true,
         QString(),
         QStringLiteral(R"({"aria2.getVersion":{"version":"1.36.0"},"aria2.getSessionInfo":1})")},
        {"batch with more results than calls",
         {200, R"({"result":[["a"],["b"],["c"]]})"},
         2,
         true,
         QString(),
         QStringLiteral(R"({"aria2.getVersion":"a","aria2.getSessionInfo":"b"})")},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.what);
        server.setCannedReply(c.reply);
        // Setting ExecMsg to "-" first shows whether this case recorded anything.
        GetOrSet(QStringLiteral("ExecMsg"), QStringLiteral("-"));
        TVelmo2 client;
        // The prefilled option shows that Exec clears Q_Option even when it fails.
        client.Q_Option().addString(QStringLiteral("dir"), QStringLiteral("/x"));
        client.Ac_getVersion();
        if (c.calls == 2)
            client.Ac_getSessionInfo();
        EXPECT_EQ(client.Exec(), c.expected);
        if (c.message.isEmpty()) {
            EXPECT_EQ(client.Q_Error().toJson(), QStringLiteral("{}"));
            EXPECT_EQ(ReadSetting(QStringLiteral("ExecMsg")), QStringLiteral("-"));
        } else {
            EXPECT_EQ(client.Q_Error().toJson(JsonNode::Layout::Compact),
                      QStringLiteral("{\"msg\":\"%1\"}").arg(c.message));
            EXPECT_EQ(ReadSetting(QStringLiteral("ExecMsg")), c.message);
        }
        EXPECT_EQ(client.Q_Result().count() == 0
                      ? QString()
                      : client.Q_Result().toJson(JsonNode::Layout::Compact),
                  c.results);
        EXPECT_TRUE(client.Q_Parem().isEmpty());
        EXPECT_TRUE(client.Q_Option().isObject());
        EXPECT_TRUE(client.Q_Option().isEmpty());
    }
}

TEST_F(CallCore, ConnectionDroppedWithoutReplyRecordsTheClientsText)
{
    HttpServer::CannedReply drop;
    drop.closeWithoutReply = true;
    server.setCannedReply(drop);
    TVelmo2 client;
    client.Ac_getVersion();
    // The message comes from the HTTP client rather than the server, so the test only requires it
    // to be non-empty and recorded.
    EXPECT_FALSE(client.Exec());
    const JsonNode *message = client.Q_Error().find(QStringLiteral("msg"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->text().isEmpty());
    EXPECT_EQ(ReadSetting(QStringLiteral("ExecMsg")), message->text());

    // A second failure on the same client appends a second message.
    client.Ac_getVersion();
    EXPECT_FALSE(client.Exec());
    EXPECT_EQ(client.Q_Error().count(), 2);
}

TEST_F(CallCore, BodyInAnotherEncodingIsReadBackThroughTheTemporaryFile)
{
    const QByteArray utf16 =
        utf16WithBom(QStringLiteral(R"({"id":"1","jsonrpc":"2.0","result":"下载"})"));
    server.setCannedReply({200, utf16});
    TVelmo2 client;
    client.Ac_forceShutdown();
    // The UTF-16 body is written to Zirora.txt and read back decoded. The file may not be read by
    // group or others.
    EXPECT_TRUE(client.Exec());
    EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("aria2.forceShutdown")),
              QStringLiteral("下载"));
    EXPECT_EQ(ReadFile(ziroraPath()), utf16);
    EXPECT_EQ(QFile::permissions(ziroraPath()) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Bytes that are in no detectable encoding leave no result, and no error text.
    const QByteArray latin1 = "{\"result\":\"caf\xE9\"}";
    server.setCannedReply({200, latin1});
    client.Ac_forceShutdown();
    // 0xE9 alone is not valid UTF-8, and there is no byte-order mark. The raw bytes are still
    // written to the file, but Exec fails without error text.
    EXPECT_FALSE(client.Exec());
    EXPECT_EQ(client.Q_Error().toJson(), QStringLiteral("{}"));
    EXPECT_EQ(ReadFile(ziroraPath()), latin1);
}

TEST_F(CallCore, PlantedLinkAtTheTemporaryFileIsReplacedNotFollowed)
{
    const QString victim = WriteFile(sandbox.root() + QStringLiteral("/victim"), "keep me");
    // The planted link points at victim. After Exec, victim keeps its content, and the path holds
    // a plain file instead of the link.
    ASSERT_TRUE(QFile::link(victim, ziroraPath()));
    server.setCannedReply({200, utf16WithBom(QStringLiteral(R"({"result":"OK"})"))});
    TVelmo2 client;
    client.Ac_forceShutdown();
    EXPECT_TRUE(client.Exec());
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(QFileInfo(ziroraPath()).isSymLink());
}

TEST_F(CallCore, NothingIsSentWithoutQueuedCalls)
{
    TVelmo2 client;
    // With no queued calls, both Exec and ExecList return false before any request is made or any
    // error is recorded.
    EXPECT_FALSE(client.Exec());
    EXPECT_FALSE(client.ExecList());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(client.Q_Error().toJson(), QStringLiteral("{}"));
}

TEST(CallCoreWithoutEngine, ReturnsFalseAtOnceAndLeavesNoTrace)
{
    Sandbox sandbox;
    GetOrSet(QStringLiteral("ExecMsg"), QStringLiteral("-"));
    TVelmo2 client;
    client.Q_Option().addString(QStringLiteral("dir"), QStringLiteral("/x"));
    client.Ac_tellAll();
    EXPECT_EQ(client.RPC_Pid(), 0);
    EXPECT_FALSE(client.RPC_Live());
    EXPECT_FALSE(client.Exec());
    EXPECT_EQ(client.Q_Error().toJson(), QStringLiteral("{}"));
    EXPECT_TRUE(client.Q_Parem().isEmpty());
    EXPECT_TRUE(client.Q_Option().isEmpty());
    EXPECT_EQ(ReadSetting(QStringLiteral("ExecMsg")), QStringLiteral("-"));
}

TEST(CallCoreWithoutEngine, EngineWhosePortRefusesGetsNothingSent)
{
    Sandbox sandbox;
    const int refusing = FreeLocalPort();
    // Put the port at the end of the search range, so that only it is tried.
    qputenv("VELMO2_RPC_PORT", QByteArray::number(refusing - 100));
    StandInEngine standIn(sandbox.enginePath(),
                          {QStringLiteral("--rpc-listen-port=%1").arg(refusing)});
    TVelmo2 client;
    client.Ac_getVersion();
    EXPECT_FALSE(client.Exec());
    EXPECT_EQ(client.Q_Error().toJson(), QStringLiteral("{}"));
}

TEST(RemoteOnThisMachine, OnlyAListenerOfThisUserGetsTheSecret)
{
    Sandbox sandbox;
    HttpServer server;
    server.setCannedReply(
        {200, R"({"id":"Velmo2","jsonrpc":"2.0","result":{"version":"1.36.0"}})"});
    // The guard puts back the local engine and the real user id even when an assertion ends the
    // test early.
    const auto local = qScopeGuard([] {
        UseLocalEngine();
        platform::pretendUserIdForTests(-1);
    });
    const struct
    {
        const char *what;
        QString host;
    } hosts[] = {{"address", QStringLiteral("127.0.0.1")}, {"name", QStringLiteral("localhost")}};
    for (const auto &h : hosts) {
        SCOPED_TRACE(h.what);
        const QString url = QStringLiteral("http://%1:%2/jsonrpc").arg(h.host).arg(server.port());
        // From this user, the check passes, and the canned version answers it.
        const RemoteEngine engine{url, QStringLiteral("remote-secret"), QString()};
        EXPECT_TRUE(CheckRemoteEngine(engine, 3000).Ok);
        const int answered = server.requestCount();

        // The same port, as if another user held it while the tunnel is down.
        platform::pretendUserIdForTests(qint64(::getuid()) + 1);
        const RemoteCheck check = CheckRemoteEngine(engine, 3000);
        EXPECT_FALSE(check.Ok);
        EXPECT_TRUE(check.Failure.contains(QStringLiteral("其他用户")))
            << check.Failure.toStdString();
        UseRemoteEngine(engine);
        TVelmo2 client;
        EXPECT_FALSE(client.RPC_Live());
        client.Ac_getVersion();
        EXPECT_FALSE(client.Exec());
        EXPECT_TRUE(client.Q_Error().toJson().contains(QStringLiteral("其他用户")));
        EXPECT_EQ(server.requestCount(), answered);
        platform::pretendUserIdForTests(-1);
        UseLocalEngine();
    }
    // Nobody there at all: said so, and nothing sent.
    const int vacant = FreeLocalPort();
    // A port with no listener gives a failure text of its own, different from the other-user one.
    const RemoteCheck check = CheckRemoteEngine(
        RemoteEngine{QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(vacant), QString(), QString()}, 3000);
    EXPECT_TRUE(check.Failure.contains(QStringLiteral("没有程序在监听")))
        << check.Failure.toStdString();
}

TEST(RemoteOnThisMachine, AnotherUsersListenerGetsNothingOnAnyAddressOfThisMachine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a listener as another user";
    Sandbox sandbox;
    const int port = FreeLocalPort();
    ForeignListener listener(port);
    ASSERT_TRUE(listener.started());
    const auto local = qScopeGuard([] { UseLocalEngine(); });
    // Every form of this machine's address tried here must be refused before any connection:
    // loopback, another 127 address, the name, the wildcard, IPv6 loopback and the IPv4-mapped
    // form.
    const char *hosts[] = {"127.0.0.1", "127.0.0.2", "localhost",
                           "0.0.0.0",   "[::1]",     "[::ffff:127.0.0.1]"};
    for (const char *host : hosts) {
        SCOPED_TRACE(host);
        const RemoteEngine engine{
            QStringLiteral("http://%1:%2/jsonrpc").arg(QLatin1String(host)).arg(port),
            QStringLiteral("remote-secret"), QString()};
        const RemoteCheck check = CheckRemoteEngine(engine, 3000);
        EXPECT_FALSE(check.Ok);
        EXPECT_TRUE(check.Failure.contains(QStringLiteral("其他用户")))
            << check.Failure.toStdString();
        UseRemoteEngine(engine);
        TVelmo2 client;
        client.Ac_getVersion();
        EXPECT_FALSE(client.Exec());
        UseLocalEngine();
        EXPECT_EQ(listener.connections(), 0);
    }
    EXPECT_EQ(listener.requests(), 0);
}

TEST(RemoteOnThisMachine, ItsOwnInterfaceAddressesAreThisMachine)
{
    using platform::HostBytes;
    // This machine's addresses as a list handed over: nothing is sent to them.
    const std::vector<HostBytes> own = {HostBytes::fromText("192.0.2.7"),
                                        HostBytes::fromText("2001:db8::5"),
                                        HostBytes::fromText("fe80::1")};
    const struct
    {
        const char *address;
        bool local;
    } cases[] = {
        {"192.0.2.7", true},   {"::ffff:192.0.2.7", true}, {"2001:db8::5", true},
        {"fe80::1", true},     {"0.0.0.0", true},          {"::", true},
        {"::ffff:0.0.0.0", true}, {"127.0.0.2", true},     {"::1", true},
        {"192.0.2.8", false},  {"2001:db8::6", false},     {"198.51.100.1", false},
        {"::2", false},
    };
    for (const auto &c : cases) {
        const HostBytes address = HostBytes::fromText(c.address);
        ASSERT_TRUE(address.valid) << c.address;
        EXPECT_EQ(platform::reachesThisMachine(address, own), c.local) << c.address;
    }
    EXPECT_FALSE(platform::reachesThisMachine(HostBytes::fromText("192.0.2.7"), {}));

    // Who listens on an interface address is read, never asked: a wildcard
    // listener of another user is found there as on loopback.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a listener as another user";
    const int port = FreeLocalPort();
    ForeignListener listener(port);
    ASSERT_TRUE(listener.started());
    // listenerOwner reports the owner without connecting, which is why the listener counts no
    // connections afterwards.
    for (const HostBytes &address : platform::interfaceAddresses())
        EXPECT_EQ(platform::listenerOwner(address, port), platform::LoopbackListener::AnotherUser);
    EXPECT_EQ(platform::listenerOwner(HostBytes::fromText("0.0.0.0"), port),
              platform::LoopbackListener::AnotherUser);
    EXPECT_EQ(platform::listenerOwner(HostBytes::fromText("::"), FreeLocalPort()),
              platform::LoopbackListener::Nobody);
    EXPECT_EQ(listener.connections(), 0);
}

TEST(RemoteOnThisMachine, AnOverlongAnswerEndsWithAClearError)
{
    Sandbox sandbox;
    HttpServer server;
    // The version text alone is MaximumReplyBytes long, so the whole reply is longer than that.
    // The 20-second timeout leaves time to read it.
    QByteArray huge = R"({"id":"Velmo2","jsonrpc":"2.0","result":{"version":")";
    huge += QByteArray(MaximumReplyBytes, 'x') + R"("}})";
    server.setCannedReply({200, huge});
    const RemoteCheck check = CheckRemoteEngine(
        RemoteEngine{QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(server.port()), QString(), QString()},
        20000);
    EXPECT_FALSE(check.Ok);
    EXPECT_TRUE(check.Failure.contains(QStringLiteral("64 MiB"))) << check.Failure.toStdString();
}

} // namespace

namespace {

// The engine's answer to a request: one gid per call of a batch, or the
// connection dropped for the request numbered dropAt (from 1).
HttpServer::CannedReply PartAnswer(const HttpServer::Request &request, int number, int dropAt)
{
    // dropAt 0 never matches, since numbering starts at 1.
    if (number == dropAt)
        return {0, {}, "application/json", true};
    JsonNode body;
    body.parseBytes(request.body);
    const JsonNode *params = body.find(QStringLiteral("params"));
    const bool batch = body.valueText(QStringLiteral("method")) == QLatin1String("system.multicall");
    // The gid is number * 100000 + i, padded to 16 digits: for request 2, call 5, it is
    // "0000000000200005". Because gids rise across requests and calls, their text order follows
    // call order.
    const int calls = batch && params && params->count() > 0 ? params->at(0).count() : 1;
    QByteArray result = batch ? "[" : "";
    for (int i = 0; i < calls; ++i)
        result += (i ? "," : "") + QByteArray(batch ? "[\"" : "\"") +
                  QByteArray::number(number * 100000 + i).rightJustified(16, '0') +
                  QByteArray(batch ? "\"]" : "\"");
    // A batch answer is an array of one-element arrays, one per call. A single call is answered
    // with a plain string.
    if (batch)
        result += "]";
    return {200, R"({"id":"x","jsonrpc":"2.0","result":)" + result + "}"};
}

} // namespace

TEST_F(CallCore, PartsOfOneCallEachKeepEveryAnswer)
{
    // A limit below one call's size: every request carries one call, sent
    // as itself, and still each has its answer among the replies.
    std::atomic<int> number{0};
    server.setResponder([&](const HttpServer::Request &request) {
        return PartAnswer(request, ++number, 0);
    });
    TVelmo2 client;
    JsonNode options;
    options.setObject();
    for (int i = 0; i < 3; ++i)
        client.Ac_addUri(QStringLiteral("http://h/%1").arg(i), options, -1);
    // A limit of one byte sends each call alone, as a single request with a plain string reply.
    // Q_SourceJson still holds each answer as a one-element array.
    ASSERT_TRUE(client.ExecInParts(1));
    EXPECT_EQ(client.SentCalls, 3);
    const JsonNode *replies = client.Q_SourceJson().find(QStringLiteral("result"));
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(replies->at(i).isArray()) << i;
}

// A queue larger than the engine takes in one request goes as several, each
// under the limit, the results in the order of the calls; a request that
// fails stops the rest and leaves the results of the ones before it.
TEST_F(CallCore, ALargeQueueGoesInPartsUnderTheLimit)
{
    // 300 links of more than 700 characters come to over 210000 bytes, so they need at least four
    // requests of under 65536 bytes each.
    constexpr int Calls = 300;
    constexpr qint64 Limit = 64 * 1024;
    const QString tail(700, QLatin1Char('q'));
    for (const int dropAt : {0, 3}) {
        SCOPED_TRACE(dropAt ? "the third request fails" : "every request answered");
        // The counter starts afresh for each case, so dropAt counts only this case's requests.
        // Requests from earlier cases are cut off by before.
        std::atomic<int> number{0};
        server.setResponder([&](const HttpServer::Request &request) {
            return PartAnswer(request, ++number, dropAt);
        });
        const int before = server.requestCount();
        TVelmo2 client;
        JsonNode options;
        options.setObject();
        for (int i = 0; i < Calls; ++i)
            client.Ac_addUri(QStringLiteral("http://h/%1-").arg(i) + tail, options, -1);
        const bool whole = client.ExecInParts(Limit);
        const QList<HttpServer::Request> requests = server.requests().mid(before);
        ASSERT_GE(requests.size(), 3);
        for (const HttpServer::Request &r : requests)
            EXPECT_LT(r.body.size(), Limit);
        if (dropAt == 0) {
            EXPECT_TRUE(whole);
            EXPECT_EQ(client.SentCalls, Calls);
            ASSERT_EQ(client.Q_Result().count(), Calls);
        } else {
            EXPECT_FALSE(whole);
            // With the third request dropped, only the calls of the first two are counted in
            // SentCalls and have results.
            EXPECT_EQ(requests.size(), dropAt) << "nothing is sent after the failed request";
            EXPECT_GT(client.SentCalls, 0);
            EXPECT_LT(client.SentCalls, Calls);
            ASSERT_EQ(client.Q_Result().count(), client.SentCalls);
        }
        // The engine's own answers stay together, one per call sent, each
        // [result]: refusals are read from them as from one reply.
        const JsonNode *replies = client.Q_SourceJson().find(QStringLiteral("result"));
        ASSERT_TRUE(replies);
        ASSERT_EQ(replies->count(), client.SentCalls);
        for (int i = 0; i < replies->count(); ++i)
            EXPECT_TRUE(replies->at(i).isArray()) << i;
        // In the order of the calls: request by request, call by call.
        QString previous;
        for (int i = 0; i < client.Q_Result().count(); ++i) {
            const QString gid = client.Q_Result().at(i).text();
            EXPECT_LT(previous, gid) << i;
            previous = gid;
        }
    }
}
