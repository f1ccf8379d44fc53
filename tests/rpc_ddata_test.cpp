/*
 * Tests how TDData turns one download's JSON status object into its TDDataList record. Numeric
 * strings become integers, and the path, title, link and torrent flag are derived from dir, files
 * and bittorrent. parsed builds the JsonNode that each case feeds to the constructor or to Parse.
 */
#include "rpc/DData.h"

#include "sys/Json.h"

#include <gtest/gtest.h>

namespace {

// A parse failure is non-fatal and names the input; the node is returned anyway, so the test still
// shows what the record made of it.
JsonNode parsed(const char *json)
{
    JsonNode node;
    EXPECT_TRUE(node.parse(QString::fromUtf8(json))) << json;
    return node;
}

TEST(DownloadRecord, NumbersAndTextsComeFromTheMembersOfTheSameName)
{
    // Numbers arrive as JSON strings. The two lengths exceed 32 bits, for example 10737418240 is
    // 10 GiB, so the record must keep them as 64-bit values.
    const TDData data(parsed(R"({
        "bitfield":"ff80","completedLength":"5368709120","connections":"3","dir":"/down",
        "downloadSpeed":"1048576","gid":"2089b05ecca3d829","numPieces":"5120","pieceLength":"1048576",
        "status":"active","totalLength":"10737418240","uploadLength":"7","uploadSpeed":"9",
        "followedBy":["aaaaaaaaaaaaaaaa"],"following":"bbbbbbbbbbbbbbbb",
        "files":[{"path":"/down/a.iso","uris":[]}]})"));
    const TDDataList &r = data.List;
    EXPECT_EQ(r.completedLength, 5368709120LL);
    EXPECT_EQ(r.totalLength, 10737418240LL);
    EXPECT_EQ(r.bitfield, QStringLiteral("ff80"));
    EXPECT_EQ(r.connections, 3);
    EXPECT_EQ(r.downloadSpeed, 1048576);
    EXPECT_EQ(r.gid, QStringLiteral("2089b05ecca3d829"));
    EXPECT_EQ(r.numPieces, 5120);
    EXPECT_EQ(r.pieceLength, 1048576);
    EXPECT_EQ(r.status, QStringLiteral("active"));
    EXPECT_EQ(r.uploadLength, 7);
    EXPECT_EQ(r.uploadSpeed, 9);
    EXPECT_FALSE(r.followedBy.isEmpty());
    EXPECT_EQ(r.following, QStringLiteral("bbbbbbbbbbbbbbbb"));
    // selected is not in the status and stays false; with no bittorrent member the record is not a
    // torrent.
    EXPECT_FALSE(r.selected);
    EXPECT_FALSE(r.isbittorrent);
}

// One status object with its expected torrent flag, path, title and link; an empty QString means
// the field must stay empty.
struct DerivedCase
{
    const char *what;
    const char *status;
    bool torrent;
    QString path, title, uri;
};

TEST(DownloadRecord, DerivedPathTitleAndLink)
{
    // For a plain link, path is the first file's path, title its last segment and link the first
    // uri. For a torrent, path is dir plus the info name, so /T and Show give /T/Show, and link is
    // path, slash, gid and .torrent. A magnet without info gives /T/ and so /T//g3.torrent.
    const DerivedCase cases[] = {
        {"plain link", R"({"gid":"g1","dir":"/down","files":[{"path":"/down/a.iso",
            "uris":[{"status":"used","uri":"http://h/a.iso"},{"status":"waiting","uri":"http://m/a.iso"}]}]})",
         false, QStringLiteral("/down/a.iso"), QStringLiteral("a.iso"),
         QStringLiteral("http://h/a.iso")},
        {"torrent", R"({"gid":"g2","dir":"/T","bittorrent":{"info":{"name":"Show"}},
            "files":[{"path":"/T/Show/e1.mkv","uris":[]}]})",
         true, QStringLiteral("/T/Show"), QStringLiteral("Show"),
         QStringLiteral("/T/Show/g2.torrent")},
        {"magnet before its metadata", R"({"gid":"g3","dir":"/T","bittorrent":{},
            "files":[{"path":"[METADATA]abc","uris":[]}]})",
         true, QStringLiteral("/T/"), QStringLiteral("[METADATA]abc"),
         QStringLiteral("/T//g3.torrent")},
        {"empty first path",
         R"({"gid":"g4","dir":"/d","files":[{"path":"","uris":[{"uri":"http://h/x"}]}]})", false,
         QString(), QString(), QStringLiteral("http://h/x")},
        {"no files member", R"({"gid":"g5","dir":"/d","status":"waiting"})", false, QString(),
         QString(), QString()},
        {"empty files array", R"({"gid":"g6","dir":"/d","files":[]})", false, QString(), QString(),
         QString()},
        {"non-ASCII name",
         R"({"gid":"g7","dir":"/下载","files":[{"path":"/下载/文件 1.zip","uris":[]}]})", false,
         QStringLiteral("/下载/文件 1.zip"), QStringLiteral("文件 1.zip"), QString()},
    };
    for (const DerivedCase &c : cases) {
        SCOPED_TRACE(c.what);
        const TDData data(parsed(c.status));
        EXPECT_EQ(data.List.isbittorrent, c.torrent);
        EXPECT_EQ(data.List.path, c.path);
        EXPECT_EQ(data.List.title, c.title);
        EXPECT_EQ(data.List.uri, c.uri);
    }
}

TEST(DownloadRecord, ParseReplacesEverythingOfTheLastObject)
{
    TDData data(parsed(
        R"({"gid":"g1","status":"active","totalLength":"9","bittorrent":{"info":{"name":"x"}}})"));
    // Parse must reset the record first: fields missing from the new object go back to empty, zero
    // and false instead of keeping g1's values.
    data.Parse(parsed(R"({"gid":"g2"})"));
    EXPECT_EQ(data.List.gid, QStringLiteral("g2"));
    EXPECT_TRUE(data.List.status.isEmpty());
    EXPECT_EQ(data.List.totalLength, 0);
    EXPECT_FALSE(data.List.isbittorrent);
    EXPECT_TRUE(data.List.title.isEmpty());
}

} // namespace
