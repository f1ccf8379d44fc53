#include "store/RemoteSecret.h"
#include "store/SettingsStore.h"
#include "app/Startup.h"
#include "engine/Exec.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "service/DownloadService.h"
#include "support/HttpServer.h"
#include "support/MessageLog.h"
#include "support/ProgramFixture.h"
#include "support/RemoteAria2.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/FavouriteListModel.h"
#include "ui/FavouritesTab.h"
#include "ui/FileSelectionTree.h"
#include "ui/OptionsTab.h"
#include "ui/ProcessTab.h"
#include "ui/RemoteEngineDialog.h"
#include "ui/window/aindex.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace {

// A keyring that keeps secrets in memory, or plays one that does not run.
class MemoryKeyring : public SecretKeyring
{
public:
    // `running` defaults to true; `RemoteTest` passes false, so in those tests every secret falls
    // back to the settings file.
    explicit MemoryKeyring(bool running = true) : running(running) {}
    // Stores the secret only while running and returns whether it did, so a false result tells the
    // caller to keep the secret somewhere else.
    bool Write(const QString &key, const QString &secret) override
    {
        if (running)
            secrets[key] = secret;
        return running;
    }
    // Returns nullopt when not running, which is different from a running keyring without the key:
    // that case gives an empty QString, not nullopt.
    std::optional<QString> Read(const QString &key) override
    {
        if (!running)
            return std::nullopt;
        auto found = secrets.find(key);
        return found == secrets.end() ? QString() : found->second;
    }
    // Erases even while `running` is false, so a secret removed while the keyring is "down" is
    // also gone after it comes back.
    void Remove(const QString &key) override { secrets.erase(key); }
    bool running;
    std::map<QString, QString> secrets;
};

const QString Secret = QStringLiteral("s3cret-of-the-nas");

// A window driving the stand-in for another machine's engine, with a file
// server for its downloads.
class RemoteTest : public ProgramFixture
{
protected:
    void SetUp() override
    {
        // Cleared here and again in `TearDown`, so each test starts and ends with the flag false,
        // whatever an earlier window set.
        g_closing = false;
        // Installed before the program starts, so any secret stored during the test goes through
        // this keyring. Because `running` is false, the secret lands in the settings file.
        SetSecretKeyring(&keyring);
        // 1 MiB of random bytes, so a partial or stale copy of `big.bin` cannot compare equal to
        // `payload` by chance.
        QByteArray content(1024 * 1024, '\0');
        for (char &c : content)
            c = char(QRandomGenerator::global()->bounded(256));
        payload = content;
        WriteFile(files.path() + QStringLiteral("/big.bin"), content);
        server = std::make_unique<HttpServer>(files.path());
        remote = std::make_unique<RemoteAria2>(sandbox.root() + QStringLiteral("/nas"), Secret);
        // A failed ASSERT returns from `SetUp`, so `startProgram` is skipped and the test body
        // does not run.
        ASSERT_TRUE(remote->start()) << "the stand-in engine did not start";
        startProgram();
    }
    void TearDown() override
    {
        // The window goes first so it closes while the program state still exists.
        // `UseLocalEngine` resets the engine choice for the next test, and the keyring pointer is
        // cleared because `keyring` is destroyed with the fixture.
        window.reset();
        endProgram();
        UseLocalEngine();
        SetSecretKeyring(nullptr);
        g_closing = false;
    }
    // The window, started with the remote engine chosen as a start with
    // "--remote=URL" and the secret in the environment leaves it.
    void openWindowOnRemote(const QString &secret = Secret)
    {
        // An empty result means the choice was recorded. The window is created afterwards so that
        // it starts on the recorded remote engine.
        ASSERT_TRUE(RecordEngineChoice(remote->url(), secret).isEmpty());
        window = newWindow();
        window->show();
    }
    QString liveCaption() const
    {
        return QStringLiteral("Velmo2 远程服务 127.0.0.1:") + QString::number(remote->port());
    }
    bool captionIsLive() const { return window->windowTitle().startsWith(liveCaption()); }
    QString cell(const QString &gid, const char *member) const
    {
        // Reads the window's own in-memory list rather than the engine; gives an empty string when
        // the gid has no row or the row lacks the member.
        const ListRow *row = window->DatalistJson.find(gid);
        return row ? row->valueText(QLatin1String(member)) : QString();
    }
    QString remoteStatus(const QString &gid, const QString &member = QStringLiteral("status"))
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        // Empty when the call fails, for example after the engine has forgotten the gid. The
        // removal check relies on this.
        return client.ExecList() ? client.Q_Result().valueText(member) : QString();
    }
    QStringList gids()
    {
        // The history is read under `HistoryLock`, and the gids come back in history order, so
        // `added[0]` is the first download that was added.
        std::lock_guard lock(runExec->HistoryLock);
        QStringList names;
        const JsonNode &history = runExec->HistoryDownList();
        for (int i = 0; i < history.count(); ++i)
            names << history.at(i).name();
        return names;
    }

    Sandbox sandbox;
    MemoryKeyring keyring{false};
    MessageLog messages{true};
    QTemporaryDir files;
    QByteArray payload;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<RemoteAria2> remote;
    std::unique_ptr<Tfrm_index> window;
};

} // namespace

// Each rejected address must also yield a reason, and each accepted one none. The case with
// surrounding spaces shows the text is trimmed before the check.
TEST(RemoteAddress, OnlyAnHttpAddressWithPortAndRpcPathIsTaken)
{
    const struct
    {
        const char *text;
        bool taken;
    } cases[] = {
        {"http://127.0.0.1:6800/jsonrpc", true},
        {"https://nas.example:6801/jsonrpc", true},
        {"  http://[::1]:6800/jsonrpc ", true},
        {"http://127.0.0.1/jsonrpc", false},          // no port
        {"ws://127.0.0.1:6800/jsonrpc", false},       // another protocol
        {"http://127.0.0.1:6800/", false},            // another path
        {"http://127.0.0.1:6800/jsonrpc?x=1", false}, // a query
        {"http://user:pw@127.0.0.1:6800/jsonrpc", false},
        {"127.0.0.1:6800", false},
        {"", false},
    };
    for (const auto &c : cases) {
        QString reason;
        EXPECT_EQ(IsRemoteEngineUrl(QLatin1String(c.text), &reason), c.taken) << c.text;
        // Ties every rejection to an explanation and every acceptance to an empty reason, so the
        // two cannot drift apart.
        EXPECT_EQ(reason.isEmpty(), c.taken) << c.text;
    }
    EXPECT_EQ(RemoteEngineAddress(QStringLiteral("https://nas.example:6801/jsonrpc")),
              QStringLiteral("nas.example:6801"));
}

// Every `--local` and `--remote=` option is removed wherever it stands, and the value returned is
// the last one. For example, `--remote=… --local /tmp/a.torrent` yields "local" and leaves `velmo2
// /tmp/a.torrent`; with no option the result is empty.
TEST(RemoteStartOptions, TakenOutOfTheArgumentsTheLastOneWinning)
{
    const struct
    {
        QStringList arguments;
        QString choice;
        QStringList left;
    } cases[] = {
        {{"velmo2"}, "", {"velmo2"}},
        {{"velmo2", "--local"}, "local", {"velmo2"}},
        {{"velmo2", "--remote=http://h:1/jsonrpc"}, "http://h:1/jsonrpc", {"velmo2"}},
        {{"velmo2", "--local", "--remote=http://h:1/jsonrpc"}, "http://h:1/jsonrpc", {"velmo2"}},
        {{"velmo2", "--remote=http://h:1/jsonrpc", "--local", "/tmp/a.torrent"},
         "local",
         {"velmo2", "/tmp/a.torrent"}},
        {{"velmo2", "AddItem", "/tmp/a.torrent", "--local"},
         "local",
         {"velmo2", "AddItem", "/tmp/a.torrent"}},
    };
    for (const auto &c : cases) {
        QStringList arguments = c.arguments;
        EXPECT_EQ(TakeEngineChoice(arguments), c.choice) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(arguments, c.left);
    }
}

TEST(RemoteSecrets, KeptInTheKeyringAndNotInTheSettingsFile)
{
    Sandbox sandbox;
    MemoryKeyring keyring;
    SetSecretKeyring(&keyring);
    const QString url = QStringLiteral("http://127.0.0.1:6999/jsonrpc");
    EXPECT_EQ(StoreRemoteSecret(url, QStringLiteral("kept-in-keyring")), SecretPlace::Keyring);
    // Set to the opposite place first, so the check on the next lines proves that
    // `LoadRemoteSecret` really writes it.
    SecretPlace place = SecretPlace::SettingsFile;
    EXPECT_EQ(LoadRemoteSecret(url, &place), QStringLiteral("kept-in-keyring"));
    EXPECT_EQ(place, SecretPlace::Keyring);
    EXPECT_FALSE(ReadFile(SettingsFilePath()).contains("kept-in-keyring"));
    // A secret that moves into the keyring leaves no copy behind in the file.
    keyring.running = false;
    EXPECT_EQ(StoreRemoteSecret(url, QStringLiteral("first-in-file")), SecretPlace::SettingsFile);
    keyring.running = true;
    EXPECT_EQ(StoreRemoteSecret(url, QStringLiteral("now-in-keyring")), SecretPlace::Keyring);
    EXPECT_FALSE(ReadFile(SettingsFilePath()).contains("first-in-file"));
    // The keyring is a local variable that dies at the end of the test, so the global pointer must
    // not keep pointing at it.
    SetSecretKeyring(nullptr);
}

TEST(RemoteSecrets, WithoutAKeyringTheSettingsFileReadableByTheUserOnly)
{
    Sandbox sandbox;
    // The desktop's own keyring, with no session bus to reach one.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the session bus at a socket that does not exist inside the sandbox, so the desktop
    // keyring chosen by the null pointer below cannot be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sandbox.root().toUtf8() + "/no-bus");
    SetSecretKeyring(nullptr);
    const QString url = QStringLiteral("http://127.0.0.1:6999/jsonrpc");
    EXPECT_EQ(StoreRemoteSecret(url, QStringLiteral("kept-in-file")), SecretPlace::SettingsFile);
    SecretPlace place = SecretPlace::Keyring;
    EXPECT_EQ(LoadRemoteSecret(url, &place), QStringLiteral("kept-in-file"));
    EXPECT_EQ(place, SecretPlace::SettingsFile);
    EXPECT_TRUE(ReadFile(SettingsFilePath()).contains("kept-in-file"));
    // In `QFile::Permissions`, 0x0077 covers the group and other read, write and execute bits, so
    // the result must be zero.
    EXPECT_EQ(QFile::permissions(SettingsFilePath()) & 0x0077, 0) << "readable by others";
    // Restores the caller's bus address, unsetting it if it had none, so later tests in the
    // process see the environment unchanged.
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

TEST_F(RemoteTest, ListAddMenusOptionsAndFavouritesWorkOnTheOtherMachine)
{
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000))
        << window->windowTitle().toStdString();
    // Nothing local was started, and the service button tells the remote state.
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), 0);
    EXPECT_EQ(window->btn_admin->text(), QStringLiteral("远程服务"));
    EXPECT_EQ(window->btn_admin->toolTip(), QStringLiteral("远程服务: 已连接"));

    // A link and a torrent, into a folder of the other machine.
    const QString folder = remote->downloadFolder() + QStringLiteral("/from-velmo2");
    // At 300 KiB/s the 1 MiB `big.bin` takes about three seconds, which keeps it active long
    // enough for the pause and resume below.
    server->setRateLimit(300 * 1024);
    const QByteArray seed(200000, 's');
    WriteFile(files.path() + QStringLiteral("/seed.bin"), seed);
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/seed.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("seed.bin"), seed, server->url()));
    window->AddDownloads(server->url(QStringLiteral("big.bin")), torrent, folder);
    // The link and the torrent give exactly two history entries, with the link first.
    const QStringList added = gids();
    ASSERT_EQ(added.size(), 2) << messages.texts.join(QLatin1Char('|')).toStdString();
    const QString gid = added[0];
    EXPECT_EQ(runExec->HistoryDownList().find(gid)->valueText(QStringLiteral("dir")), folder);
    // The folder is stored under `RemoteDir` only; `Dir` stays empty so the local default is not
    // overwritten by a path from the other machine.
    EXPECT_EQ(ReadSetting(QStringLiteral("RemoteDir")), folder);
    EXPECT_TRUE(ReadSetting(QStringLiteral("Dir")).isEmpty())
        << "the local folder is remembered apart";
    EXPECT_TRUE(runExec->UploadList().count() == 0) << "the local session keeps no remote upload";
    ASSERT_TRUE(WaitFor(
        [&] { return QFile(folder + QStringLiteral("/seed.bin")).size() == seed.size(); }, 30000));

    // Pause and resume from the menu.
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("active"); }, 10000));
    window->selectGidForMenu(gid, QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemStop"));
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("paused"); }, 5000));
    window->selectGidForMenu(gid, QStringLiteral("paused"));
    window->PopupMenuCommand(QStringLiteral("itemStart"));
    ASSERT_TRUE(WaitFor([&] { return remoteStatus(gid) == QLatin1String("active"); }, 5000));
    // "itemAddf" marks the download with `keep` in the history; the favourites step at the end
    // depends on it.
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_TRUE(runExec->HistoryDownList().find(gid)->find(QStringLiteral("keep"))->toBool());

    // Its files cannot be browsed from here.
    window->PopupMenuCommand(QStringLiteral("itemDfile"));
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("文件在远程服务所在的机器上")))
        << messages.last().toStdString();

    // An option of the remote engine; the local option files are not touched.
    const QByteArray localOptions = ReadFile(runExec->ConfPath);
    JsonNode change;
    change.addString(QStringLiteral("max-concurrent-downloads"), QStringLiteral("7"));
    // The change is sent to the remote engine. The comparison after the block shows the local
    // option file stays byte for byte the same.
    EXPECT_TRUE(runExec->UpdateGlobalConf(change));
    {
        TVelmo2 client;
        client.Ac_getGlobalOption();
        ASSERT_TRUE(client.ExecList());
        EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("max-concurrent-downloads")),
                  QStringLiteral("7"));
    }
    EXPECT_EQ(ReadFile(runExec->ConfPath), localOptions);

    // Removed: the engine forgets it; the file on the other machine stays.
    server->setRateLimit(0);
    ASSERT_TRUE(
        WaitFor([&] { return QFile(folder + QStringLiteral("/big.bin")).size() == payload.size(); },
                30000));
    // Passes the status the window currently shows, since the download may already be complete by
    // now.
    window->selectGidForMenu(gid, cell(gid, "status"));
    window->PopupMenuCommand(QStringLiteral("itemRemove"));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("文件将保持原样")))
        << messages.last().toStdString();
    EXPECT_TRUE(WaitFor(
        [&] {
            // Either result counts as forgotten: the engine may drop the gid entirely or still
            // report it as "removed".
            return remoteStatus(gid).isEmpty() || remoteStatus(gid) == QLatin1String("removed");
        },
        5000));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/big.bin")), payload);

    // Downloaded again from the favourites, into the remote folder it had.
    QFile::remove(folder + QStringLiteral("/big.bin"));
    window->favouritesTab->FillFavouriteList();
    ASSERT_EQ(window->favouritesTab->model()->rowCount(), 1);
    window->cxpg_index->setCurrentWidget(window->cst_Histlist);
    window->favouritesTab->lv_histdown()->selectRow(0);
    window->favouritesTab->FavouriteMenuCommand(QStringLiteral("listdown"));
    EXPECT_EQ(messages.last(), QStringLiteral("增加下载成功!"));
    EXPECT_TRUE(
        WaitFor([&] { return ReadFile(folder + QStringLiteral("/big.bin")) == payload; }, 30000));

    // The status report names the address and hides the secret.
    const QString report = window->StatusReport();
    EXPECT_TRUE(report.contains(QStringLiteral("RemoteUrl:") + remote->url()))
        << report.toStdString();
    // The secret is masked as eight asterisks, and the "\r" after it is the line separator used in
    // the report.
    EXPECT_TRUE(report.contains(QStringLiteral("ProcessToken:********\r")));
    EXPECT_TRUE(report.contains(QStringLiteral("Aria2cVersion:")));
    EXPECT_FALSE(report.contains(Secret));
}

TEST_F(RemoteTest, TheProcessTabShowsConnectionsToTheRemoteEngineFirstAndRed)
{
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    // A call from this thread leaves its kept-alive connection open.
    TVelmo2 client;
    client.Ac_getVersion();
    ASSERT_TRUE(client.Exec());
    window->cxpg_index->setCurrentWidget(window->cst_presslist);
    window->processTab->RefreshProcessList();
    const QAbstractItemModel *model = window->processTab->listView()->model();
    ASSERT_GT(model->rowCount(), 0);
    // Column 2 holds the port and column 3 the address; the connection to the remote engine must
    // be on the first row.
    EXPECT_EQ(model->index(0, 2).data().toString(), QString::number(remote->port()));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), ThemeColour(Theme::Colour::Alarm));
    // Every row that is not connected to the remote port must have no foreground colour, so only
    // remote connections are marked.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 2).data().toString() != QString::number(remote->port())) {
            EXPECT_FALSE(model->index(row, 0).data(Qt::ForegroundRole).isValid()) << row;
        }
    }
}

TEST_F(RemoteTest, AWrongSecretIsNamedAsSuch)
{
    // `CheckRemoteEngine` reports a rejected secret by name in `Failure` instead of a generic
    // error; the right secret on the next line passes.
    const RemoteCheck check =
        CheckRemoteEngine(RemoteEngine{remote->url(), QStringLiteral("wrong"), QString()});
    EXPECT_FALSE(check.Ok);
    EXPECT_TRUE(check.Failure.startsWith(QStringLiteral("密钥错误")))
        << check.Failure.toStdString();
    EXPECT_TRUE(CheckRemoteEngine(RemoteEngine{remote->url(), Secret, QString()}).Ok);

    openWindowOnRemote(QStringLiteral("wrong"));
    EXPECT_TRUE(WaitFor(
        [&] { return window->windowTitle().contains(QStringLiteral("远程服务拒绝了密钥")); }, 10000))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->btn_admin->toolTip(), QStringLiteral("远程服务: 连接失败"));
    // The wrong secret itself must not appear in the caption, only the statement that it was
    // refused.
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("wrong")));
}

TEST_F(RemoteTest, AnEngineThatGoesAwayIsShownStoppedAndBackWhenItReturns)
{
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    remote->stop();
    EXPECT_TRUE(WaitFor(
        [&] {
            return window->windowTitle().startsWith(
                QStringLiteral("Velmo2 远程服务已经停止 127.0.0.1:"));
        },
        15000))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->btn_admin->toolTip(), QStringLiteral("远程服务: 连接失败"));
    // Losing the remote engine must not bring up a local one; the PID stays 0 throughout the
    // outage.
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), 0)
        << "a remote engine gone is no reason to start the local one";
    ASSERT_TRUE(remote->start());
    EXPECT_TRUE(WaitFor([&] { return captionIsLive(); }, 15000))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->btn_admin->toolTip(), QStringLiteral("远程服务: 已连接"));
}

TEST_F(RemoteTest, SwitchingBackToTheLocalEngineStartsItAndSwitchingAwayLeavesItRunning)
{
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    // Switching to local writes `RemoteUse` as "0" and starts the local engine; the button then
    // offers to stop it.
    window->SwitchToLocal();
    EXPECT_EQ(ReadSetting(QStringLiteral("RemoteUse")), QStringLiteral("0"));
    ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000))
        << "the local engine did not start";
    EXPECT_TRUE(WaitFor(
        [&] {
            return window->windowTitle().startsWith(QStringLiteral("Velmo2")) &&
                   !window->windowTitle().contains(QStringLiteral("远程"));
        },
        10000));
    EXPECT_EQ(window->btn_admin->text(), QStringLiteral("停止服务"));

    window->SwitchToRemote(remote->url(), Secret);
    EXPECT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    // Switching back to the remote engine leaves the local process running, and the address is
    // remembered as the last remote URL.
    EXPECT_NE(runExec->QSett.Rpc_Pid(), 0) << "the local engine is left as it is";
    EXPECT_EQ(LastRemoteUrl(), remote->url());
}

TEST_F(RemoteTest, TheAddDialogTakesATypedRemoteFolderRememberedApart)
{
    GetOrSet(QStringLiteral("Dir"), QStringLiteral("/home/me/Downloads"));
    GetOrSet(QStringLiteral("RemoteDir"), QStringLiteral("/srv/nas/downloads"));
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    bool seen = false;
    // The zero-delay timer fires while `btn_AddClick` is still running, as `seen` is checked right
    // after that call. Rejecting the dialog then lets the call return.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<AddDownloadDialog *>(top)) {
                seen = true;
                // The remote folder is offered, it can be typed into, and browsing is hidden
                // because the local file system is not the remote one.
                EXPECT_EQ(dialog->folderField->text(), QStringLiteral("/srv/nas/downloads"));
                EXPECT_FALSE(dialog->folderField->isReadOnly());
                EXPECT_TRUE(dialog->folderBrowse->isHidden());
                dialog->reject();
            }
    });
    window->btn_AddClick();
    EXPECT_TRUE(seen);
}

TEST_F(RemoteTest, TheDialogTestsTheConnectionAndSwitches)
{
    RemoteEngineDialog dialog(remote->url(), QStringLiteral("wrong"),
                              RemoteEngineDialog::InSettingsFile, false);
    EXPECT_TRUE(dialog.storageNote->text().contains(QStringLiteral("设置文件")));
    EXPECT_FALSE(dialog.TestConnection());
    EXPECT_TRUE(dialog.resultLabel->text().contains(QStringLiteral("密钥错误")));
    dialog.secretField->setText(Secret);
    EXPECT_TRUE(dialog.TestConnection());
    EXPECT_TRUE(dialog.resultLabel->text().startsWith(QStringLiteral("连接成功: aria2 版本 1.")))
        << dialog.resultLabel->text().toStdString();
    // With a loopback address the plain-text warning stays hidden; with any other plain `http`
    // address it shows, and with `https` it hides again.
    EXPECT_TRUE(dialog.plainTextNote->isHidden()) << "loopback";
    dialog.addressField->setText(QStringLiteral("http://192.0.2.1:6800/jsonrpc"));
    EXPECT_FALSE(dialog.plainTextNote->isHidden())
        << "the secret goes over the network in the clear";
    dialog.show();
    // The screenshot is saved into the folder given by `VELMO2_BINARY_DIR`, and its path is
    // printed for whoever runs the test.
    const QString shot = qEnvironmentVariable("VELMO2_BINARY_DIR") +
                         QStringLiteral("/velmo2-remote-dialog-http.png");
    EXPECT_TRUE(dialog.grab().save(shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;
    dialog.addressField->setText(QStringLiteral("https://192.0.2.1:6800/jsonrpc"));
    EXPECT_TRUE(dialog.plainTextNote->isHidden());
    dialog.addressField->setText(QStringLiteral("http://127.0.0.1/jsonrpc"));
    dialog.remoteButton->click();
    // An address without a port is refused, so the dialog closes without choosing the remote
    // engine.
    EXPECT_EQ(dialog.choice(), RemoteEngineDialog::Closed)
        << "an address without a port is not taken";
    dialog.addressField->setText(remote->url());
    dialog.remoteButton->click();
    EXPECT_EQ(dialog.choice(), RemoteEngineDialog::UseRemote);
}

TEST_F(RemoteTest, TheStatusButtonsMenuOpensTheDialog)
{
    window = newWindow();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<RemoteEngineDialog *>(top)) {
                seen = true;
                dialog->addressField->setText(remote->url());
                dialog->secretField->setText(Secret);
                dialog->remoteButton->click();
            }
    });
    window->ShowStatusMenu(QPoint(0, 0));
    QAction *action =
        window->statusMenu->findChild<QAction *>(QStringLiteral("remoteEngineAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("远程服务..."));
    window->statusMenu->close();
    action->trigger();
    EXPECT_TRUE(seen);
    // Choosing the remote engine in the dialog sets `RemoteUse` to "1" and stores the secret,
    // which can then be loaded back.
    EXPECT_TRUE(RemoteEngineInUse());
    EXPECT_EQ(ReadSetting(QStringLiteral("RemoteUse")), QStringLiteral("1"));
    EXPECT_EQ(LoadRemoteSecret(remote->url()), Secret);
    // No keyring runs here: the user was told where the secret went.
    EXPECT_TRUE(WaitFor([&] { return messages.contains(QStringLiteral("设置文件")); }, 3000));
    EXPECT_FALSE(messages.contains(Secret));
}

TEST_F(RemoteTest, DroppedTorrentsGoToTheRemoteEngineIntoTheRemoteFolder)
{
    const QString folder = remote->downloadFolder() + QStringLiteral("/dropped");
    GetOrSet(QStringLiteral("RemoteDir"), folder);
    GetOrSet(QStringLiteral("Dir"), sandbox.root() + QStringLiteral("/local-downloads"));
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    const QByteArray seed(150000, 'd');
    WriteFile(files.path() + QStringLiteral("/drop.bin"), seed);
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/drop.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("drop.bin"), seed, server->url()));
    window->DropFiles({torrent});
    EXPECT_TRUE(WaitFor(
        [&] { return QFile(folder + QStringLiteral("/drop.bin")).size() == seed.size(); }, 30000))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    // Nothing arrives in the local `Dir`; the drop goes only to the remote folder.
    EXPECT_FALSE(QFileInfo::exists(sandbox.root() + QStringLiteral("/local-downloads/drop.bin")));
}

TEST_F(RemoteTest, TheOptionsTabListsTheRemoteEnginesOptionsAndTheLocalFilesKeepTheirs)
{
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    window->cxpg_index->setCurrentWidget(window->cst_conf);
    window->optionsTab->RefreshOptionList();
    // The options come from the remote engine, and its download folder is written to neither local
    // option file.
    EXPECT_EQ(runExec->RPC_Conf().valueText(QStringLiteral("dir")), remote->downloadFolder());
    EXPECT_FALSE(ReadFile(runExec->ConfPath).contains(remote->downloadFolder().toUtf8()));
    EXPECT_FALSE(ReadFile(runExec->DefConfPath).contains(remote->downloadFolder().toUtf8()));

    // Back on the local engine, its own options again.
    window->SwitchToLocal();
    ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000));
    window->optionsTab->RefreshOptionList();
    // After the switch the options come from the local engine again, and its `dir` differs from
    // the remote one.
    EXPECT_NE(runExec->RPC_Conf().valueText(QStringLiteral("dir")), remote->downloadFolder());
    EXPECT_FALSE(ReadFile(runExec->ConfPath).contains(remote->downloadFolder().toUtf8()));
}

TEST_F(RemoteTest, TheStatusReportOfAnEngineThatDoesNotAnswer)
{
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    remote->stop();
    // The remote engine is stopped before the report, so the report holds the address and masked
    // secret, then the call's error object with its "msg" member, and still ends with its fixed
    // last line.
    const QString report = window->StatusReport();
    EXPECT_TRUE(report.startsWith(QStringLiteral("RemoteUrl:") + remote->url() +
                                  QStringLiteral("\rProcessToken:********\r")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\"msg\"")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("软件更新时间:2020-06-18")));
    EXPECT_FALSE(report.contains(Secret));
}

TEST_F(RemoteTest, ATorrentsFilesAreChosenAndSeenOnTheOtherMachine)
{
    const QString folder = remote->downloadFolder() + QStringLiteral("/chosen");
    openWindowOnRemote();
    ASSERT_TRUE(WaitFor([&] { return captionIsLive(); }, 10000));
    const QList<TorrentEntry> entries = {{QStringLiteral("a.bin"), QByteArray(32768, 'a')},
                                         {QStringLiteral("b.bin"), QByteArray(32768, 'b')}};
    WriteTorrentPayload(files.path(), QStringLiteral("pair"), entries);
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/pair.torrent"),
                  MakeMultiFileTorrent(QStringLiteral("pair"), entries, server->url()));
    // The fourth argument "2" leads to only `b.bin`, the second entry, being fetched; the check
    // below confirms `a.bin` never appears.
    window->AddDownloads(QString(), torrent, folder, QStringLiteral("2"));
    ASSERT_FALSE(gids().isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    const QString gid = gids().last();
    ASSERT_TRUE(WaitFor(
        [&] { return QFile(folder + QStringLiteral("/pair/b.bin")).size() == 32768; }, 30000));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pair/a.bin")));

    // The paths are the other machine's; its free space is not known here.
    window->ShowDownloadInfo(gid);
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    // The details show the folder as a path on the other machine, the files' paths relative to the
    // torrent, and no free-space figure, since that cannot be measured from here.
    EXPECT_EQ(details->overview(QStringLiteral("文件夹")), folder);
    ASSERT_EQ(details->files->files().size(), 2u);
    EXPECT_EQ(details->files->files()[1].path, QStringLiteral("b.bin"));
    EXPECT_FALSE(details->files->summary->text().contains(QStringLiteral("可用空间")));
    details->close();
}
