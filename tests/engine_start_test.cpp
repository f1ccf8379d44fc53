#include "engine/Exec.h"

#include "store/SettingsStore.h"
#include "platform/Processes.h"
#include "rpc/ZirorA.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const QByteArray Bom = "\xEF\xBB\xBF";

// A sandbox whose program folder, desktop and download folder have blanks and
// quotes in their paths, the kind that breaks a command line built carelessly.
class AwkwardPaths
{
public:
    AwkwardPaths()
    {
        data = sandbox.root() + QStringLiteral("/data 'one' \"two\" $HOME");
        desktop = sandbox.home() + QStringLiteral("/My Desktop 'd'");
        downloads = sandbox.home() + QStringLiteral("/Mes téléchargements 't'");
        QDir().mkpath(data);
        QDir().mkpath(desktop);
        QDir().mkpath(downloads);
        qputenv("XDG_DATA_HOME", data.toUtf8());
        WriteFile(sandbox.configHome() + QStringLiteral("/user-dirs.dirs"),
                  "XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\nXDG_DOWNLOAD_DIR=\"" +
                      downloads.toUtf8() + "\"\n");
    }
    ~AwkwardPaths()
    {
        for (int i = 0; i < 5; ++i) {
            const qint64 pid = platform::findProcessByExecutable(enginePath()).pid;
            if (pid == 0)
                break;
            platform::endProcessById(pid, 3000);
        }
    }
    QString baseDir() const { return data + QStringLiteral("/Velmo2"); }
    QString enginePath() const { return baseDir() + QStringLiteral("/aria2c"); }

    Sandbox sandbox;
    QString data;
    QString desktop;
    QString downloads;
};

QStringList commandLineOf(qint64 pid)
{
    QByteArray bytes = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    bytes.chop(1);
    QStringList arguments;
    for (const QByteArray &argument : bytes.split('\0'))
        arguments.append(QString::fromUtf8(argument));
    return arguments;
}

QString engineOption(const QString &name)
{
    TVelmo2 client;
    client.Ac_getGlobalOption();
    return client.ExecList() ? client.Q_Result().valueText(name) : QStringLiteral("(no answer)");
}

TEST(EngineStart, StartFindApplyStopAndStartAgain)
{
    AwkwardPaths env;
    tRunExec controller;
    ASSERT_TRUE(controller.RPC_ForceStart());
    EXPECT_TRUE(controller.IsRuning);
    TQSetting &identity = controller.QSett;
    const qint64 pid = identity.Rpc_Pid();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(identity.Rpc_PortV, env.sandbox.port());
    ASSERT_TRUE(WaitFor([&] { return identity.IsLive(); }, 20000));
    EXPECT_EQ(identity.Rpc_Port(), env.sandbox.port());

    // Every path arrives as one argument; the secret is not among them.
    const QStringList arguments = commandLineOf(pid);
    EXPECT_EQ(arguments.mid(1),
              QStringList{QStringLiteral("--enable-rpc=true")} + controller.EngineArguments());
    EXPECT_EQ(arguments.value(2),
              QStringLiteral("--conf-path=") + env.baseDir() + QStringLiteral("/aria2.conf"));
    EXPECT_FALSE(arguments.join(QLatin1Char(' ')).contains(identity.Rpc_Secret));
    const QString conf = env.baseDir() + QStringLiteral("/aria2.conf");
    EXPECT_EQ(ReadFile(conf), "rpc-secret=" + identity.Rpc_Secret.toUtf8() + "\n");
    EXPECT_EQ(QFile::permissions(conf) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    // Made by the program, not yet rewritten by the engine: the user's alone.
    EXPECT_EQ(QFile::permissions(env.baseDir() + QStringLiteral("/session")) &
                  (QFile::ReadGroup | QFile::ReadOther),
              0);
    // A new user's downloads go to the download folder, not the desktop.
    EXPECT_EQ(engineOption(QStringLiteral("dir")), env.downloads + QStringLiteral("/Velmo2"));

    // Option files follow the engine; the defaults file is written once.
    ASSERT_TRUE(controller.UpdateRPC_Conf());
    EXPECT_EQ(controller.RPC_Conf().valueText(QStringLiteral("split")), QStringLiteral("5"));
    EXPECT_EQ(ReadFile(controller.ConfPath), Bom + controller.RPC_Conf().toUtf8());
    const QByteArray defaults = ReadFile(controller.DefConfPath);
    EXPECT_EQ(defaults, ReadFile(controller.ConfPath));

    JsonNode accepted;
    accepted.addString(QStringLiteral("split"), QStringLiteral("3"));
    accepted.addString(QStringLiteral("rpc-listen-port"), QStringLiteral("1"));
    EXPECT_TRUE(controller.UpdateGlobalConf(accepted));
    EXPECT_EQ(controller.RPC_Conf().valueText(QStringLiteral("split")), QStringLiteral("3"));
    EXPECT_EQ(engineOption(QStringLiteral("split")), QStringLiteral("3"));
    EXPECT_EQ(engineOption(QStringLiteral("rpc-listen-port")), QString::number(env.sandbox.port()));

    // Taken by the engine, but reported back in another form: false, and the
    // engine's text goes to the settings store.
    JsonNode reworded;
    reworded.addString(QStringLiteral("max-overall-download-limit"), QStringLiteral("1M"));
    EXPECT_FALSE(controller.UpdateGlobalConf(reworded));
    EXPECT_EQ(ReadSetting(QStringLiteral("max-overall-download-limit")), QStringLiteral("1048576"));
    EXPECT_EQ(controller.RPC_Conf().valueText(QStringLiteral("max-overall-download-limit")),
              QStringLiteral("0"));

    ASSERT_TRUE(controller.UpdateRPC_Conf());
    EXPECT_TRUE(ReadFile(controller.ConfPath).contains("\"split\":\"3\""));
    EXPECT_EQ(ReadFile(controller.DefConfPath), defaults);

    {
        // The next program start finds the running engine and its options.
        tRunExec next;
        EXPECT_EQ(next.QSett.Rpc_Pid(), pid);
        EXPECT_TRUE(next.QSett.IsLive());
        EXPECT_EQ(next.RPC_Conf().toJson(), controller.RPC_Conf().toJson());
        EXPECT_EQ(next.InitialDir, env.downloads + QStringLiteral("/Velmo2"));
    }

    EXPECT_TRUE(controller.RPC_ForceShutdown());
    EXPECT_FALSE(controller.IsRuning);
    EXPECT_EQ(identity.Rpc_Pid(), 0);
    EXPECT_FALSE(identity.IsLive());

    // A new start applies the options saved from the last one.
    ASSERT_TRUE(controller.RPC_ForceStart());
    ASSERT_TRUE(WaitFor([&] { return identity.IsLive(); }, 20000));
    EXPECT_EQ(engineOption(QStringLiteral("split")), QStringLiteral("3"));
    EXPECT_TRUE(controller.RPC_ForceShutdown());
}

TEST(EngineStart, AFolderChosenBeforeStaysTheDefault)
{
    // A user of an earlier version downloads to the desktop's folder; the
    // saved options keep it there.
    AwkwardPaths env;
    const QString chosen = env.desktop + QStringLiteral("/Velmo2");
    QDir().mkpath(env.baseDir());
    WriteFile(env.baseDir() + QStringLiteral("/Config.json"),
              Bom + "{\"dir\":\"" + chosen.toUtf8().replace('"', "\\\"") + "\"}");
    tRunExec controller;
    ASSERT_TRUE(controller.RPC_ForceStart());
    ASSERT_TRUE(WaitFor([&] { return controller.QSett.IsLive(); }, 20000));
    EXPECT_EQ(engineOption(QStringLiteral("dir")), chosen);
    EXPECT_EQ(controller.GetInitialDir(), chosen);
    EXPECT_TRUE(controller.RPC_ForceShutdown());
}

TEST(EngineStart, ForeignListenerOnTheDefaultPortNeverSeesTheSecret)
{
    Sandbox sandbox;
    HttpServer foreign;
    qputenv("VELMO2_RPC_PORT", QByteArray::number(foreign.port()));
    tRunExec controller;
    ASSERT_TRUE(controller.RPC_ForceStart());
    ASSERT_TRUE(WaitFor([&] { return controller.QSett.IsLive(); }, 20000));
    // The engine went to the next free port and is found there.
    const int port = controller.QSett.Rpc_Port();
    EXPECT_GT(port, foreign.port());
    EXPECT_TRUE(commandLineOf(controller.QSett.Rpc_Pid())
                    .contains(QStringLiteral("--rpc-listen-port=%1").arg(port)));
    TVelmo2 client;
    EXPECT_TRUE(client.RPC_Live());
    client.Ac_getVersion();
    EXPECT_TRUE(client.ExecList());
    EXPECT_FALSE(client.Q_Result().valueText(QStringLiteral("version")).isEmpty());
    EXPECT_TRUE(controller.RPC_ForceShutdown());
    EXPECT_EQ(foreign.requestCount(), 0);
    for (const HttpServer::Request &request : foreign.requests())
        EXPECT_FALSE(request.body.contains(controller.QSett.Rpc_Secret.toUtf8()));
}

TEST(EngineStart, PortHeldByAnotherProgramFailsWithTheEnginesComplaint)
{
    AwkwardPaths env;
    // Every port of the search range is held by us. The range lies below the
    // ports the system hands out, where no other test running beside this one
    // takes a port and lets it go again while the engine searches.
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (int base = 20000; base < 32000 && holders.size() < 100; base += 100) {
        holders.clear();
        for (int port = base; port < base + 100; ++port) {
            holders.push_back(std::make_unique<QTcpServer>());
            if (!holders.back()->listen(QHostAddress::Any, quint16(port)))
                break;
        }
        if (holders.size() == 100 && holders.back()->isListening())
            qputenv("VELMO2_RPC_PORT", QByteArray::number(base));
        else
            holders.clear();
    }
    ASSERT_EQ(holders.size(), 100u) << "no hundred free ports in a row below 32000";
    // A download waits in the session: the run that looks for the engine's
    // complaint must neither fetch it nor wait for it.
    HttpServer files(env.sandbox.root() + QStringLiteral("/www"));
    WriteFile(env.sandbox.root() + QStringLiteral("/www/big.bin"), QByteArray(4 << 20, 'x'));
    files.setRateLimit(64 * 1024);
    tRunExec controller;
    WriteFile(controller.SessionPath(), files.url(QStringLiteral("big.bin")).toUtf8() +
                                            "\n dir=" + env.sandbox.root().toUtf8() + "/down\n");
    QString message;
    QElapsedTimer clock;
    clock.start();
    try {
        controller.RPC_ForceStart();
        ADD_FAILURE() << "the start did not fail";
    } catch (const std::runtime_error &e) {
        message = QString::fromUtf8(e.what());
    }
    // The engine's own run speaks for itself; a badly quoted path would make
    // it complain about something else.
    EXPECT_TRUE(message.contains(QLatin1String("Failed to bind"))) << message.toStdString();
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(files.requestCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(env.sandbox.root() + QStringLiteral("/down/big.bin")));
    EXPECT_FALSE(controller.IsRuning);
    EXPECT_EQ(controller.QSett.Rpc_Pid(), 0);
}

TEST(EngineStart, FrozenEngineIsEndedByForce)
{
    Sandbox sandbox;
    tRunExec controller;
    ASSERT_TRUE(controller.RPC_ForceStart());
    ASSERT_TRUE(WaitFor([&] { return controller.QSett.IsLive(); }, 20000));
    const qint64 pid = controller.QSett.Rpc_Pid();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    EXPECT_TRUE(controller.RPC_ForceShutdown());
    EXPECT_EQ(controller.QSett.Rpc_Pid(), 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)) &&
                 platform::executableOfProcess(pid) == sandbox.enginePath());
}

TEST(EngineStart, StopWithoutEngineSucceeds)
{
    Sandbox sandbox;
    tRunExec controller;
    controller.IsRuning = true;
    EXPECT_TRUE(controller.RPC_ForceShutdown());
    EXPECT_FALSE(controller.IsRuning);
}

// Run by the next test in a process of its own: starts an engine, then ends
// the process the way a failed assertion with a thread still running does.
TEST(EngineStart, DISABLED_EndsTheProcessWithAnEngineRunning)
{
    Sandbox sandbox;
    tRunExec controller;
    ASSERT_TRUE(controller.RPC_ForceStart());
    WriteFile(qEnvironmentVariable("VELMO2_TEST_ENGINE_PID_FILE"),
              QByteArray::number(controller.QSett.Rpc_Pid()));
    std::thread running([] { QThread::sleep(1); });
    std::terminate();
}

TEST(EngineStart, ATestThatEndsTheProcessLeavesNoEngineRunning)
{
    Sandbox sandbox;
    const QString pidFile = sandbox.root() + QStringLiteral("/engine.pid");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMO2_TEST_ENGINE_PID_FILE"), pidFile);
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=EngineStart.DISABLED_EndsTheProcessWithAnEngineRunning")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_NE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, true);
    const qint64 pid = ReadFile(pidFile).toLongLong();
    ASSERT_GT(pid, 0) << child.readAll().toStdString();
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)); },
                        10000));
}

} // namespace
