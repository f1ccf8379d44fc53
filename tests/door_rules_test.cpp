// The rules the door applies to every addition, one function at a time.
#include "service/wayin/BatchLinks.h"
#include "service/wayin/DoorRules.h"
#include "sys_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each row is a text and whether IsSendableLink takes it: http, https, ftp and magnet links pass,
// batch brackets included; a space, quote, backtick, tab, direction override, leading command
// word, bare path, file: link or empty text is refused.
TEST(DoorRules, OnlyALinkWithoutSpacesOrQuotesIsSent)
{
    struct Case
    {
        const char *text;
        bool sendable;
    };
    const Case cases[] = {
        {"http://a.example/f.iso", true},
        {"https://a.example/f%20g.iso?x=1&y=2", true},
        {"ftp://a.example/f", true},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", true},
        {"http://a.example/[1-3].jpg", true}, // a batch line before it is expanded
        // A pasted command taken whole, and its neighbours.
        {"http://a.example/2.0' -H 'Cookie: session=abc123; other=1'", false},
        {"http://a.example/f g.iso", false},
        {"http://a.example/f\"g", false},
        {"http://a.example/f`id`", false},
        {"http://a.example/f\tg", false},
        {"http://a.example/f\u202Eg", false},
        {"curl http://a.example/f", false},
        {"/home/u/.ssh/id_rsa", false},
        {"file:///home/u/.ssh/id_rsa", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSendableLink(QString::fromUtf8(c.text)), c.sendable) << c.text;
}

TEST(DoorRules, ANameIsAPlainFileName)
{
    struct Case
    {
        QString name;
        bool plain;
    };
    // Rows for IsPlainFileName: 255 characters pass and 256 fail; a separator of either kind, a
    // leading dot, a space at either end, an invisible or direction-changing character, a line
    // break or an empty name fail, while an inner .. passes.
    const Case cases[] = {
        {QStringLiteral("report.pdf"), true},
        {QStringLiteral("片段 1.mp4"), true},
        {QStringLiteral("a..b"), true},
        {QString(255, QLatin1Char('x')), true},
        {QString(256, QLatin1Char('x')), false},
        {QStringLiteral("../../.bashrc"), false},
        {QStringLiteral(".bashrc"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral(" a"), false},
        {QStringLiteral("a "), false},
        {QStringLiteral("invoice\u202Efdp.exe"), false}, // right-to-left override
        {QStringLiteral("a\u200Bb"), false},              // zero-width space
        {QStringLiteral("a\u2066b"), false},              // left-to-right isolate
        {QStringLiteral("a\nb"), false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name.toStdString();
}

TEST(DoorRules, AFolderIsInsideOnlyWhenItAndItsLinksStayThere)
{
    // A Downloads folder with a videos folder in it, a config folder beside it, and a symbolic
    // link named escape inside Downloads that leads to config.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path() + QStringLiteral("/Downloads");
    const QString outside = root.path() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/videos")));
    ASSERT_TRUE(QDir().mkpath(outside));
    // QFile::link makes a symbolic link here, its target the outside folder.
    ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("/escape")));

    EXPECT_TRUE(IsInsideFolder(base, base, true));
    EXPECT_TRUE(IsInsideFolder(base + QStringLiteral("/videos"), base, true));
    // A folder not yet made counts as inside when its path is.
    EXPECT_TRUE(IsInsideFolder(base + QStringLiteral("/new/deeper"), base, true));
    // Trailing slashes on both sides still match.
    EXPECT_TRUE(IsInsideFolder(base + QStringLiteral("/"), base + QStringLiteral("/"), true));
    // The .. steps are resolved before comparing, so climbing out by them is refused.
    EXPECT_FALSE(IsInsideFolder(base + QStringLiteral("/../config"), base, true));
    EXPECT_FALSE(IsInsideFolder(base + QStringLiteral("/videos/../../config"), base, true));
    EXPECT_FALSE(IsInsideFolder(outside, base, true));
    // A sibling whose name starts like the folder is not inside it.
    EXPECT_FALSE(IsInsideFolder(base + QStringLiteral("2"), base, true));
    // A relative path is never taken as inside.
    EXPECT_FALSE(IsInsideFolder(QStringLiteral("videos"), base, true));
    // A link inside that leads out is followed on this machine; a remote
    // engine's paths are only read as written.
    EXPECT_FALSE(IsInsideFolder(base + QStringLiteral("/escape/autostart"), base, true));
    EXPECT_TRUE(IsInsideFolder(base + QStringLiteral("/escape/autostart"), base, false));
}

// OptionProblem returns empty for an accepted option, else a text naming it. The rows show split
// refused at 0 and 65 and taken at 64, max-connection-per-server taken at 16 and not 17, out only
// a plain file name, dir only absolute, continue only true, referer only a web link, select-file
// as numbers and ranges, md5 but not crc checksums, no line break in user-agent; the last four
// options are refused whatever the value.
TEST(DoorRules, OptionsOutsideTheListOrWithBadValuesAreNamed)
{
    struct Case
    {
        const char *name;
        const char *value;
        bool ok;
    };
    const Case cases[] = {
        {"split", "64", true},
        {"split", "65", false},
        {"split", "0", false},
        {"max-connection-per-server", "16", true},
        {"max-connection-per-server", "17", false},
        {"out", "a.iso", true},
        {"out", "../a.iso", false},
        {"out", "a\u202Eosi.exe", false},
        {"dir", "/srv/x", true},
        {"dir", "relative", false},
        {"continue", "true", true},
        {"continue", "yes", false},
        {"referer", "https://a.example/", true},
        {"referer", "javascript:x", false},
        {"select-file", "1,3-5", true},
        {"select-file", "1;rm", false},
        {"checksum", "md5=0123abcd", true},
        {"checksum", "crc=1", false},
        {"user-agent", "UA\r\nX: y", false},
        {"on-download-complete", "/bin/sh", false},
        {"rpc-secret", "x", false},
        {"save-cookies", "/tmp/c", false},
        {"allow-overwrite", "true", false},
    };
    for (const Case &c : cases) {
        JsonNode value;
        // Every value is handed over as a JSON string.
        value.setString(QString::fromUtf8(c.value));
        const QString problem = OptionProblem(QString::fromUtf8(c.name), value);
        EXPECT_EQ(problem.isEmpty(), c.ok) << c.name << "=" << c.value << ": " << problem.toStdString();
        if (!c.ok)
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.name))) << problem.toStdString();
    }
    // header takes an array of lines; adding one without a colon makes the whole option refused.
    JsonNode headers;
    headers.setArray();
    headers.appendString(QStringLiteral("X-Trace: 1"));
    EXPECT_TRUE(OptionProblem(QStringLiteral("header"), headers).isEmpty());
    headers.appendString(QStringLiteral("no colon"));
    EXPECT_FALSE(OptionProblem(QStringLiteral("header"), headers).isEmpty());
}

TEST(DoorRules, AnEnginesHeaderLinesComeBackOneByOne)
{
    // getOption answers "header" as one text of lines joined by line breaks.
    JsonNode own;
    // The engine's own options and its global ones; OptionsToAddAgain gives back what to send with
    // a new add of the same download.
    own.parse(QStringLiteral(
        R"({"header":"Cookie: sid=1\nReferer: http://a.example/\nX-Trace: 7","split":"4",)"
        R"("dir":"/srv/d","pause":"true","continue":"true","gid":"0123456789abcdef",)"
        R"("max-tries":"5","on-download-complete":"/bin/sh","user-agent":"bad\u0007"})"));
    JsonNode global;
    global.parse(QStringLiteral(R"({"split":"5","max-tries":"5","dir":"/srv/d"})"));
    // The header text comes back as an array of its three lines; split (4, unlike the global 5)
    // and dir are kept, while pause, continue, gid, max-tries, the program option and the
    // user-agent with a control character are dropped.
    const JsonNode again = OptionsToAddAgain(own, &global);
    ASSERT_TRUE(again.find(QStringLiteral("header")));
    EXPECT_EQ(again.find(QStringLiteral("header"))->toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"(["Cookie: sid=1","Referer: http://a.example/","X-Trace: 7"])"));
    EXPECT_EQ(again.valueText(QStringLiteral("split")), QStringLiteral("4"));
    EXPECT_EQ(again.valueText(QStringLiteral("dir")), QStringLiteral("/srv/d"));
    for (const char *dropped :
         {"pause", "continue", "gid", "max-tries", "on-download-complete", "user-agent"})
        EXPECT_FALSE(again.find(QString::fromUtf8(dropped))) << dropped;
    // An array stays an array; a line with a control character inside drops the option.
    JsonNode arrayOwn;
    arrayOwn.parse(QStringLiteral(R"({"header":["A: 1","B: 2"]})"));
    // A null global is accepted, and a header that is already an array keeps its two lines.
    EXPECT_EQ(OptionsToAddAgain(arrayOwn, nullptr).find(QStringLiteral("header"))->count(), 2);
    // HeaderLines alone splits the joined text into the same three lines.
    EXPECT_EQ(HeaderLines(*own.find(QStringLiteral("header"))).size(), 3);
}

TEST(DoorRules, APartialFileIsTheDownloadsOwnOnlyWithBytesOrItsControlFile)
{
    // A file of the user's own, with no control file beside it yet.
    QTemporaryDir folder;
    const QString notes = folder.path() + QStringLiteral("/notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own");
    file.close();
    // A file that is there is not the download's because it is there.
    EXPECT_FALSE(IsOwnPartialFile(notes, 0, true));
    // With one completed byte claimed, the same file counts as the download's.
    EXPECT_TRUE(IsOwnPartialFile(notes, 1, true));
    // An empty path never counts, whatever the bytes.
    EXPECT_FALSE(IsOwnPartialFile(QString(), 100, true));
    // An empty control file named as the file plus .aria2 is enough to claim it with no bytes
    // done, but only when the third argument says this machine.
    QFile control(notes + QStringLiteral(".aria2"));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.close();
    EXPECT_TRUE(IsOwnPartialFile(notes, 0, true));
    // A remote engine's control file cannot be looked at from here.
    EXPECT_FALSE(IsOwnPartialFile(notes, 0, false));
}

// LineNotALink returns 0 when every line is a link, skipping blank lines and trimming spaces, else
// the 1-based number of the first that is not, with the reason in why.
TEST(DoorRules, TheLinkBoxNamesTheLineThatIsNoLink)
{
    QString why;
    EXPECT_EQ(BatchLinks::LineNotALink(QStringLiteral("http://a/1\n\n  https://b/[1-2]  \n"), &why), 0);
    EXPECT_EQ(BatchLinks::LineNotALink(
                  QStringLiteral("http://a/1\ncurl 'http://a/2.0' -H 'Cookie: session=abc123'"), &why),
              2);
    // For the pasted command the reason gives the line number and calls it a command, and leaves
    // out the cookie value.
    EXPECT_TRUE(why.contains(QStringLiteral("第 2 行"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("命令"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("abc123"))) << why.toStdString();
    EXPECT_EQ(BatchLinks::LineNotALink(QStringLiteral("http://a/1\nhttp://a/f g\n"), &why), 2);
    // For a link with a space the line is quoted as written.
    EXPECT_TRUE(why.contains(QStringLiteral("http://a/f g"))) << why.toStdString();
}

// Why a line is no link, in words that fit the line.
TEST(DoorRules, SaysWhyALineIsNoLink)
{
    const struct
    {
        const char *line;
        const char *said; // nullptr: a link
    } cases[] = {
        {"https://h.example/a.iso", nullptr},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", nullptr},
        {"file:///etc/passwd", "本机文件"},
        {"FILE:///etc/passwd", "本机文件"},
        {"javascript:alert(1)", "“javascript:”"},
        {"data:text/html,x", "“data:”"},
        {"magnet:xt=1", "不完整"},
        {"http:/h.example/a", "不完整"},
        {"h.example/a.iso", "不是链接"},
        {"https://h.example/a b.iso", "空格"},
        {"https://h.example/a\"b", "引号"},
        {"https://h.example/a\x01b", "控制字符"},
        {"https://h.example/a\u200bb", "看不见"},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QString why = LinkProblem(line);
        // LinkProblem and IsSendableLink must agree: the reason is empty exactly when the line is
        // sendable. file: is caught in either case, and javascript: and data: are named in quotes.
        EXPECT_EQ(why.isEmpty(), IsSendableLink(line)) << c.line;
        if (c.said)
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.said)))
                << c.line << ": " << why.toStdString();
        else
            EXPECT_EQ(why, QString()) << c.line;
    }
    // Each line the box will not take, in order; a command is said to be one.
    int count = 0;
    const QList<BatchLinks::BadLine> bad = BatchLinks::LinesNotLinks(
        QStringLiteral("https://h.example/1\nfile:///etc/passwd\n\njavascript:void(0)\n"
                       "curl 'https://h.example/2' -H 'Cookie: s=1'\nftp://h.example/3"),
        2, &count);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(bad.size(), 2);
    EXPECT_EQ(bad[0].number, 2);
    EXPECT_TRUE(bad[0].why.contains(QStringLiteral("file:///etc/passwd")))
        << bad[0].why.toStdString();
    EXPECT_EQ(bad[1].number, 4);
    EXPECT_TRUE(bad[1].why.contains(QStringLiteral("javascript:void(0)")));
    // A limit of 5 returns all three bad lines of three; CRLF line ends and empty lines give none.
    EXPECT_EQ(BatchLinks::LinesNotLinks(QStringLiteral("a b\nc d\ne f"), 5).size(), 3);
    EXPECT_TRUE(
        BatchLinks::LinesNotLinks(QStringLiteral("http://a/1\r\n\r\nhttp://a/2\r\n"), 5).isEmpty());
}

// The other name of a file downloaded again beside the first.
TEST(DoorRules, AFileAgainTakesANumberBeforeItsSuffix)
{
    const struct
    {
        const char *name;
        int n;
        const char *other;
    } cases[] = {
        {"f008.bin", 1, "f008 (1).bin"},
        {"debian-12.8.0-amd64-netinst.iso", 2, "debian-12.8.0-amd64-netinst (2).iso"},
        {"src.tar.gz", 1, "src (1).tar.gz"},
        {"README", 3, "README (3)"},
        {"照片合集.zip", 1, "照片合集 (1).zip"},
        {"a.verylongsuffixbeyondsixteen", 1, "a.verylongsuffixbeyondsixteen (1)"},
    };
    for (const auto &c : cases) {
        // The number goes before the suffix, with .tar.gz kept as one suffix; with no dot, or a
        // suffix as long as the last row's, it goes at the end. Each result must itself pass
        // IsPlainFileName.
        const QString other = NumberedFileName(QString::fromUtf8(c.name), c.n);
        EXPECT_EQ(other, QString::fromUtf8(c.other)) << c.name;
        EXPECT_TRUE(IsPlainFileName(other)) << c.name;
    }
}

// Each of the door's rules, once, on a request of one item.
TEST(DoorRules, EachRuleOfTheDoorRefusesWhatItGuards)
{
    // A Downloads folder holding a one-byte big.iso, and a torrent file outside it in the root.
    QTemporaryDir root;
    const QString downloads = root.path() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString torrent = root.path() + QStringLiteral("/a.torrent");
    const QString partial = downloads + QStringLiteral("/big.iso");
    for (const QString &path : {torrent, partial}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    using Item = AddRequest::Item;
    // make changes the default request and item; refusal is a fragment the reason must hold,
    // nullptr when admitted; check looks at the admitted item.
    struct Row
    {
        const char *name;
        std::function<void(AddRequest &, Item &)> make;
        const char *refusal; // a part of the reason, nullptr when admitted
        std::function<void(const AdmittedItem &)> check = nullptr;
    };
    // Turns the item's options into an object on first use, then adds one string option to it.
    static const auto option = [](Item &item, const char *name, const QString &value) {
        if (!item.options.isObject())
            item.options.setObject();
        item.options.addString(QString::fromUtf8(name), value);
    };
    const Row rows[] = {
        {"a plain link", [](AddRequest &, Item &) {}, nullptr},
        {"a command as a link",
         [](AddRequest &, Item &item) { item.source += QStringLiteral("' -H 'Cookie: a=1'"); },
         "不是可以下载的链接"},
        {"a mirror with a space",
         [](AddRequest &, Item &item) { item.mirrors = {QStringLiteral("http://m/a b")}; },
         "镜像"},
        {"a file an engine named",
         [&](AddRequest &, Item &item) { item = {AddRequest::Kind::Torrent, torrent}; },
         "不上传"},
        {"a file the user named",
         [&](AddRequest &, Item &item) {
             // The same torrent path is refused when the engine named it and admitted when the
             // user did.
             item = {AddRequest::Kind::Torrent, torrent};
             item.from = Item::From::User;
         },
         nullptr},
        {"a folder outside",
         [&](AddRequest &, Item &item) { option(item, "dir", root.path() + QStringLiteral("/autostart")); },
         "不在下载文件夹中"},
        {"a folder climbing out",
         [&](AddRequest &, Item &item) { option(item, "dir", downloads + QStringLiteral("/../x")); },
         "不在下载文件夹中"},
        {"a folder inside",
         [&](AddRequest &, Item &item) { option(item, "dir", downloads + QStringLiteral("/iso")); },
         nullptr,
         [&](const AdmittedItem &a) { EXPECT_EQ(a.folder, downloads + QStringLiteral("/iso")); }},
        {"a folder outside the user agreed to",
         [&](AddRequest &request, Item &item) {
             // The folder is outside Downloads but is among the folders the user confirmed, there
             // given with a trailing slash.
             option(item, "dir", root.path() + QStringLiteral("/elsewhere"));
             request.confirmedFolders = {root.path() + QStringLiteral("/elsewhere/")};
         },
         nullptr},
        {"the download's own folder",
         [&](AddRequest &request, Item &item) {
             // A folder outside Downloads is taken when the request says it is the download's own.
             option(item, "dir", QStringLiteral("/srv/old"));
             request.folderFrom = AddRequest::FolderFrom::Own;
         },
         nullptr},
        {"a name climbing out",
         [](AddRequest &, Item &item) { option(item, "out", QStringLiteral("../../.bashrc")); },
         "out"},
        {"a name with a direction mark",
         [](AddRequest &, Item &item) { option(item, "out", QStringLiteral("a\u202Etxt.exe")); },
         "out"},
        {"an option that runs a program",
         [](AddRequest &, Item &item) { option(item, "on-download-complete", QStringLiteral("/bin/sh")); },
         "on-download-complete"},
        {"a value of the wrong kind",
         [](AddRequest &, Item &item) { option(item, "split", QStringLiteral("65")); }, "split"},
        {"continue over a file that is not its own",
         [&](AddRequest &, Item &item) {
             // big.iso is already in Downloads but not claimed as this item's, so continue is
             // expected to be dropped rather than the item refused.
             option(item, "continue", QStringLiteral("true"));
             option(item, "out", QStringLiteral("big.iso"));
         },
         nullptr,
         [](const AdmittedItem &a) { EXPECT_FALSE(a.options.find(QStringLiteral("continue"))); }},
        {"continue onto its own partial file",
         [&](AddRequest &, Item &item) {
             option(item, "continue", QStringLiteral("true"));
             option(item, "out", QStringLiteral("other.iso"));
             // With ownPartialFile set, continue stays, and out and dir are expected to become
             // that file's name and folder instead of the other.iso asked for.
             item.ownPartialFile = partial;
         },
         nullptr,
         [&](const AdmittedItem &a) {
             EXPECT_EQ(a.options.valueText(QStringLiteral("continue")), QStringLiteral("true"));
             EXPECT_EQ(a.options.valueText(QStringLiteral("out")), QStringLiteral("big.iso"));
             EXPECT_EQ(a.options.valueText(QStringLiteral("dir")), downloads);
         }},
        {"continue onto a partial file that is gone",
         [&](AddRequest &, Item &item) {
             option(item, "continue", QStringLiteral("true"));
             // A partial file that no longer exists drops continue.
             item.ownPartialFile = downloads + QStringLiteral("/gone.iso");
         },
         nullptr,
         [](const AdmittedItem &a) { EXPECT_FALSE(a.options.find(QStringLiteral("continue"))); }},
        {"a gid of its own", [](AddRequest &, Item &item) { item.gid = QStringLiteral("00000000000000a1"); },
         nullptr,
         [](const AdmittedItem &a) {
             // A well-formed gid of the item is passed on as the gid option; the malformed one in
             // the next row is refused.
             EXPECT_EQ(a.options.valueText(QStringLiteral("gid")), QStringLiteral("00000000000000a1"));
         }},
        {"a gid that is none", [](AddRequest &, Item &item) { item.gid = QStringLiteral("1; x"); },
         "编号"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh request into Downloads with one link item for big.iso, on
        // this machine, with the torrent folder under the root.
        AddRequest request;
        request.folder = downloads;
        Item item{AddRequest::Kind::Link, QStringLiteral("http://h.example/big.iso")};
        row.make(request, item);
        request.items = {item};
        DoorContext context;
        context.folder = request.folder;
        context.onThisMachine = true;
        context.torrentFolder = root.path() + QStringLiteral("/Torrent");
        AdmittedItem admitted;
        // AdmitItem checks item 0 against the request's options and the context, returning an
        // empty reason and filling admitted when it passes; a refusal skips the row's check.
        const QString why = AdmitItem(request, 0, RequestOptions(request, context), context, admitted);
        if (row.refusal) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(row.refusal))) << why.toStdString();
            continue;
        }
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        if (row.check)
            row.check(admitted);
    }
}

} // namespace
