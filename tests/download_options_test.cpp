#include "service/wayin/DownloadOptions.h"

#include "sys_printers.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct BadCase
{
    const char *what;
    std::function<void(DownloadOptions &)> set;
    int links;
    bool peerToPeer;
    const char *field;   // named in the message
    const char *because; // and why
};

const std::vector<BadCase> &badCases()
{
    static const std::vector<BadCase> cases{
        {"name for two links", [](auto &o) { o.out = "a.bin"; }, 2, false, "文件名", "单个链接"},
        {"name with a folder", [](auto &o) { o.out = "../a.bin"; }, 1, false, "文件名", "路径"},
        {"name with a backslash", [](auto &o) { o.out = "a\\b"; }, 1, false, "文件名", "路径"},
        {"hidden name", [](auto &o) { o.out = ".bashrc"; }, 1, false, "文件名", "开头"},
        {"split zero", [](auto &o) { o.split = "0"; }, 1, false, "分段数", "1 到 64"},
        {"split 65", [](auto &o) { o.split = "65"; }, 1, false, "分段数", "1 到 64"},
        {"connections 17", [](auto &o) { o.connections = "17"; }, 1, false, "每服务器连接数",
         "1 到 16"},
        {"connections decimal", [](auto &o) { o.connections = "2.5"; }, 1, false, "每服务器连接数",
         "整数"},
        {"newline in agent", [](auto &o) { o.userAgent = "a\nb"; }, 1, false, "User-Agent",
         "控制字符"},
        {"tab in password",
         [](auto &o) {
             o.user = "u";
             o.password = "p\tq";
         },
         1, false, "密码", "控制字符"},
        {"DEL in cookie", [](auto &o) { o.cookie = QStringLiteral("a=1\x7f"); }, 1, false, "Cookie",
         "控制字符"},
        {"CR in header", [](auto &o) { o.headers = {"X-A: 1\r\nX-B: 2"}; }, 1, false, "附加请求头",
         "控制字符"},
        {"line separator in name", [](auto &o) { o.out = QString::fromUtf16(u"a\u2028b"); }, 1,
         false, "文件名", "控制字符"},
        // Typed, or filled in from a pasted "curl -o": one name rule for every way in.
        {"direction override in name",
         [](auto &o) { o.out = QString::fromUtf16(u"invoice\u202Efdp.exe"); }, 1, false, "文件名",
         "方向控制符"},
        {"zero-width space in name", [](auto &o) { o.out = QString::fromUtf16(u"a\u200Bb.txt"); },
         1, false, "文件名", "零宽字符"},
        {"C1 control in mirror",
         [](auto &o) { o.mirrors = {QString::fromUtf16(u"http://m/\u0085")}; }, 1, false,
         "镜像链接", "控制字符"},
        {"header without colon", [](auto &o) { o.headers = {"X-A 1"}; }, 1, false, "附加请求头",
         "名称: 值"},
        {"header with a space in its name", [](auto &o) { o.headers = {"X A: 1"}; }, 1, false,
         "附加请求头", "名称: 值"},
        {"cookie without =", [](auto &o) { o.cookie = "a=1; junk"; }, 1, false, "Cookie",
         "名称=值"},
        {"referer not http", [](auto &o) { o.referer = "file:///etc/passwd"; }, 1, false, "Referer",
         "http://"},
        {"password alone", [](auto &o) { o.password = "pw"; }, 1, false, "用户名", "密码"},
        {"user with colon", [](auto &o) { o.user = "a:b"; }, 1, false, "用户名", ":"},
        {"proxy port 0", [](auto &o) { o.proxy = "127.0.0.1:0"; }, 1, false, "代理服务器",
         "超出范围"},
        {"proxy port 65536", [](auto &o) { o.proxy = "http://p:65536"; }, 1, false, "代理服务器",
         "超出范围"},
        {"proxy port huge", [](auto &o) { o.proxy = "p:99999999999"; }, 1, false, "代理服务器",
         "超出范围"},
        {"proxy socks", [](auto &o) { o.proxy = "socks5://p:1080"; }, 1, false, "代理服务器",
         "主机:端口"},
        {"proxy with a path", [](auto &o) { o.proxy = "http://p:8080/x"; }, 1, false, "代理服务器",
         "主机:端口"},
        {"checksum short", [](auto &o) { o.checksum = "sha-256=abc"; }, 1, false, "校验值",
         "64 位"},
        {"checksum md5 long", [](auto &o) { o.checksum = "md5=" + QString(33, 'a'); }, 1, false,
         "校验值", "32 位"},
        {"checksum not hex", [](auto &o) { o.checksum = "sha-1=" + QString(40, 'g'); }, 1, false,
         "校验值", "十六进制"},
        {"checksum unknown type", [](auto &o) { o.checksum = "crc32=12345678"; }, 1, false,
         "校验值", "类型"},
        {"checksum no type", [](auto &o) { o.checksum = QString(64, 'a'); }, 1, false, "校验值",
         "类型"},
        {"mirrors for two links", [](auto &o) { o.mirrors = {"http://m/a"}; }, 2, false, "镜像链接",
         "单个"},
        {"mirrors for a torrent", [](auto &o) { o.mirrors = {"http://m/a"}; }, 1, true, "镜像链接",
         "单个"},
        {"mirror not a link", [](auto &o) { o.mirrors = {"file:///etc/passwd"}; }, 1, false,
         "镜像链接", "不是"},
        {"mirror a magnet", [](auto &o) { o.mirrors = {"magnet:?xt=urn:btih:1"}; }, 1, false,
         "镜像链接", "不是"},
        {"limit with a unit of its own", [](auto &o) { o.speedLimit = "5KB/s"; }, 1, false, "限速",
         "500K"},
        {"limit negative", [](auto &o) { o.speedLimit = "-1"; }, 1, false, "限速", "整数"},
        {"ratio for a link", [](auto &o) { o.seedRatio = "1.0"; }, 1, false, "做种分享率", "种子"},
        {"seed time for a link", [](auto &o) { o.seedTime = "10"; }, 1, false, "做种时间", "种子"},
        {"ratio negative", [](auto &o) { o.seedRatio = "-1"; }, 1, true, "做种分享率", "0 到 1000"},
        {"seed time words", [](auto &o) { o.seedTime = "ten"; }, 1, true, "做种时间", "分钟"},
    };
    return cases;
}

TEST(DownloadOptions, NamesTheFieldThatIsWrong)
{
    for (const BadCase &c : badCases()) {
        SCOPED_TRACE(c.what);
        DownloadOptions options;
        c.set(options);
        const DownloadOptions::Checked checked = options.check(c.links, c.peerToPeer);
        EXPECT_FALSE(checked.ok);
        EXPECT_TRUE(checked.error.contains(QString::fromUtf8(c.field)))
            << checked.error.toStdString();
        EXPECT_TRUE(checked.error.contains(QString::fromUtf8(c.because)))
            << checked.error.toStdString();
        EXPECT_EQ(checked.engine.count(), 0);
    }
}

TEST(DownloadOptions, TurnsEveryFieldIntoItsEngineOption)
{
    DownloadOptions o;
    o.out = "报告 final.pdf";
    o.split = "8";
    o.connections = "16";
    o.userAgent = "Agent/1.0";
    o.referer = "https://r.example/page?x=1";
    o.cookie = "a=1; b=2";
    o.headers = {"X-Token:  abc ", ""};
    o.user = "ann";
    o.password = "pw";
    o.proxy = "http://127.0.0.1:3128";
    o.checksum = "sha-256=" + QString(64, 'a');
    o.speedLimit = "500K";
    o.startPaused = true;
    o.seedRatio = "1.5";
    o.seedTime = "30";
    const DownloadOptions::Checked checked = o.check(1, true);
    ASSERT_TRUE(checked.ok) << checked.error.toStdString();
    EXPECT_TRUE(checked.carriesSecrets);
    const JsonNode &e = checked.engine;
    EXPECT_EQ(e.valueText("out"), o.out);
    EXPECT_EQ(e.valueText("split"), "8");
    EXPECT_EQ(e.valueText("max-connection-per-server"), "16");
    EXPECT_EQ(e.valueText("user-agent"), "Agent/1.0");
    EXPECT_EQ(e.valueText("referer"), o.referer);
    ASSERT_NE(e.find("header"), nullptr);
    EXPECT_EQ(e.find("header")->count(), 2);
    EXPECT_EQ(e.find("header")->at(0).text(), "X-Token: abc");
    EXPECT_EQ(e.find("header")->at(1).text(), "Cookie: a=1; b=2");
    EXPECT_EQ(e.valueText("http-user"), "ann");
    EXPECT_EQ(e.valueText("ftp-passwd"), "pw");
    EXPECT_EQ(e.valueText("all-proxy"), o.proxy);
    EXPECT_EQ(e.valueText("checksum"), o.checksum);
    EXPECT_EQ(e.valueText("max-download-limit"), "500K");
    EXPECT_EQ(e.valueText("pause"), "true");
    EXPECT_EQ(e.valueText("seed-ratio"), "1.5");
    EXPECT_EQ(e.valueText("seed-time"), "30");
}

TEST(DownloadOptions, EmptyFieldsSendNothingAndTheEdgesOfRangesPass)
{
    EXPECT_EQ(DownloadOptions().check(3, false).engine.count(), 0);
    EXPECT_TRUE(DownloadOptions().empty());
    DownloadOptions o;
    o.split = "64";
    o.connections = "1";
    o.proxy = "p:65535";
    o.checksum = "md5=" + QString(32, 'F');
    o.speedLimit = "0";
    o.referer = "*";
    EXPECT_TRUE(o.check(1, false).ok);
    EXPECT_FALSE(o.check(1, false).carriesSecrets);
    DownloadOptions authorization;
    authorization.headers = {"authorization: Basic eDp5"};
    EXPECT_TRUE(authorization.check(1, false).carriesSecrets);
}

} // namespace
