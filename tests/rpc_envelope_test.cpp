/*
 * Pins down the exact bytes that TVelmo2::RequestBody builds from queued calls. The body is
 * indented JSON with CR LF line ends and the members jsonrpc, id, method and params in that order;
 * when a secret is given, "token:" plus the secret is the first parameter. withFixedId masks the
 * per-request id, the only part allowed to differ, and crlf turns the expected texts' "\n" into
 * the wire's line ends. Further tests cover multicall grouping, copied options, torrent content as
 * base64 text, the queue's shape and a fresh client's starting nodes.
 */
#include "rpc/ZirorA.h"

#include "support/Sandbox.h"
#include "sys/Fun.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString Secret = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Expected texts are written with "\n"; the wire uses CR LF.
QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// The id differs on every request; everything else must match byte for byte.
QByteArray withFixedId(const QByteArray &body)
{
    // The id is "Q" followed by characters of a number, possibly in exponent form.
    static const QRegularExpression id(QStringLiteral("\"id\":\"Q[0-9eE+-]+\""));
    QString text = QString::fromUtf8(body);
    // Exactly one id must occur, so that masking it cannot hide a second difference.
    EXPECT_EQ(text.count(id), 1) << body.constData();
    text.replace(id, QStringLiteral("\"id\":\"Q#\""));
    return text.toUtf8();
}

class RequestEnvelope : public ::testing::Test
{
protected:
    Sandbox sandbox;
    TVelmo2 client;
};

TEST_F(RequestEnvelope, SingleCallCarriesTokenFirstThenItsParameters)
{
    // The two numbers follow the token in the order they are given.
    client.Ac_tellWaiting(3, 7);
    EXPECT_EQ(withFixedId(client.RequestBody(Secret)), crlf(R"({
  "jsonrpc":"2.0",
  "id":"Q#",
  "method":"aria2.tellWaiting",
  "params":[
    "token:0123456789ABCDEF0123456789ABCDEF",
    3,
    7
  ]
})"));
}

TEST_F(RequestEnvelope, CallWithoutParametersGetsTokenAloneOrEmptyArray)
{
    client.Ac_getVersion();
    EXPECT_EQ(withFixedId(client.RequestBody(Secret)), crlf(R"({
  "jsonrpc":"2.0",
  "id":"Q#",
  "method":"aria2.getVersion",
  "params":[
    "token:0123456789ABCDEF0123456789ABCDEF"
  ]
})"));
    // Without a secret, no token is added, and params is an empty array rather than missing.
    EXPECT_EQ(withFixedId(client.RequestBody(QString())), crlf(R"({
  "jsonrpc":"2.0",
  "id":"Q#",
  "method":"aria2.getVersion",
  "params":[]
})"));
}

TEST_F(RequestEnvelope, TellAllIsOneMulticallOfFiveCallsInOrder)
{
    client.Ac_tellAll();
    // A single multicall carries one array of call objects, each with its own token. tellWaiting
    // and tellStopped ask from position 0 for up to 1000 entries.
    EXPECT_EQ(withFixedId(client.RequestBody(QStringLiteral("S"))), crlf(R"({
  "jsonrpc":"2.0",
  "id":"Q#",
  "method":"system.multicall",
  "params":[
    [
      {
        "methodName":"aria2.tellActive",
        "params":[
          "token:S"
        ]
      },
      {
        "methodName":"aria2.tellWaiting",
        "params":[
          "token:S",
          0,
          1000
        ]
      },
      {
        "methodName":"aria2.tellStopped",
        "params":[
          "token:S",
          0,
          1000
        ]
      },
      {
        "methodName":"aria2.getGlobalStat",
        "params":[
          "token:S"
        ]
      },
      {
        "methodName":"aria2.getGlobalOption",
        "params":[
          "token:S"
        ]
      }
    ]
  ]
})"));
}

TEST_F(RequestEnvelope, AddUriTakesACopyOfTheOptionsAndKeepsNonAsciiAsItself)
{
    JsonNode options;
    options.addString(QStringLiteral("dir"), QStringLiteral("/home/u/下载"));
    client.Ac_addUri(QStringLiteral("http://127.0.0.1/ä.iso"), options, 0);
    // Options changed after queueing do not reach the body, because the call holds its own copy
    // taken at queue time.
    options.addString(QStringLiteral("split"), QStringLiteral("2"));
    options.remove(QStringLiteral("dir"));

    const QByteArray body = client.RequestBody(QStringLiteral("S"));
    EXPECT_TRUE(body.startsWith('{')) << "no byte-order mark";
    EXPECT_FALSE(body.contains("\\u"));
    EXPECT_EQ(withFixedId(body), crlf(R"({
  "jsonrpc":"2.0",
  "id":"Q#",
  "method":"aria2.addUri",
  "params":[
    "token:S",
    [
      "http://127.0.0.1/ä.iso"
    ],
    {
      "dir":"/home/u/下载"
    },
    0
  ]
})"));
}

TEST_F(RequestEnvelope, ChangeGlobalOptionSendsTheOptionsObject)
{
    JsonNode conf;
    conf.addString(QStringLiteral("max-tries"), QStringLiteral("3"));
    client.AC_changeGlobalOption(conf);
    EXPECT_EQ(withFixedId(client.RequestBody(QStringLiteral("S"))), crlf(R"({
  "jsonrpc":"2.0",
  "id":"Q#",
  "method":"aria2.changeGlobalOption",
  "params":[
    "token:S",
    {
      "max-tries":"3"
    }
  ]
})"));
}

TEST_F(RequestEnvelope, AddTorrentSendsFileAsBase64LinesOrEmptyTextWhenMissing)
{
    QByteArray torrent;
    // i * 7 is cast to char, so the 200 bytes wrap and include non-text values.
    for (int i = 0; i < 200; ++i)
        torrent += char(i * 7);
    const QString present = WriteFile(sandbox.root() + QStringLiteral("/a.torrent"), torrent);
    JsonNode options;
    options.addString(QStringLiteral("dir"), QStringLiteral("/d"));

    struct Case
    {
        QString path;
        QString expectedContent;
    } const cases[] = {
        {present, BytesToBase64Lines(torrent)},
        {sandbox.root() + QStringLiteral("/missing.torrent"), QString()},
    };
    for (const Case &c : cases) {
        TVelmo2 queue;
        queue.Ac_addTorrent(c.path, options);
        JsonNode sent;
        ASSERT_TRUE(sent.parseBytes(queue.RequestBody(QStringLiteral("S"))));
        const JsonNode &params = *sent.find(QStringLiteral("params"));
        ASSERT_EQ(params.count(), 4) << c.path.toStdString();
        EXPECT_EQ(params.at(0).text(), QStringLiteral("token:S"));
        EXPECT_TRUE(params.at(1).isString());
        EXPECT_EQ(params.at(1).text(), c.expectedContent);
        EXPECT_EQ(params.at(2).toJson(JsonNode::Layout::Compact), QStringLiteral("[]"));
        EXPECT_EQ(params.at(3).toJson(JsonNode::Layout::Compact),
                  QStringLiteral("{\"dir\":\"/d\"}"));
    }
    // The base64 lines are broken with CR LF.
    EXPECT_TRUE(BytesToBase64Lines(torrent).contains(QLatin1String("\r\n")));
}

TEST_F(RequestEnvelope, QueueHoldsOneCallObjectPerOperationUnderDistinctKeys)
{
    // Two identical calls still get different keys in the queue. Queued calls hold no token, which
    // is added only when RequestBody builds the body. A call without parameters has no "params"
    // member at all.
    client.Ac_tellStatus(QStringLiteral("2089b05ecca3d829"));
    client.Ac_tellStatus(QStringLiteral("2089b05ecca3d829"));
    client.Ac_purgeDownloadResult();
    const JsonNode &queue = client.Q_Parem();
    ASSERT_EQ(queue.count(), 3);
    EXPECT_NE(queue.at(0).name(), queue.at(1).name());
    EXPECT_EQ(queue.at(0).at(0).name(), QStringLiteral("methodName"));
    EXPECT_EQ(queue.at(0).toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"methodName":"aria2.tellStatus","params":["2089b05ecca3d829"]})"));
    EXPECT_EQ(queue.at(2).toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"methodName":"aria2.purgeDownloadResult"})"));

    // Building the body twice leaves the queue as it was and changes only the id.
    const QByteArray first = client.RequestBody(Secret);
    const QByteArray second = client.RequestBody(Secret);
    EXPECT_NE(first, second);
    EXPECT_EQ(withFixedId(first), withFixedId(second));
    EXPECT_EQ(queue.at(0).toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"methodName":"aria2.tellStatus","params":["2089b05ecca3d829"]})"));
}

TEST_F(RequestEnvelope, FreshClientNodesHaveTheirStartingForms)
{
    EXPECT_TRUE(client.Q_Parem().isNull());
    // Q_Option and Q_Error start as empty objects, so members can be added to them directly.
    // Parem, Result and SourceJson start null.
    EXPECT_EQ(client.Q_Option().toJson(), QStringLiteral("{}"));
    EXPECT_TRUE(client.Q_Result().isNull());
    EXPECT_EQ(client.Q_Error().toJson(), QStringLiteral("{}"));
    EXPECT_TRUE(client.Q_SourceJson().isNull());
}

} // namespace
