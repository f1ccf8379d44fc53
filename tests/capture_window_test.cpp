// Downloads from the browser reaching the window and the engine: through the
// host program, dragged onto the window, or copied to the clipboard.
#include "store/BrowserHosts.h"
#include "store/SettingsStore.h"
#include "capture/NativeHost.h"
#include "support/Chromium.h"
#include "support/HttpServer.h"
#include "support/LiveWindow.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "ui/ClipboardWatch.h"
#include "ui/window/aindex.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Checks that download links from a browser reach the window's engine through the native host
// program, a drag onto the window and the clipboard watch. Most tests run a live window in this
// process (CaptureWindow) with its own HTTP server and download folder, and look at history
// entries, saved files and the server's request log. askHost runs the host binary with one framed
// message and parses the reply that follows its four-byte length header, keeping events flowing so
// the window can answer. HostWithoutWindow has no window, so the host starts the program itself,
// and TearDown stops it by its recorded id. BrowserToWindow drives chromium with the extension and
// points its host manifest at the same host binary.
QString hostPath()
{
    return qEnvironmentVariable("VELMO2_BINARY_DIR") + QStringLiteral("/velmo2-capture-host");
}

// One message through the host program, as a browser sends it; the reply
// (null when none came). Events are processed meanwhile, so a window in this
// process answers the host.
JsonNode askHost(const JsonNode &message, int timeoutMs = 30000)
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The host is a Qt program too; the offscreen platform lets it start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(hostPath(), QStringList());
    EXPECT_TRUE(host.waitForStarted(5000));
    host.write(NativeFrame(message.toUtf8(JsonNode::Layout::Compact)));
    // Closing stdin after the single frame gives the host end of input, so it does not wait for a
    // second message.
    host.closeWriteChannel();
    // Waiting for exit rather than for output means the whole reply is buffered before it is read;
    // on timeout the expectation fails and the host is killed below.
    EXPECT_TRUE(WaitFor([&] { return host.state() == QProcess::NotRunning; }, timeoutMs));
    if (host.state() != QProcess::NotRunning) {
        host.kill();
        host.waitForFinished(5000);
    }
    const QByteArray output = host.readAllStandardOutput();
    JsonNode reply;
    // Output of four bytes or less, a bare length header or nothing, leaves reply null, which
    // every caller checks with isObject.
    if (output.size() > 4)
        reply.parseBytes(output.mid(4));
    return reply;
}

// Builds the smallest browser message, type "download" plus the url; each test adds filename,
// referrer, cookies or userAgent as it needs.
JsonNode downloadMessage(const QString &url)
{
    JsonNode message;
    message.setObject();
    message.addString(QStringLiteral("type"), QStringLiteral("download"));
    message.addString(QStringLiteral("url"), url);
    return message;
}

// Adds nothing to LiveWindow; it only names this group of tests.
class CaptureWindow : public LiveWindow
{
};

} // namespace

TEST_F(CaptureWindow, ADownloadFromTheBrowserReachesTheEngineWithItsRefererNameAndCookie)
{
    // The size is compared with the saved file later to tell when the download has finished.
    const QByteArray content(200000, 'r');
    WriteFile(files.path() + QStringLiteral("/dl/file.bin"), content);
    // Points the "Dir" setting at the fixture's folder, where the saved file is then looked for.
    GetOrSet(QStringLiteral("Dir"), folder);
    const QString link = server->url(QStringLiteral("dl/file.bin"));
    JsonNode message = downloadMessage(link);
    message.addString(QStringLiteral("filename"), QStringLiteral("/home/someone/下载/报告 1.pdf"));
    message.addString(QStringLiteral("referrer"), QStringLiteral("http://page.example/list?id=3"));
    message.addString(QStringLiteral("cookies"), QStringLiteral("session=abc123; theme=dark"));
    message.addString(QStringLiteral("userAgent"), QStringLiteral("Velmo2Test/1.0"));

    const JsonNode reply = askHost(message);
    ASSERT_TRUE(reply.isObject()) << "no reply";
    EXPECT_TRUE(reply.find(QStringLiteral("ok"))->toBool()) << reply.toJson().toStdString();

    ASSERT_TRUE(WaitFor([&] { return historyCount() == 1; }, 20000));
    EXPECT_EQ(historyUrl(0), link);
    const QString target = folder + QStringLiteral("/报告 1.pdf");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(target).size() == content.size(); }, 20000))
        << target.toStdString();
    EXPECT_EQ(ReadFile(target), content);

    // seen keeps the loop from passing when no request for the file reached the server at all.
    bool seen = false;
    for (const HttpServer::Request &request : server->requests()) {
        if (!request.target.endsWith("/dl/file.bin"))
            continue;
        seen = true;
        EXPECT_EQ(request.header("Referer"), QByteArray("http://page.example/list?id=3"));
        EXPECT_EQ(request.header("Cookie"), QByteArray("session=abc123; theme=dark"));
        EXPECT_EQ(request.header("User-Agent"), QByteArray("Velmo2Test/1.0"));
    }
    EXPECT_TRUE(seen);
    // Confirmed without a box to close; the cookie is written nowhere of ours.
    // (The worker may still be writing the history as the file completes.)
    EXPECT_FALSE(WaitFor([&] { return messages.contains(QStringLiteral("成功添加")); }, 2000))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(ReadFile(SettingsFilePath()).contains("abc123"));
    // Refreshed first so the history file read next includes the finished item.
    runExec->UpdateHistoryDownList();
    EXPECT_FALSE(ReadFile(runExec->HistoryDownPath).contains("abc123"));
}

TEST_F(CaptureWindow, ABrowsersCookiesReachOnlyTheHostsTheBrowserWouldSendThemTo)
{
    const QByteArray content(50000, 'c');
    WriteFile(files.path() + QStringLiteral("/dl/r.bin"), content);
    GetOrSet(QStringLiteral("Dir"), folder);
    HttpServer elsewhere(files.path(), QStringLiteral("127.0.0.2"));
    ASSERT_NE(elsewhere.port(), 0);
    // "/same" redirects within the page's host, "/away" to the other host; with the direct link
    // these give three cases, and only the last ends on a host that should not get the cookie.
    server->setRedirect("/same", server->url(QStringLiteral("dl/r.bin")).toUtf8());
    server->setRedirect("/away", elsewhere.url(QStringLiteral("dl/r.bin")).toUtf8());
    const QString page = server->url(QStringLiteral("page?token=t1"));
    const struct
    {
        const char *path;
        bool cookieThere; // the file's host is the cookie's
    } cases[] = {{"dl/r.bin", true}, {"same", true}, {"away", false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        JsonNode message = downloadMessage(server->url(QLatin1String(c.path)));
        // r-1.bin, r-2.bin, r-3.bin: a distinct name per case, so each case's file is checked on
        // its own.
        const QString name = QStringLiteral("r-%1.bin").arg(++n);
        message.addString(QStringLiteral("filename"), name);
        message.addString(QStringLiteral("referrer"), page);
        // Today's form: host-only cookies of the link's host.
        message.addString(QStringLiteral("cookies"), QStringLiteral("session=abc123"));
        const JsonNode reply = askHost(message);
        ASSERT_TRUE(reply.isObject()) << "no reply";
        EXPECT_TRUE(reply.find(QStringLiteral("ok"))->toBool()) << reply.toJson().toStdString();
        const QString target = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(WaitFor([&] { return ReadFile(target) == content; }, 20000))
            << target.toStdString();
        // The server whose log should hold the final GET: the page's server for the first two
        // cases, elsewhere for "away".
        HttpServer &host = c.cookieThere ? *server : elsewhere;
        bool fetched = false;
        for (const HttpServer::Request &request : host.requests())
            if (request.method == "GET" && request.target.endsWith("/dl/r.bin")) {
                fetched = true;
                // The Cookie header is present exactly when the file's host is the cookie's; the
                // page's server log also keeps earlier cases' requests, all of which carried it.
                EXPECT_EQ(request.header("Cookie").isEmpty(), !c.cookieThere);
            }
        EXPECT_TRUE(fetched);
    }
    // The other host never saw the site's cookie nor the page's token.
    ASSERT_GT(elsewhere.requestCount(), 0);
    for (const HttpServer::Request &request : elsewhere.requests()) {
        EXPECT_TRUE(request.header("Cookie").isEmpty()) << request.header("Cookie").data();
        // The page's referrer carries "token=t1", which must not leak to the other host.
        EXPECT_FALSE(request.header("Referer").contains("token"));
    }
}

TEST_F(CaptureWindow, AnUnusableBrowserItemIsReportedAndNothingIsAdded)
{
    JsonNode items;
    items.setObject();
    JsonNode &item = items.add(QStringLiteral("0"));
    item.setObject();
    item.addString(QStringLiteral("url"), QStringLiteral("javascript:alert(1)"));
    item.addString(QStringLiteral("from"), QStringLiteral("browser"));
    // The result is reported at once: messages.last() is read right after the call with no wait.
    window->AddForwardedItems(items);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("ADDUri 失败:")))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(QStringLiteral("不支持的链接")))
        << messages.last().toStdString();
    EXPECT_EQ(historyCount(), 0);
}

TEST_F(CaptureWindow, LinksDraggedFromAPageAreAdded)
{
    GetOrSet(QStringLiteral("Dir"), folder);
    WriteFile(files.path() + QStringLiteral("/a.bin"), QByteArray(1000, 'a'));
    WriteFile(files.path() + QStringLiteral("/b.bin"), QByteArray(1000, 'b'));
    const QString first = server->url(QStringLiteral("a.bin"));
    const QString second = server->url(QStringLiteral("b.bin"));

    // A real drag delivers the drop only after the enter event is accepted, so acceptance is
    // checked before the drop is sent.
    auto drop = [&](QMimeData *data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    };
    QMimeData uriList;
    // The uri-list form, as a browser gives when a link itself is dragged.
    uriList.setUrls({QUrl(first)});
    drop(&uriList);
    ASSERT_TRUE(WaitFor([&] { return historyCount() == 1; }, 20000))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(historyUrl(0), first);

    QMimeData text;
    // Plain text with words around the link and a javascript: link; only the http link must be
    // taken, and the count of two below shows the other was not added.
    text.setText(QStringLiteral("下载地址: ") + second + QStringLiteral(" javascript:void(0)"));
    drop(&text);
    ASSERT_TRUE(WaitFor([&] { return historyCount() == 2; }, 20000))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(historyUrl(1), second);
    // The file is saved under its URL's name and is complete at 1000 bytes.
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(folder + QStringLiteral("/b.bin")).size() == 1000; },
                        20000));
}

TEST_F(CaptureWindow, ACopiedLinkIsOfferedOnceWhenTheClipboardIsWatched)
{
    GetOrSet(QStringLiteral("Dir"), folder);
    WriteFile(files.path() + QStringLiteral("/c.bin"), QByteArray(1000, 'c'));
    const QString link = server->url(QStringLiteral("c.bin"));
    ClipboardWatch *watch = window->clipboardWatch();
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Off by default: a copied link is left alone.
    ASSERT_FALSE(watch->isOn());
    const QString before = server->url(QStringLiteral("before.bin"));
    clipboard->setText(before);
    // Gives the watch time to react; no prompt must appear while it is off.
    IdleFor(300);
    EXPECT_EQ(watch->prompt(), nullptr);

    watch->setOn(true);
    // Turning the watch on is saved as "1" in the settings.
    EXPECT_EQ(ReadSetting(QStringLiteral("WatchClipboard")), QStringLiteral("1"));
    clipboard->setText(before + QStringLiteral(" and ") + link);
    ASSERT_TRUE(WaitFor([&] { return watch->prompt() != nullptr; }, 5000));
    // What was on the clipboard before the watch began is not offered.
    const QString offered =
        watch->prompt()->findChild<QLabel *>(QStringLiteral("clipboardLinks"))->text();
    EXPECT_TRUE(offered.contains(link));
    EXPECT_FALSE(offered.contains(before));
    // Offering adds nothing; only the download button below adds the link.
    EXPECT_EQ(historyCount(), 0);
    watch->prompt()->findChild<QPushButton *>(QStringLiteral("clipboardDownload"))->click();
    ASSERT_TRUE(WaitFor([&] { return historyCount() == 1; }, 20000))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(historyUrl(0), link);

    // Once: the same link copied again is not offered again.
    clipboard->setText(link);
    // Time for the watch to react, after which no prompt must be shown.
    IdleFor(300);
    EXPECT_EQ(watch->prompt(), nullptr);

    // "忽略" adds nothing.
    clipboard->setText(server->url(QStringLiteral("other.bin")));
    ASSERT_TRUE(WaitFor([&] { return watch->prompt() != nullptr; }, 5000));
    watch->prompt()->findChild<QPushButton *>(QStringLiteral("clipboardIgnore"))->click();
    IdleFor(300);
    // Still the one earlier entry: the ignored link added nothing.
    EXPECT_EQ(historyCount(), 1);
    watch->setOn(false);
    // Turning the watch off is saved as "0".
    EXPECT_EQ(ReadSetting(QStringLiteral("WatchClipboard")), QStringLiteral("0"));
}

namespace {

// No window in this process: the host finds none and starts the program.
class HostWithoutWindow : public ::testing::Test
{
protected:
    void SetUp() override { ClearApplicationEnd(); }
    void TearDown() override
    {
        // The program the host started, by the id it recorded.
        bool ok = false;
        // The id the started program stored in its settings; ok is false when the setting is
        // missing or not a number.
        const qint64 pid = ReadSetting(QStringLiteral("AppPID")).toLongLong(&ok);
        const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
        // Compares /proc/<pid>/exe with the program's path, so a pid now used by another process
        // is never signalled.
        auto running = [&] {
            return QFileInfo(exe).symLinkTarget() == QFileInfo(ProgramPath()).canonicalFilePath();
        };
        if (ok && pid > 0 && running()) {
            ::kill(pid_t(pid), SIGTERM);
            // Up to 20 s for the program to exit after SIGTERM.
            EXPECT_TRUE(WaitFor([&] { return !running(); }, 20000));
        }
    }
    // A member, so it lives through SetUp, the test and TearDown; its baseDir() holds the history
    // file the test reads.
    Sandbox sandbox;
};

} // namespace

TEST_F(HostWithoutWindow, TheProgramIsStartedAndTheItemAdded)
{
    QTemporaryDir www;
    HttpServer server(www.path());
    WriteFile(www.path() + QStringLiteral("/late.bin"), QByteArray(5000, 'l'));
    const QString link = server.url(QStringLiteral("late.bin"));
    JsonNode message = downloadMessage(link);
    message.addString(QStringLiteral("filename"), QStringLiteral("late copy.bin"));
    message.addString(QStringLiteral("referrer"), QStringLiteral("http://page.example/"));
    // A longer wait: with no window the reply depends on the program being started first.
    const JsonNode reply = askHost(message, 90000);
    ASSERT_TRUE(reply.isObject()) << "no reply";
    EXPECT_TRUE(reply.find(QStringLiteral("ok"))->toBool()) << reply.toJson().toStdString();
    // With no window in this process, the history is read from the file the started program
    // writes.
    const QString saved = sandbox.baseDir() + QStringLiteral("/HistoryDown.json");
    ASSERT_TRUE(WaitFor(
        [&] {
            JsonNode history;
            // Exactly one entry, and its url is the link sent.
            return history.loadFromFile(saved) && history.count() == 1 &&
                   history.at(0).valueText(QStringLiteral("url")) == link;
        },
        30000))
        << ReadFile(saved).toStdString();
    // The started program fetched the file with the referrer from the message.
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const HttpServer::Request &request : server.requests())
                if (request.target.endsWith("/late.bin") &&
                    request.header("Referer") == "http://page.example/")
                    return true;
            return false;
        },
        20000));
}

namespace {

// The window in this process and Debian's chromium with the extension, whose
// host manifest sits in the browser's temporary profile.
class BrowserToWindow : public CaptureWindow
{
protected:
    void SetUp() override
    {
        // Without chromium the test is skipped rather than failed.
        if (Chromium::executable().isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        CaptureWindow::SetUp();
        profile = sandbox.root() + QStringLiteral("/chromium-profile");
        // The manifest goes into the browser's own profile, so this chromium finds the host binary
        // under test.
        WriteFile(profile + QStringLiteral("/NativeMessagingHosts/org.velmo2.capture.json"),
                  BrowserHostManifest(hostPath(), false).toUtf8());
        browser = std::make_unique<Chromium>(profile, qEnvironmentVariable("VELMO2_SOURCE_DIR") +
                                                          QStringLiteral("/extension"));
        ASSERT_TRUE(browser->started());
        // Connects to the extension's service worker by its target type and origin; an empty id
        // means the extension never started.
        worker = browser->attach(
            QStringLiteral("service_worker"),
            QStringLiteral("chrome-extension://%1/").arg(QLatin1String(ChromiumExtensionId)));
        ASSERT_FALSE(worker.isEmpty()) << "the extension did not start\n"
                                       << browser->log().toStdString();
        // Attached, the worker may still be reading its scripts.
        ASSERT_TRUE(WaitFor(
            [&] {
                return browser->evaluate(worker, QStringLiteral("typeof sendToVelmo2")).text() ==
                       QLatin1String("function");
            },
            10000));
    }
    // The browser is stopped before the window's teardown runs.
    void TearDown() override
    {
        browser.reset();
        CaptureWindow::TearDown();
    }
    QString profile;
    std::unique_ptr<Chromium> browser;
    QString worker;
};

} // namespace

TEST_F(BrowserToWindow, TheExtensionsDownloadsReachTheEngineAndTheBrowserLetsGoOfThem)
{
    GetOrSet(QStringLiteral("Dir"), folder);
    const QByteArray content(300000, 'p');
    WriteFile(files.path() + QStringLiteral("/payload.bin"), content);
    WriteFile(files.path() + QStringLiteral("/linked.bin"), QByteArray(4000, 'k'));
    // The page clicks its own download link on load, so opening it starts a browser download of
    // payload.bin.
    WriteFile(files.path() + QStringLiteral("/page.html"),
              "<!DOCTYPE html><a id=l href='payload.bin' download>payload</a>"
              "<script>document.getElementById('l').click()</script>");

    // Velmo2 answers the extension.
    const JsonNode ping = browser->evaluate(worker, QStringLiteral("askVelmo2({type: 'ping'})"));
    EXPECT_TRUE(ping.find(QStringLiteral("ok")) && ping.find(QStringLiteral("ok"))->toBool())
        << ping.toJson().toStdString();

    // The link menu's way: the link with the page it was on.
    const QString linked = server->url(QStringLiteral("linked.bin"));
    // Calls the worker's function as the link menu would, with the link and the page it was on.
    const JsonNode sent =
        browser->evaluate(worker, QStringLiteral("sendToVelmo2('%1', '%2', '')")
                                      .arg(linked, server->url(QStringLiteral("list.html"))));
    EXPECT_TRUE(sent.find(QStringLiteral("ok")) && sent.find(QStringLiteral("ok"))->toBool())
        << sent.toJson().toStdString();
    ASSERT_TRUE(WaitFor([&] { return historyCount() == 1; }, 20000));
    EXPECT_EQ(historyUrl(0), linked);

    // A download the page starts is taken over once the option is on.
    browser->evaluate(
        worker,
        QStringLiteral("chrome.storage.local.set({takeover: true, minSizeMiB: 0, types: 'bin'})"));
    JsonNode target;
    target.setObject();
    target.addString(QStringLiteral("url"), server->url(QStringLiteral("page.html")));
    // Opens page.html in a new tab through the browser's debugging protocol; a null result means
    // the tab was not made.
    ASSERT_FALSE(browser->call(QStringLiteral("Target.createTarget"), target).isNull());
    // On timeout the browser's downloads and the extension's stored options are printed to show
    // where the takeover stopped.
    ASSERT_TRUE(WaitFor([&] { return historyCount() == 2; }, 30000))
        << browser
               ->evaluate(worker, QStringLiteral(
                                      "chrome.downloads.search({}).then(l => JSON.stringify(l))"))
               .text()
               .toStdString()
        << browser
               ->evaluate(
                   worker,
                   QStringLiteral("chrome.storage.local.get(null).then(l => JSON.stringify(l))"))
               .text()
               .toStdString();
    const QString payload = server->url(QStringLiteral("payload.bin"));
    EXPECT_EQ(historyUrl(1), payload);
    const QString file = folder + QStringLiteral("/payload.bin");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(file).size() == content.size(); }, 20000));
    // The engine's request, not the browser's own (which it cancelled and
    // which would carry the same referer): no Sec-Fetch-* of a browser.
    bool withReferer = false;
    // The engine's request: no Sec-Fetch-Mode, yet the page as referer and the browser's user
    // agent passed along.
    for (const HttpServer::Request &request : server->requests())
        withReferer = withReferer || (request.target.endsWith("/payload.bin") &&
                                      request.header("Sec-Fetch-Mode").isEmpty() &&
                                      request.header("Referer") ==
                                          server->url(QStringLiteral("page.html")).toUtf8() &&
                                      request.header("User-Agent").contains("Chrome"));
    EXPECT_TRUE(withReferer);
    // The browser cancelled and erased its own copy after Velmo2 took it.
    EXPECT_TRUE(WaitFor(
        [&] {
            // The browser's download list becomes empty once it has let go of the item.
            return browser
                       ->evaluate(worker,
                                  QStringLiteral("chrome.downloads.search({}).then(l => l.length)"))
                       .toInt64(-1) == 0;
        },
        10000));
    const JsonNode recent = browser->evaluate(
        worker, QStringLiteral("chrome.storage.local.get('recent').then(r => r.recent)"));
    // One record per item handed to Velmo2: the linked file and the taken-over download.
    ASSERT_EQ(recent.count(), 2) << recent.toJson().toStdString();
    EXPECT_TRUE(recent.at(0).find(QStringLiteral("ok"))->toBool());
}

TEST_F(BrowserToWindow, WithoutAnAnswerFromVelmo2TheBrowserKeepsItsDownload)
{
    // The host is there but refuses: Velmo2 cannot take the item.
    WriteFile(files.path() + QStringLiteral("/kept.bin"), QByteArray(20000, 'k'));
    WriteFile(files.path() + QStringLiteral("/page.html"),
              "<!DOCTYPE html><a id=l href='kept.bin' download>kept</a>"
              "<script>document.getElementById('l').click()</script>");
    // Rewrites the manifest after SetUp to a path with no program, so the host cannot be started.
    WriteFile(
        profile + QStringLiteral("/NativeMessagingHosts/org.velmo2.capture.json"),
        BrowserHostManifest(sandbox.root() + QStringLiteral("/no-such-host"), false).toUtf8());
    browser->evaluate(
        worker,
        QStringLiteral("chrome.storage.local.set({takeover: true, minSizeMiB: 0, types: ''})"));
    JsonNode target;
    target.setObject();
    target.addString(QStringLiteral("url"), server->url(QStringLiteral("page.html")));
    ASSERT_FALSE(browser->call(QStringLiteral("Target.createTarget"), target).isNull());
    // The browser's own download runs to completion, as exactly one complete item.
    EXPECT_TRUE(WaitFor(
        [&] {
            return browser
                       ->evaluate(
                           worker,
                           QStringLiteral(
                               "chrome.downloads.search({state: 'complete'}).then(l => l.length)"))
                       .toInt64(-1) == 1;
        },
        20000));
    const JsonNode recent = browser->evaluate(
        worker, QStringLiteral("chrome.storage.local.get('recent').then(r => r.recent)"));
    // One record for the attempt, marked not ok, and nothing reached the window's history.
    ASSERT_EQ(recent.count(), 1) << recent.toJson().toStdString();
    EXPECT_FALSE(recent.at(0).find(QStringLiteral("ok"))->toBool());
    EXPECT_EQ(historyCount(), 0);
}
