// What a browser hands over: the item check, the host program's framing and
// its answers to bad input, and the manifests that let browsers find it.
#include "store/BrowserHosts.h"
#include "store/SettingsStore.h"
#include "capture/NativeHost.h"
#include "capture/WindowDelivery.h"
#include "service/wayin/CookieScope.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "sys/BrowserItem.h"
#include "sys/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A parse failure is recorded with EXPECT and not ASSERT, so the test goes on; the node is
// returned either way.
JsonNode parsed(const QString &json)
{
    JsonNode node;
    EXPECT_TRUE(node.parse(json)) << json.toStdString();
    return node;
}

QString hostPath()
{
    // The host binary is found through VELMO2_BINARY_DIR. If that variable is unset, the path
    // becomes "/velmo2-capture-host" at the root, and the start check below fails.
    return qEnvironmentVariable("VELMO2_BINARY_DIR") + QStringLiteral("/velmo2-capture-host");
}

// The host's replies to input, and how it ended.
struct HostRun
{
    // One entry for each complete frame on standard output, in the order they arrived.
    QList<JsonNode> replies;
    bool exitedNormally = false;
    // Stays -1 until the process has finished and its code has been read.
    int exitCode = -1;
    QByteArray rest; // bytes after the last whole reply
};

// Writes the whole input at once and closes standard input, then waits up to 20 s. It then splits
// standard output into frames, each a 4-byte length in native byte order followed by that many
// bytes. On a little-endian machine, the bytes 0f 00 00 00 followed by a 15-byte reply give one
// frame and use up 19 bytes.
HostRun runHost(const QByteArray &input)
{
    QProcess host;
    host.start(hostPath(), QStringList());
    EXPECT_TRUE(host.waitForStarted(5000));
    host.write(input);
    // Closing standard input is the end of input the host waits for. Without it, waitForFinished
    // would wait out its 20 s limit.
    host.closeWriteChannel();
    HostRun run;
    EXPECT_TRUE(host.waitForFinished(20000));
    run.exitedNormally = host.exitStatus() == QProcess::NormalExit;
    run.exitCode = host.exitCode();
    QByteArray output = host.readAllStandardOutput();
    // A tail shorter than a length field, or a body cut short, ends the split. Those bytes are
    // kept in rest, which the tests expect to be empty.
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

// Wraps JSON text in the same length-prefixed framing the host reads.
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
    // Usable items have their out name cleaned. "../../etc/passwd" becomes "_.._etc_passwd",
    // ".bashrc" loses its leading dot, "..." leaves no out at all, and control, invisible or
    // direction-changing characters become "_", while a non-breaking space and emoji are kept.
    // Refused are: file, javascript and data links, an empty link, a link with a line break, a
    // header with CR LF or an Authorization header, a header that is not an array, and a bare
    // string in place of an object.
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
        // Options start with one entry, "dir". A refused item must leave the count at 1, and a
        // usable one must keep "dir" unchanged.
        options.addString(QStringLiteral("dir"), QStringLiteral("/d"));
        QString url, reason;
        // The return value is the verdict; reason is filled in when the item is refused.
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
        // A missing "header" counts as zero lines; when present, it must be an array.
        EXPECT_EQ(headers ? headers->count() : 0, c.headers);
        EXPECT_TRUE(!headers || headers->isArray());
        EXPECT_EQ(options.valueText(QStringLiteral("dir")), QStringLiteral("/d"));
    }
}

TEST(BrowserItem, LinksInTextAndListsWithoutHeaders)
{
    // The text has a comment line, CR LF, a tab, unsupported schemes and a repeated link. The
    // expected result keeps supported links once each, in the order they first appear.
    const QString text =
        QStringLiteral("# from a page\r\nhttps://a/1 see ftp://b/2\n"
                       "javascript:x file:///etc/passwd https://a/1\tmagnet:?xt=urn:btih:00");
    EXPECT_EQ(LinksInText(text),
              (QStringList{QStringLiteral("https://a/1"), QStringLiteral("ftp://b/2"),
                           QStringLiteral("magnet:?xt=urn:btih:00")}));
    EXPECT_TRUE(LinksInText(QStringLiteral("just words")).isEmpty());

    // The list mixes a bare path string with objects that carry a Cookie header and a cookies
    // array.
    const JsonNode list = parsed(QStringLiteral(
        R"({"0":"/a.torrent","1":{"url":"http://h/a","header":["Cookie: secret=1"]},)"
        R"("2":{"url":"http://h/b","cookies":[{"name":"s","value":"secret2","domain":"h"}]}})"));
    // Neither cookie value may appear anywhere in the written text, but both links and the bare
    // path must stay.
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
    // One byte beyond the largest message the host takes.
    const QByteArray big = NativeFrame(QByteArray(NativeHost::MaxMessageBytes + 1, ' '));
    // A ping of exactly the largest size taken: the bound itself is allowed.
    QByteArray largest = R"({"type":"ping","pad":")";
    // The prefix is 22 bytes, and the closing quote and brace add 2. The padding fills the rest,
    // so with a 100-byte limit there would be 76 'p's for exactly 100 bytes.
    largest += QByteArray(int(NativeHost::MaxMessageBytes) - largest.size() - 2, 'p') + "\"}";
    EXPECT_EQ(quint32(largest.size()), NativeHost::MaxMessageBytes);
    // Each bad case checks one fault: broken, non-UTF-8 or non-object JSON, an unknown or missing
    // type, a missing or non-string url, an unsupported scheme, CR LF in the referrer, cookies of
    // the wrong shape, a non-text referrer, and a size that is text, negative, fractional or
    // beyond 64 bits. The last two cases sit at the size limit and one byte past it.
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
        {frame(R"({"type":"download","url":"http://h/a","cookies":["a"]})"), false, "Cookie"},
        {frame(R"({"type":"download","url":"http://h/a","cookies":7})"), false, "Cookie"},
        {frame(R"({"type":"download","url":"http://h/a","referrer":7})"), false, "文本"},
        {frame(R"({"type":"download","url":"http://h/a","size":"5000"})"), false, "size"},
        {frame(R"({"type":"download","url":"http://h/a","size":-1})"), false, "size"},
        {frame(R"({"type":"download","url":"http://h/a","size":1.5})"), false, "size"},
        {frame(R"({"type":"download","url":"http://h/a","size":99999999999999999999})"), false,
         "size"},
        {NativeFrame(largest), true, ""},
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
        // Asserting the count first makes indexing both replies below valid.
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
        // The trailing ping must always succeed, which shows the host read past the bad frame by
        // its length and stayed in step.
        EXPECT_TRUE(run.replies[1].find(QStringLiteral("ok"))->toBool());
    }
}

// "用 Velmo2 下载此页的视频": only an http or https page goes to the window,
// as a page to choose from, never as a download.
TEST(NativeHost, APageForItsVideoGoesAsAPageOnly)
{
    QList<JsonNode> delivered;
    // The callback collects each delivered item and reports success. Its error-text argument is
    // ignored.
    NativeHost host([&delivered](const JsonNode &item, QString *) {
        delivered << item;
        return true;
    });
    struct Case
    {
        const char *message;
        bool ok;
    };
    // Only the https page is accepted. Text that looks like a command option, a file link, an ftp
    // link, a link with a space, and a missing url are all refused.
    const Case cases[] = {
        {R"({"type":"media","url":"https://v.example/watch?v=1"})", true},
        {R"({"type":"media","url":"-o/tmp/x"})", false},
        {R"({"type":"media","url":"file:///etc/passwd"})", false},
        {R"({"type":"media","url":"ftp://v.example/a.mp4"})", false},
        {R"({"type":"media","url":"https://v.example/a b"})", false},
        {R"({"type":"media"})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        delivered.clear();
        JsonNode reply;
        // reply takes the raw message and returns the raw JSON answer, with no framing on either
        // side.
        ASSERT_TRUE(reply.parseBytes(host.reply(c.message)));
        EXPECT_EQ(reply.find(QStringLiteral("ok"))->toBool(), c.ok) << reply.toJson().toStdString();
        // A refused message never reaches the callback, and an accepted one reaches it exactly
        // once.
        ASSERT_EQ(delivered.size(), c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(delivered[0].valueText(QStringLiteral("media")), "https://v.example/watch?v=1");
            // The page goes under "media" and never under "url", so the window cannot take it as a
            // download.
            EXPECT_EQ(delivered[0].find(QStringLiteral("url")), nullptr);
        }
    }
}

// The size the browser knew goes with the item; none when it knew none.
TEST(NativeHost, TheSizeGoesWithTheItem)
{
    // A size of 0 is treated the same as no size: the item's size text is empty.
    for (const auto &[message, size] :
         std::vector<std::pair<const char *, const char *>>{
             {R"({"type":"download","url":"http://h/a.iso","size":5000})", "5000"},
             {R"({"type":"download","url":"http://h/a.iso","size":0})", ""},
             {R"({"type":"download","url":"http://h/a.iso"})", ""}}) {
        SCOPED_TRACE(message);
        JsonNode parsed;
        ASSERT_TRUE(parsed.parse(QString::fromUtf8(message)));
        QString error;
        // On success the error stays empty, and the item is marked as coming from the browser.
        const JsonNode item = DownloadItemFromMessage(parsed, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(item.valueText(QStringLiteral("size")), QLatin1String(size));
        EXPECT_EQ(item.valueText(QStringLiteral("from")), QStringLiteral("browser"));
    }
}

TEST(NativeHost, TheEndOfInputEndsItCleanlyWhereverItComes)
{
    const QByteArray ping = frame(R"({"type":"ping"})");
    // Input ends at every stage: nothing at all, 2 bytes of a length, a length with no body, a cut
    // body, a whole ping followed by a cut length, and the first 100000 bytes of a 3 MiB frame.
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

TEST(CookieScope, ACookieGoesOnlyWhereTheBrowserWouldSendIt)
{
    ScopedCookie secure{QStringLiteral("s"), QStringLiteral("1"), QStringLiteral("h.example")};
    secure.secure = true;
    ScopedCookie domain{QStringLiteral("d"), QStringLiteral("2"), QStringLiteral("example.org")};
    domain.hostOnly = false;
    ScopedCookie hostOnly{QStringLiteral("o"), QStringLiteral("3"), QStringLiteral("example.org")};
    ScopedCookie path{QStringLiteral("p"), QStringLiteral("4"), QStringLiteral("h.example")};
    path.path = QStringLiteral("/docs");
    ScopedCookie address{QStringLiteral("a"), QStringLiteral("5"), QStringLiteral("127.0.0.1")};
    address.hostOnly = false;
    // The domain cookie matches the host and its subdomains, but only at a dot, so badexample.org
    // fails. The host-only cookie matches its host exactly. The path cookie matches "/docs" and
    // below it, but not "/docsx". The address cookie matches any port but no other address and no
    // subdomain. Secure cookies go only over https, and ftp gets no cookie.
    const struct
    {
        const ScopedCookie &cookie;
        const char *url;
        bool sent;
    } cases[] = {
        {secure, "https://h.example/x", true},
        {secure, "http://h.example/x", false}, // never in clear text
        {domain, "http://example.org/", true},
        {domain, "http://cdn.example.org/a", true},
        {domain, "http://badexample.org/", false},
        {hostOnly, "http://example.org/", true},
        {hostOnly, "http://cdn.example.org/", false},
        {path, "http://h.example/docs", true},
        {path, "http://h.example/docs/a.pdf", true},
        {path, "http://h.example/docsx", false},
        {path, "http://h.example/", false},
        {address, "http://127.0.0.1:8080/", true}, // any port, as browsers do
        {address, "http://127.0.0.2/", false},
        {address, "http://x.127.0.0.1/", false}, // an address has no subdomains
        {hostOnly, "ftp://example.org/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CookieApplies(c.cookie, QUrl(QString::fromLatin1(c.url))), c.sent)
            << c.cookie.name.toStdString() << " " << c.url;

    // Today's form from an extension not yet updated: host-only cookies of
    // the link's host, Secure only when the link is https.
    const std::vector<ScopedCookie> plain =
        CookiesOfHeaderValue(QStringLiteral("a=1; b=x=y;; "), QUrl(QStringLiteral("https://h/x")));
    // The header value is split on ';' and empty pieces are dropped. Each value keeps everything
    // after the first '=', so "b=x=y" has the value "x=y".
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1].value, QStringLiteral("x=y"));
    // Cookies read from a header are host-only, and they are marked Secure because the link is
    // https.
    EXPECT_TRUE(plain[0].hostOnly && plain[0].secure);
    EXPECT_EQ(CookieHeaderFor(plain, QUrl(QStringLiteral("https://h/y"))),
              QStringLiteral("a=1; b=x=y"));
    // Every cookie here is Secure, so a plain-http link gets no header at all, and another host
    // gets none either.
    EXPECT_EQ(CookieHeaderFor(plain, QUrl(QStringLiteral("http://h/y"))), QString());
    EXPECT_EQ(CookieHeaderFor(plain, QUrl(QStringLiteral("https://other/y"))), QString());
    EXPECT_FALSE(CookiesOfHeaderValue(QStringLiteral("a=1"), QUrl(QStringLiteral("http://h/")))[0]
                     .secure);

    // The Referer: whole on the link's own host, its origin elsewhere,
    // nothing from https to http.
    const QUrl link(QStringLiteral("https://site.example/r?to=x"));
    // The full page address goes only when the final host is the link's host. Another https host
    // gets the page's origin with a trailing slash, and http gets nothing, even on the same host.
    const QString page = QStringLiteral("https://site.example/list?token=t1");
    EXPECT_EQ(RefererFor(page, link, QUrl(QStringLiteral("https://site.example/f.zip"))), page);
    EXPECT_EQ(RefererFor(page, link, QUrl(QStringLiteral("https://cdn.example/f.zip"))),
              QStringLiteral("https://site.example/"));
    EXPECT_EQ(RefererFor(page, link, QUrl(QStringLiteral("http://site.example/f.zip"))), QString());
    EXPECT_EQ(RefererFor(page, link, QUrl(QStringLiteral("http://elsewhere/f.zip"))), QString());
}

TEST(CookieScope, TheRedirectsAreFollowedWithTheBrowsersRules)
{
    QTemporaryDir www;
    WriteFile(www.path() + QStringLiteral("/file.bin"), "payload");
    HttpServer site(www.path()), elsewhere(www.path(), QStringLiteral("127.0.0.2"));
    // Port 0 means the second address could not be listened on.
    ASSERT_NE(elsewhere.port(), 0) << "127.0.0.2 cannot be listened on";
    site.setRedirect("/same", site.url(QStringLiteral("file.bin")).toUtf8());
    site.setRedirect("/away", elsewhere.url(QStringLiteral("file.bin")).toUtf8());
    site.setRedirect("/loop", site.url(QStringLiteral("loop")).toUtf8());
    elsewhere.setRedirect("/back", site.url(QStringLiteral("file.bin")).toUtf8());

    // A session cookie of the site as today's extension sends it, one the
    // browser keeps for https only, and one for another path.
    std::vector<ScopedCookie> cookies =
        CookiesOfHeaderValue(QStringLiteral("session=abc"), QUrl(site.url()));
    // Neither extra cookie should ever be sent: the servers are plain http, and file.bin is not
    // under "/docs/".
    ScopedCookie secure{QStringLiteral("secret"), QStringLiteral("s1"), QStringLiteral("127.0.0.1")};
    secure.secure = true;
    ScopedCookie other{QStringLiteral("docs"), QStringLiteral("d1"), QStringLiteral("127.0.0.1")};
    other.path = QStringLiteral("/docs/");
    cookies.push_back(secure);
    cookies.push_back(other);
    // The referer carries a token, and origin is the site's root, for the cases that may only show
    // the origin.
    const QString referer = site.url(QStringLiteral("page?token=t1"));
    const QString origin = site.url();

    // The final host decides the cookie, and whether the final host is the link's own host decides
    // the Referer. "To another host and back" starts on the other host and ends on the site, so it
    // gets the cookie back but only the origin.
    const struct
    {
        const char *what;
        QString link;
        QString final;
        bool cookie;     // the final request carries the session cookie
        QString sentRef; // the Referer of the final request
        int redirects;
    } cases[] = {
        {"no redirect", site.url(QStringLiteral("file.bin")), site.url(QStringLiteral("file.bin")),
         true, referer, 0},
        {"302 on the same host", site.url(QStringLiteral("same")),
         site.url(QStringLiteral("file.bin")), true, referer, 1},
        {"302 to another host", site.url(QStringLiteral("away")),
         elsewhere.url(QStringLiteral("file.bin")), false, origin, 1},
        {"to another host and back", elsewhere.url(QStringLiteral("back")),
         site.url(QStringLiteral("file.bin")), true, origin, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // ScopeRequest follows the redirects itself. It returns the final link, the number of
        // hops, the header lines for the final request, and an empty unresolved text when all went
        // through.
        const ScopedRequest scoped = ScopeRequest(c.link, cookies, referer, QStringLiteral("UA/1"));
        EXPECT_TRUE(scoped.unresolved.isEmpty()) << scoped.unresolved.toStdString();
        EXPECT_EQ(scoped.url, c.final);
        EXPECT_EQ(scoped.redirects, c.redirects);
        EXPECT_EQ(scoped.headers.contains(QStringLiteral("Cookie: session=abc")), c.cookie)
            << scoped.headers.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(scoped.headers.contains(QStringLiteral("Referer: ") + c.sentRef))
            << scoped.headers.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(scoped.headers.contains(QStringLiteral("User-Agent: UA/1")));
        EXPECT_FALSE(scoped.headers.join(QLatin1Char('|')).contains(QStringLiteral("secret")));
        EXPECT_FALSE(scoped.headers.join(QLatin1Char('|')).contains(QStringLiteral("docs=")));
    }
    // What each server was sent on the way: the site's cookie never left it,
    // the secure one and the other path's never went at all, and the page's
    // token stayed with the site.
    for (const HttpServer::Request &request : site.requests()) {
        // Every request the site received, including the hops on the way, carried exactly the
        // session cookie and either no Referer, the full one, or the origin.
        EXPECT_EQ(request.header("Cookie"), QByteArray("session=abc")) << request.target.data();
        EXPECT_TRUE(request.header("Referer").isEmpty() ||
                    request.header("Referer") == referer.toUtf8() ||
                    request.header("Referer") == origin.toUtf8())
            << request.header("Referer").data();
    }
    // Asserting that the other host was reached keeps the checks below from passing with no
    // requests to check.
    ASSERT_GT(elsewhere.requestCount(), 0);
    for (const HttpServer::Request &request : elsewhere.requests()) {
        // The other host never gets a cookie. The token may reach it only on "/back", the link the
        // Referer was given for.
        EXPECT_TRUE(request.header("Cookie").isEmpty()) << request.header("Cookie").data();
        // Only where the link itself was (the Referer was given for it).
        if (request.target != "/back")
            EXPECT_FALSE(request.header("Referer").contains("token")) << request.target.data();
    }

    // A redirect that never ends, and a link nobody answers: the link itself
    // with the cookies of its own host, and why.
    const ScopedRequest loop = ScopeRequest(site.url(QStringLiteral("loop")), cookies, QString(),
                                            QString(), 3);
    // When the chain cannot be resolved, the result falls back to the link itself and still
    // carries the cookies of that link's host.
    EXPECT_EQ(loop.url, site.url(QStringLiteral("loop")));
    EXPECT_FALSE(loop.unresolved.isEmpty());
    EXPECT_TRUE(loop.headers.contains(QStringLiteral("Cookie: session=abc")));
    const ScopedRequest nobody = ScopeRequest(
        QStringLiteral("http://127.0.0.1:%1/x").arg(FreeLocalPort()), cookies, QString(), QString());
    // The port from FreeLocalPort has no listener, so the request cannot be resolved and a reason
    // is given.
    EXPECT_FALSE(nobody.unresolved.isEmpty());
}

TEST(WindowDelivery, AWindowThatNeverAnswersIsAFailureNamedToTheBrowser)
{
    Sandbox sandbox;
    // The window recorded has gone, and the program started in its place
    // never opens a channel.
    GetOrSet(QStringLiteral("AppHandle"), QStringLiteral("4242"));
    JsonNode item;
    item.setObject();
    item.addString(QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/a.bin"));
    QString error;
    QElapsedTimer took;
    took.start();
    // /bin/true starts and exits without opening a channel, so delivery waits out its full 1500 ms
    // limit before failing.
    EXPECT_FALSE(DeliverToWindow(item, QStringLiteral("/bin/true"), &error, 1500));
    // Giving up before the limit would fail here, so the wait must last the whole limit.
    EXPECT_GE(took.elapsed(), 1500) << "gave up before its limit";
    EXPECT_EQ(error, QStringLiteral("Velmo2 没有响应"));

    // A program that cannot be started is named.
    error.clear();
    // A program path that does not exist gives a different error, one that starts with a fixed
    // prefix.
    EXPECT_FALSE(DeliverToWindow(item, sandbox.root() + QStringLiteral("/no-such-program"),
                                 &error, 1500));
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法启动 Velmo2"))) << error.toStdString();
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
    // The host only needs to exist and be executable by its owner. The script body is never run
    // here.
    QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(EnsureBrowserHostManifests(program));
    const QStringList paths = BrowserHostManifestPaths();
    // The first two manifests sit under the configuration home and the third under the home
    // folder, and each names the same host path.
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
        // The manifest under .mozilla lists allowed_extensions, and the others list
        // allowed_origins. Each holds exactly one id.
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
    // The third manifest was not touched, so the next call must leave its bytes as they are.
    const QByteArray firefoxBefore = ReadFile(paths[2]);
    ASSERT_TRUE(EnsureBrowserHostManifests(program));
    // The hand-edited manifest must be replaced byte for byte by the form BrowserHostManifest
    // gives with false, the form used for the first path.
    EXPECT_EQ(ReadFile(paths[0]), BrowserHostManifest(host, false).toUtf8());
    EXPECT_EQ(ReadFile(paths[2]), firefoxBefore);
    // Only one file may remain in the folder, so no temporary file from the rewrite is left
    // behind.
    EXPECT_TRUE(
        QDir(QFileInfo(paths[0]).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "a temporary file was left beside the manifest";
}

// The manifest's key gives the extension the id the host manifests allow.
TEST(BrowserHostManifests, TheExtensionKeyGivesTheAllowedId)
{
    JsonNode manifest;
    // The extension manifest is read from VELMO2_SOURCE_DIR. Its "key" is base64 text, which is
    // decoded below.
    ASSERT_TRUE(manifest.loadFromFile(qEnvironmentVariable("VELMO2_SOURCE_DIR") +
                                      QStringLiteral("/extension/manifest.json")));
    const QByteArray key =
        QByteArray::fromBase64(manifest.valueText(QStringLiteral("key")).toLatin1());
    ASSERT_FALSE(key.isEmpty());
    // The id is derived from the first 32 hex digits of the SHA-256 of the decoded key.
    const QByteArray digest =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    // Each hex digit from 0 to f becomes a letter from a to p: '0' gives 'a', '9' gives 'j', 'a'
    // gives 'k' and 'f' gives 'p'.
    for (char c : digest)
        id += QChar(u'a' + QByteArray(1, c).toInt(nullptr, 16));
    EXPECT_EQ(id, QLatin1String(ChromiumExtensionId));
    // The gecko id in the same manifest must equal FirefoxExtensionId, the id the .mozilla host
    // manifest allows.
    const JsonNode *gecko = manifest.findPath(QStringLiteral("browser_specific_settings/gecko/id"));
    ASSERT_TRUE(gecko);
    EXPECT_EQ(gecko->text(), QLatin1String(FirefoxExtensionId));
}
