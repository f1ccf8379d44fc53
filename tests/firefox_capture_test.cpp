// The browser extension in Debian's firefox-esr: loaded unsigned into a fresh
// headless profile, its host manifest where Firefox looks for it, and a
// download a page of the local server starts taken over by the window here.
#include "store/BrowserHosts.h"
#include "store/SettingsStore.h"
#include "support/Firefox.h"
#include "support/LiveWindow.h"
#include "support/Sandbox.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class FirefoxToWindow : public LiveWindow
{
protected:
    void SetUp() override
    {
        if (Firefox::executable().isEmpty())
            GTEST_SKIP() << "firefox-esr is not installed";
        LiveWindow::SetUp();
        // The window wrote the manifests for its own program at its start;
        // this one names the host program that was built.
        WriteFile(sandbox.home() + QStringLiteral("/.mozilla/native-messaging-hosts/"
                                                  "org.velmo2.capture.json"),
                  BrowserHostManifest(qEnvironmentVariable("VELMO2_BINARY_DIR") +
                                          QStringLiteral("/velmo2-capture-host"),
                                      true)
                      .toUtf8());
        browser = std::make_unique<Firefox>(sandbox.root() + QStringLiteral("/firefox-profile"));
        ASSERT_TRUE(browser->started()) << browser->error().toStdString() << "\n"
                                        << browser->log().toStdString();
        ASSERT_FALSE(browser
                         ->installTemporaryExtension(qEnvironmentVariable("VELMO2_SOURCE_DIR") +
                                                     QStringLiteral("/extension"))
                         .isEmpty())
            << browser->error().toStdString();
    }
    void TearDown() override
    {
        browser.reset();
        LiveWindow::TearDown();
    }
    std::unique_ptr<Firefox> browser;
};

} // namespace

TEST_F(FirefoxToWindow, APagesDownloadReachesTheWindowWithItsNameAndReferer)
{
    GetOrSet(QStringLiteral("Dir"), folder);
    const QByteArray content(300000, 'f');
    WriteFile(files.path() + QStringLiteral("/payload.bin"), content);
    // The page names the file: only the browser's name says it.
    WriteFile(files.path() + QStringLiteral("/page.html"),
              "<!DOCTYPE html><a id=l href='payload.bin' download='报告 2.bin'>payload</a>"
              "<script>document.getElementById('l').click()</script>");

    // The extension's own page, as its toolbar button opens it: Velmo2
    // answers it, and the user turns the takeover on there.
    ASSERT_TRUE(browser->openTab(Firefox::extensionBase() + QStringLiteral("popup.html")))
        << browser->error().toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            return browser
                       ->script(
                           QStringLiteral("return document.getElementById('status').className"))
                       .text() == QLatin1String("status ok");
        },
        20000))
        << browser->script(QStringLiteral("return document.getElementById('status').textContent"))
               .text()
               .toStdString();
    EXPECT_EQ(browser
                  ->script(QStringLiteral("const t = document.getElementById('takeover');"
                                          "t.click(); return t.checked;"))
                  .toBool(),
              true);
    // Kept: the page opened again shows it on.
    ASSERT_TRUE(WaitFor(
        [&] {
            return browser->openTab(Firefox::extensionBase() + QStringLiteral("popup.html")) &&
                   browser
                       ->script(
                           QStringLiteral("return document.getElementById('takeover').checked"))
                       .toBool();
        },
        10000));

    JsonNode page;
    page.setObject();
    page.addString(QStringLiteral("url"), server->url(QStringLiteral("page.html")));
    ASSERT_FALSE(browser->command(QStringLiteral("WebDriver:Navigate"), page).isNull())
        << browser->error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return historyCount() == 1; }, 30000))
        << browser->log().toStdString();
    const QString payload = server->url(QStringLiteral("payload.bin"));
    EXPECT_EQ(historyUrl(0), payload);
    const QString file = folder + QStringLiteral("/报告 2.bin");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(file).size() == content.size(); }, 20000))
        << file.toStdString();
    // The engine's request, not the browser's own (which it cancelled): it
    // carries the page as its referer and the browser's user agent.
    bool withReferer = false;
    for (const HttpServer::Request &request : server->requests())
        withReferer = withReferer ||
                      (request.target.endsWith("/payload.bin") &&
                       request.header("Sec-Fetch-Mode").isEmpty() &&
                       request.header("Referer") ==
                           server->url(QStringLiteral("page.html")).toUtf8() &&
                       request.header("User-Agent").contains("Firefox"));
    EXPECT_TRUE(withReferer);
}
