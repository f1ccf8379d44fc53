// What a browser hands over: the item check, the host program's framing and
// its answers to bad input, and the manifests that let browsers find it.
#include "app/BrowserHosts.h"
#include "capture/NativeHost.h"
#include "support/Sandbox.h"
#include "sys/BrowserItem.h"
#include "sys/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

JsonNode parsed(const QString &json)
{
    JsonNode node;
    EXPECT_TRUE(node.parse(json)) << json.toStdString();
    return node;
}

QString hostPath()
{
    return qEnvironmentVariable("VELMO2_BINARY_DIR") + QStringLiteral("/velmo2-capture-host");
}

// The host's replies to input, and how it ended.
struct HostRun
{
    QList<JsonNode> replies;
    bool exitedNormally = false;
    int exitCode = -1;
    QByteArray rest; // bytes after the last whole reply
};

HostRun runHost(const QByteArray &input)
{
    QProcess host;
    host.start(hostPath(), QStringList());
    EXPECT_TRUE(host.waitForStarted(5000));
    host.write(input);
    host.closeWriteChannel();
    HostRun run;
    EXPECT_TRUE(host.waitForFinished(20000));
    run.exitedNormally = host.exitStatus() == QProcess::NormalExit;
    run.exitCode = host.exitCode();
    QByteArray output = host.readAllStandardOutput();
    while (output.size() >= 4) {
        quint32 size = 0;
        memcpy(&size, output.constData(), 4);
        if (quint32(output.size()) < 4 + size)
            break;
        JsonNode reply;
        EXPECT_TRUE(reply.parseBytes(output.mid(4, size))) << output.mid(4, size).toStdString();
        run.replies << reply;
        output = output.mid(4 + size);
    }
    run.rest = output;
    return run;
}

QByteArray frame(const char *json)
{
    return NativeFrame(QByteArray(json));
}

} // namespace

TEST(BrowserItem, ItemsAreCheckedAndTheirNameAndHeadersBecomeOptions)
{
    struct Case
    {
        const char *item;
        bool usable;
        const char *out; // expected "out", "" for none
        int headers;     // expected header lines
    };
    const Case cases[] = {
        {R"({"url":"https://h/a.iso","out":"a.iso","header":["Referer: https://h/","Cookie: s=1","User-Agent: UA"]})",
         true, "a.iso", 3},
        {R"({"url":"HTTP://h/a"})", true, "", 0},
        {R"({"url":"ftp://h/a","out":"../../etc/passwd"})", true, "_.._etc_passwd", 0},
        {R"({"url":"sftp://h/a","out":".bashrc"})", true, "bashrc", 0},
        {R"({"url":"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567","out":"a\u0007b\\c"})",
         true, "a_b_c", 0},
        {R"({"url":"http://h/a","out":"..."})", true, "", 0},
        // Characters that hide themselves or turn the text round.
        {R"({"url":"http://h/a","out":"invoice\u202Efdp.exe"})", true, "invoice_fdp.exe", 0},
        {R"({"url":"http://h/a","out":"a\u200Bb\u200Fc\u202Ad\u2066e\u2069f"})", true,
         "a_b_c_d_e_f", 0},
        {R"({"url":"http://h/a","out":"\uFEFFreport.pdf"})", true, "_report.pdf", 0},
        {R"({"url":"http://h/a","out":"line\u2028para\u2029end.txt"})", true, "line_para_end.txt",
         0},
        {R"({"url":"http://h/a","out":"tag\uDB40\uDC01.txt"})", true, "tag_.txt", 0},
        {R"({"url":"http://h/a","out":"中文\u00A0名称 😀.txt"})", true, "中文\u00A0名称 😀.txt", 0},
        {R"({"url":"file:///etc/passwd"})", false, "", 0},
        {R"J({"url":"javascript:alert(1)"})J", false, "", 0},
        {R"({"url":"data:text/plain,x"})", false, "", 0},
        {R"({"url":""})", false, "", 0},
        {R"({"url":"http://h/a\nb"})", false, "", 0},
        {R"({"url":"http://h/a","header":["Referer: x\r\nX-Evil: 1"]})", false, "", 0},
        {R"({"url":"http://h/a","header":["Authorization: Basic eA=="]})", false, "", 0},
        {R"({"url":"http://h/a","header":"Referer: x"})", false, "", 0},
        {R"("http://h/a")", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        JsonNode options;
        options.setObject();
        options.addString(QStringLiteral("dir"), QStringLiteral("/d"));
        QString url, reason;
        ASSERT_EQ(BrowserItemRequest(parsed(QString::fromUtf8(c.item)), url, options, &reason),
                  c.usable)
            << reason.toStdString();
        if (!c.usable) {
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_EQ(options.count(), 1) << "options changed by a refused item";
            continue;
        }
        EXPECT_EQ(options.valueText(QStringLiteral("out")), QString::fromUtf8(c.out));
        const JsonNode *headers = options.find(QStringLiteral("header"));
        EXPECT_EQ(headers ? headers->count() : 0, c.headers);
        EXPECT_TRUE(!headers || headers->isArray());
        EXPECT_EQ(options.valueText(QStringLiteral("dir")), QStringLiteral("/d"));
    }
}

TEST(BrowserItem, LinksInTextAndListsWithoutHeaders)
{
    const QString text =
        QStringLiteral("# from a page\r\nhttps://a/1 see ftp://b/2\n"
                       "javascript:x file:///etc/passwd https://a/1\tmagnet:?xt=urn:btih:00");
    EXPECT_EQ(LinksInText(text),
              (QStringList{QStringLiteral("https://a/1"), QStringLiteral("ftp://b/2"),
                           QStringLiteral("magnet:?xt=urn:btih:00")}));
    EXPECT_TRUE(LinksInText(QStringLiteral("just words")).isEmpty());

    const JsonNode list = parsed(QStringLiteral(
        R"({"0":"/a.torrent","1":{"url":"http://h/a","header":["Cookie: secret=1"]}})"));
    const QString written = ItemListWithoutHeaders(list).toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("secret"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("http://h/a")));
    EXPECT_TRUE(written.contains(QStringLiteral("/a.torrent")));
}

TEST(NativeHost, EveryMessageGetsOneReplyAndBadInputNamesItsFault)
{
    Sandbox sandbox; // a download that got through would start the program here, not in the user's
                     // files
    struct Case
    {
        QByteArray input;
        bool ok;
        const char *errorPart; // in the error text
    };
    const QByteArray big = NativeFrame(QByteArray(NativeHost::MaxMessageBytes + 1, ' '));
    const Case cases[] = {
        {frame(R"({"type":"ping"})"), true, ""},
        {frame(R"({"type":"ping")"), false, "JSON"},
        {frame("\xff\xfe{}"), false, "JSON"},
        {frame("[1,2]"), false, "JSON"},
        {frame(R"({"type":"shutdown"})"), false, "未知的消息类型"},
        {frame(R"({"url":"http://h/a"})"), false, "未知的消息类型"},
        {frame(R"({"type":"download"})"), false, "url"},
        {frame(R"({"type":"download","url":7})"), false, "url"},
        {frame(R"({"type":"download","url":"file:///etc/passwd"})"), false, "不支持的链接"},
        {frame(R"J({"type":"download","url":"javascript:alert(1)"})J"), false, "不支持的链接"},
        {frame(R"({"type":"download","url":"http://h/a","referrer":"x\r\nHost: y"})"), false,
         "请求头"},
        {frame(R"({"type":"download","url":"http://h/a","cookies":["a"]})"), false, "文本"},
        {big, false, "1 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.left(80).toStdString());
        // Each bad message is followed by a ping: the host is still there
        // and still in step with the frames.
        const HostRun run = runHost(c.input + frame(R"({"type":"ping"})"));
        EXPECT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.rest.isEmpty());
        ASSERT_EQ(run.replies.size(), 2);
        EXPECT_EQ(run.replies[0].find(QStringLiteral("ok"))->toBool(), c.ok)
            << run.replies[0].toJson().toStdString();
        if (c.ok) {
            EXPECT_EQ(run.replies[0].valueText(QStringLiteral("version")), QStringLiteral("1.0.0"));
        } else {
            EXPECT_TRUE(run.replies[0]
                            .valueText(QStringLiteral("error"))
                            .contains(QString::fromUtf8(c.errorPart)))
                << run.replies[0].toJson().toStdString();
        }
        EXPECT_TRUE(run.replies[1].find(QStringLiteral("ok"))->toBool());
    }
}

TEST(NativeHost, TheEndOfInputEndsItCleanlyWhereverItComes)
{
    const QByteArray ping = frame(R"({"type":"ping"})");
    const QByteArray inputs[] = {
        QByteArray(),        QByteArray("\x05\x00", 2),
        ping.left(4),        ping.left(10),
        ping + ping.left(7), NativeFrame(QByteArray(3 * 1024 * 1024, 'x')).left(100000)};
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.size());
        const HostRun run = runHost(input);
        EXPECT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.rest.isEmpty());
        // A whole ping is answered; a cut message is not a message.
        EXPECT_EQ(run.replies.size(), input.startsWith(ping) ? 1 : input.size() >= 100000 ? 1 : 0);
    }
}

TEST(BrowserHostManifests, WrittenForEachBrowserNamingOnlyOurExtensionAndRewrittenWhenChanged)
{
    Sandbox sandbox;
    const QString program = sandbox.root() + QStringLiteral("/bin/velmo2");
    // Without the host program there is nothing to point at.
    EXPECT_FALSE(EnsureBrowserHostManifests(program));
    for (const QString &path : BrowserHostManifestPaths())
        EXPECT_FALSE(QFileInfo::exists(path));

    const QString host = sandbox.root() + QStringLiteral("/bin/velmo2-capture-host");
    WriteFile(host, "#!/bin/sh\n");
    QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(EnsureBrowserHostManifests(program));
    const QStringList paths = BrowserHostManifestPaths();
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths[0],
              sandbox.configHome() +
                  QStringLiteral("/chromium/NativeMessagingHosts/org.velmo2.capture.json"));
    EXPECT_EQ(paths[1],
              sandbox.configHome() +
                  QStringLiteral("/google-chrome/NativeMessagingHosts/org.velmo2.capture.json"));
    EXPECT_EQ(paths[2],
              sandbox.home() +
                  QStringLiteral("/.mozilla/native-messaging-hosts/org.velmo2.capture.json"));
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        JsonNode manifest;
        ASSERT_TRUE(manifest.loadFromFile(path));
        EXPECT_EQ(manifest.valueText(QStringLiteral("name")), QStringLiteral("org.velmo2.capture"));
        EXPECT_EQ(manifest.valueText(QStringLiteral("path")), host);
        EXPECT_EQ(manifest.valueText(QStringLiteral("type")), QStringLiteral("stdio"));
        const bool firefox = path.contains(QStringLiteral(".mozilla"));
        const JsonNode *allowed = manifest.find(firefox ? QStringLiteral("allowed_extensions")
                                                        : QStringLiteral("allowed_origins"));
        ASSERT_TRUE(allowed);
        ASSERT_EQ(allowed->count(), 1);
        EXPECT_EQ(allowed->at(0).text(),
                  firefox ? QStringLiteral("velmo2-capture@velmo2.org")
                          : QStringLiteral("chrome-extension://fljopnlkklehidmajaemkfgicbmkmkil/"));
    }
    // A manifest changed by hand, or left by a program since moved, is rewritten.
    WriteFile(paths[0], "{}");
    const QByteArray firefoxBefore = ReadFile(paths[2]);
    ASSERT_TRUE(EnsureBrowserHostManifests(program));
    EXPECT_EQ(ReadFile(paths[0]), BrowserHostManifest(host, false).toUtf8());
    EXPECT_EQ(ReadFile(paths[2]), firefoxBefore);
    EXPECT_TRUE(
        QDir(QFileInfo(paths[0]).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "a temporary file was left beside the manifest";
}

// The manifest's key gives the extension the id the host manifests allow.
TEST(BrowserHostManifests, TheExtensionKeyGivesTheAllowedId)
{
    JsonNode manifest;
    ASSERT_TRUE(manifest.loadFromFile(qEnvironmentVariable("VELMO2_SOURCE_DIR") +
                                      QStringLiteral("/extension/manifest.json")));
    const QByteArray key =
        QByteArray::fromBase64(manifest.valueText(QStringLiteral("key")).toLatin1());
    ASSERT_FALSE(key.isEmpty());
    const QByteArray digest =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    for (char c : digest)
        id += QChar(u'a' + QByteArray(1, c).toInt(nullptr, 16));
    EXPECT_EQ(id, QLatin1String(ChromiumExtensionId));
    const JsonNode *gecko = manifest.findPath(QStringLiteral("browser_specific_settings/gecko/id"));
    ASSERT_TRUE(gecko);
    EXPECT_EQ(gecko->text(), QLatin1String(FirefoxExtensionId));
}
