#include "service/wayin/Categories.h"
#include "service/wayin/CategoryIndex.h"

#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "sys_printers.h"

#include <gtest/gtest.h>

namespace {

struct DecideCase
{
    const char *link;
    const char *givenName; // the browser's name, when there is one
    const char *folder;    // relative to the download folder
};

// The built-in rules, by the browser's name before the link's path.
const DecideCase DecideCases[] = {
    {"http://h/movie.MKV", "", "/dl/视频"},
    {"http://h/a/song.flac?sig=1#x", "", "/dl/音乐"},
    {"http://h/photo.jpeg", "", "/dl/图片"},
    {"https://h/报告%20final.pdf", "", "/dl/文档"},
    {"http://h/src.tar.gz", "", "/dl/压缩包"},
    {"http://h/tool.AppImage", "", "/dl/程序"},
    {"http://h/debian.torrent", "", "/dl/种子"},
    {"http://h/download.php?id=3", "report.docx", "/dl/文档"},
    {"http://h/video.mp4", "notes.txt", "/dl/文档"},
    {"http://h/download.php?id=3", "", "/dl"},
    {"http://h/readme", "", "/dl"},
    {"http://h/.mp4", "", "/dl"},
    {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Show.S01.mkv", "",
     "/dl/视频"},
    {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "", "/dl/种子"},
};

TEST(Categories, DecidesByTheNameThenTheLink)
{
    const Categories::Rules rules = Categories::Defaults();
    for (const DecideCase &c : DecideCases) {
        SCOPED_TRACE(c.link);
        const auto decision = Categories::Decide(
            rules, Categories::OfLink(QString::fromUtf8(c.link), QString::fromUtf8(c.givenName)),
            QStringLiteral("/dl"));
        EXPECT_EQ(decision.folder, QString::fromUtf8(c.folder));
    }
}

TEST(Categories, ATorrentGoesByItsLargestFile)
{
    Sandbox sandbox;
    const QString path =
        WriteFile(sandbox.root() + QStringLiteral("/t.torrent"),
                  MakeMultiFileTorrent(QStringLiteral("Show"),
                                       {{QStringLiteral("cover.jpg"), QByteArray(100, 'c')},
                                        {QStringLiteral("Show.mkv"), QByteArray(5000, 'v')}},
                                       QStringLiteral("http://127.0.0.1/")));
    const auto decision = Categories::Decide(Categories::Defaults(), Categories::OfTorrent(path),
                                             QStringLiteral("/dl"));
    EXPECT_EQ(decision.category, QStringLiteral("视频"));
}

TEST(Categories, HostsOrderFoldersAndDefaultOptions)
{
    Categories::Rules rules = Categories::Defaults();
    // Above the built-in ones: videos from one host go to a folder of their own.
    rules.insert(rules.begin(), CategoryRule{QStringLiteral("课程"),
                                             {QStringLiteral("mp4")},
                                             {QStringLiteral("school.example")},
                                             QStringLiteral("/media/课程"),
                                             QStringLiteral("4"),
                                             QStringLiteral("1M")});
    const auto fromSchool = Categories::Decide(
        rules, Categories::OfLink(QStringLiteral("https://cdn.school.example/l1.mp4")),
        QStringLiteral("/dl"));
    EXPECT_EQ(fromSchool.folder, QStringLiteral("/media/课程"));
    EXPECT_EQ(fromSchool.options.valueText(QStringLiteral("split")), QStringLiteral("4"));
    EXPECT_EQ(fromSchool.options.valueText(QStringLiteral("max-connection-per-server")),
              QStringLiteral("4"));
    EXPECT_EQ(fromSchool.options.valueText(QStringLiteral("max-download-limit")),
              QStringLiteral("1M"));
    // A host that only ends alike is another host; a document from the school is a document.
    for (const char *link :
         {"https://notschool.example/l1.mp4", "https://school.example.org/a.mp4"})
        EXPECT_EQ(Categories::Decide(rules, Categories::OfLink(QString::fromUtf8(link)),
                                     QStringLiteral("/dl"))
                      .folder,
                  QStringLiteral("/dl/视频"));
    EXPECT_EQ(Categories::Decide(rules,
                                 Categories::OfLink(QStringLiteral("https://school.example/a.pdf")),
                                 QStringLiteral("/dl"))
                  .folder,
              QStringLiteral("/dl/文档"));
    // A relative folder is inside the download folder; no rule at all leaves it as it is.
    rules[0].folder = QStringLiteral("学习/录像");
    EXPECT_EQ(Categories::FolderOf(rules[0], QStringLiteral("/dl")),
              QStringLiteral("/dl/学习/录像"));
    EXPECT_EQ(Categories::Decide({}, Categories::OfLink(QStringLiteral("http://h/a.mp4")),
                                 QStringLiteral("/dl"))
                  .folder,
              QStringLiteral("/dl"));
}

TEST(Categories, SavedRulesReadBackAndDamagedOnesAreRefused)
{
    Categories::Rules rules = Categories::Defaults();
    rules[0].hosts = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    rules[0].connections = QStringLiteral("8");
    Categories::Rules read;
    ASSERT_TRUE(Categories::FromJson(Categories::ToJson(rules).toJson(), read));
    ASSERT_EQ(read.size(), rules.size());
    EXPECT_EQ(read[0].hosts, rules[0].hosts);
    EXPECT_EQ(read[0].extensions, rules[0].extensions);
    EXPECT_EQ(read[7].folder, QStringLiteral("."));
    const char *damaged[] = {
        "{}",
        "[1]",
        "not json",
        R"([{"name":"","extensions":"mp4"}])",
        R"([{"name":"../x","extensions":"mp4"}])",
        R"([{"name":"v","extensions":"mp4","connections":"99"}])",
        R"([{"name":"v","extensions":"mp4","speedLimit":"fast"}])",
    };
    for (const char *text : damaged) {
        SCOPED_TRACE(text);
        Categories::Rules kept = rules;
        EXPECT_FALSE(Categories::FromJson(QString::fromUtf8(text), kept));
        EXPECT_EQ(kept.size(), rules.size());
    }
}

// The list's category of a download: the rule whose own folder it is in,
// else the rule its name matches (added while sorting was off, or into the
// download folder itself).
TEST(CategoryIndex, TheFolderARuleChoseThenTheName)
{
    struct Case
    {
        const char *folder;
        const char *name;
        const char *category; // "" for none
    };
    const Case cases[] = {
        {"/dl/文档", "download.php", "文档"}, // the browser's name chose the folder
        {"/dl/视频/", "x", "视频"},
        {"/dl/./音乐", "notes.txt", "音乐"},
        {"/dl", "movie.mkv", "视频"},       // added unsorted
        {"/dl", "readme", "其他"},
        {"/elsewhere", "song.mp3", "音乐"}, // a folder the user chose
        {"/old/视频", "setup.exe", "程序"}, // the download folder moved since
        {"", "[METADATA]abc", "其他"},
    };
    CategoryIndex index;
    index.use(Categories::Defaults(), QStringLiteral("/dl/"));
    ASSERT_TRUE(index.on());
    ASSERT_EQ(index.names().size(), 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder + std::string(" ") + c.name);
        const int at = index.of(QString::fromUtf8(c.name), QString::fromUtf8(c.folder),
                                QString::fromUtf8(c.name));
        EXPECT_EQ(at < 0 ? QString() : index.names().value(at), QString::fromUtf8(c.category));
    }

    // A name learnt later is looked at again; the same one is not.
    const QString gid = QStringLiteral("1");
    EXPECT_EQ(index.names().value(index.of(gid, QStringLiteral("/dl"), QStringLiteral("get"))),
              QStringLiteral("其他"));
    EXPECT_EQ(index.names().value(index.of(gid, QStringLiteral("/dl"), QStringLiteral("a.pdf"))),
              QStringLiteral("文档"));

    // Without a catch-all a download may have none; rules past the counted
    // ones count with none; off, nothing has one.
    Categories::Rules many;
    for (int i = 0; i < CategoryIndex::Most + 2; ++i)
        many.push_back({QStringLiteral("c%1").arg(i), {QStringLiteral("e%1").arg(i)}, {}, {}, {}, {}});
    index.use(many, QStringLiteral("/dl"));
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl"), QStringLiteral("a.e3")), 3);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl"), QStringLiteral("a.pdf")), -1);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl"), QStringLiteral("a.e63")), 63);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl"), QStringLiteral("a.e64")), -1);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl"), QStringLiteral("a.e65")), -1);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl/c63"), QStringLiteral("a.pdf")), 63);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl/c64"), QStringLiteral("a.pdf")), -1);
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl/c65"), QStringLiteral("a.pdf")), -1);
    index.use({}, QStringLiteral("/dl"));
    EXPECT_FALSE(index.on());
    EXPECT_EQ(index.of(gid, QStringLiteral("/dl/文档"), QStringLiteral("a.pdf")), -1);
}

} // namespace
