/*
 * Tests TQSetting, which finds the program folder, keeps the engine copy in it, holds the RPC
 * secret in the engine's conf file and works out the running engine's process and port. Each test
 * builds a Sandbox first; every new TQSetting reads the folder and conf file afresh, which is how
 * the tests check what a later program start would see. The port tests pair processes started at
 * the engine path with HttpServer or QTcpServer listeners, deciding which program answers on which
 * port.
 */
#include "engine/QSetting.h"

#include "store/SettingsStore.h"
#include "platform/Net.h"
#include "platform/Paths.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(EngineIdentity, FreshAccountGetsFolderEngineCopyAndSecret)
{
    Sandbox sandbox;
    // A first TQSetting on an empty account creates the base folder, writes an executable copy of
    // the installed engine and makes a secret.
    TQSetting identity;
    EXPECT_EQ(identity.BaseDir(), sandbox.baseDir());
    EXPECT_TRUE(QFileInfo(sandbox.baseDir()).isDir());
    EXPECT_EQ(identity.ExecExe(), sandbox.enginePath());
    EXPECT_TRUE(QFileInfo(sandbox.enginePath()).isExecutable());
    EXPECT_EQ(ReadFile(sandbox.enginePath()), ReadFile(platform::installedEngine()));

    // 32 uppercase hex digits, anchored at both ends so no extra text can pass.
    static const QRegularExpression hex32(QStringLiteral("\\A[0-9A-F]{32}\\z"));
    EXPECT_TRUE(hex32.match(identity.Rpc_Secret).hasMatch()) << identity.Rpc_Secret.toStdString();
    // The secret lives in the engine's conf file, the user's alone; every
    // later reader gets it from there.
    const QString conf = sandbox.baseDir() + QStringLiteral("/aria2.conf");
    EXPECT_EQ(identity.EngineConf(), conf);
    EXPECT_EQ(ReadFile(conf), "rpc-secret=" + identity.Rpc_Secret.toUtf8() + "\n");
    EXPECT_EQ(QFile::permissions(conf) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    // A second, separate TQSetting must read the same secret back from the file.
    EXPECT_EQ(TQSetting().Rpc_Secret, identity.Rpc_Secret);

    // The file written again, by hand or by another start: the next reader
    // gets what it holds now, also when its size stayed the same.
    const struct
    {
        const char *what;
        QByteArray secret;
    } rewrites[] = {{"same size", QByteArray(32, 'A')}, {"other size", QByteArray(40, 'B')}};
    for (const auto &r : rewrites) {
        SCOPED_TRACE(r.what);
        WriteFile(conf, "rpc-secret=" + r.secret + "\n");
        QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner);
        // A clock step the file system would see even at a coarse resolution.
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is pushed five seconds past what the write left, so the change
        // shows even at a coarse clock resolution.
        file.setFileTime(QFileInfo(conf).lastModified().addSecs(5), QFileDevice::FileModificationTime);
        file.close();
        EXPECT_EQ(TQSetting().Rpc_Secret, QString::fromLatin1(r.secret));
    }
}

TEST(EngineIdentity, SecretDiffersBetweenAccounts)
{
    QString first, second;
    {
        Sandbox sandbox;
        first = TQSetting().Rpc_Secret;
    }
    {
        Sandbox sandbox;
        second = TQSetting().Rpc_Secret;
    }
    // Two fresh accounts must not get the same secret.
    EXPECT_NE(first, second);
}

TEST(EngineIdentity, SecretOutlivesTheSettingsFile)
{
    Sandbox sandbox;
    const QString secret = TQSetting().Rpc_Secret;
    const QString settings = sandbox.configHome() + QStringLiteral("/Zirora.conf");
    // GetOrSet creates the settings file, which the test then damages and removes.
    GetOrSet(QStringLiteral("Dir"), QStringLiteral("/somewhere"));
    ASSERT_TRUE(QFileInfo::exists(settings));

    // The size 20 covers the 19 visible bytes of the literal plus its terminating zero byte.
    WriteFile(settings, QByteArray("[General\n\xFF\xFE garbage", 20));
    EXPECT_EQ(TQSetting().Rpc_Secret, secret) << "garbled settings";
    QFile::remove(settings);
    QFile::remove(settings + QStringLiteral(".bad"));
    EXPECT_EQ(TQSetting().Rpc_Secret, secret) << "settings removed";
    // The settings folder is made read-only; its permissions are restored right after the check.
    QFile::setPermissions(sandbox.configHome(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(TQSetting().Rpc_Secret, secret) << "settings folder read-only";
    QFile::setPermissions(sandbox.configHome(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(EngineIdentity, ConfFileIsReadBackOrMadeWhole)
{
    Sandbox sandbox;
    const QString conf = sandbox.baseDir() + QStringLiteral("/aria2.conf");
    // A secret is read back only from an uncommented line, trimmed of blanks; otherwise a fresh
    // one is appended, which an empty expected value marks.
    const struct
    {
        const char *what;
        QByteArray content;
        QString expected; // "": a fresh secret is added to what was there
    } cases[] = {
        {"kept", "rpc-secret=0123456789ABCDEF0123456789ABCDEF\n",
         QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
        {"other lines around it",
         "# mine\nsplit=3\n rpc-secret=FEDCBA9876543210FEDCBA9876543210 \n",
         QStringLiteral("FEDCBA9876543210FEDCBA9876543210")},
        {"no secret line", "split=3", QString()},
        {"commented out", "#rpc-secret=0123456789ABCDEF0123456789ABCDEF\n", QString()},
        {"empty file", "", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(conf, c.content);
        // Left readable by others, as an older copy may be: it is closed up.
        QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const QString secret = TQSetting().Rpc_Secret;
        if (!c.expected.isEmpty())
            EXPECT_EQ(secret, c.expected);
        else
            EXPECT_EQ(ReadFile(conf),
                      c.content + (c.content.endsWith('\n') || c.content.isEmpty() ? "" : "\n") +
                          "rpc-secret=" + secret.toUtf8() + "\n");
        EXPECT_EQ(secret.size(), 32);
        EXPECT_EQ(QFile::permissions(conf) & (QFile::ReadOther | QFile::ReadGroup), 0);

        // A secret others could read is replaced before the next engine
        // starts, and only then; one made just now was never exposed.
        const QByteArray before = ReadFile(conf);
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Secret, secret);
        identity.RenewExposedSecret();
        const QString renewed = TQSetting().Rpc_Secret;
        EXPECT_EQ(renewed != secret, !c.expected.isEmpty());
        EXPECT_EQ(renewed.size(), 32);
        if (!c.expected.isEmpty()) {
            QByteArray rest = before;
            // The old line is removed in either form, with or without blanks; the other lines stay
            // in order and the renewed line goes at the end.
            rest.replace(" rpc-secret=" + secret.toUtf8() + " \n", "")
                .replace("rpc-secret=" + secret.toUtf8() + "\n", "");
            EXPECT_EQ(ReadFile(conf), rest + "rpc-secret=" + renewed.toUtf8() + "\n");
        }
        EXPECT_EQ(QFile::permissions(conf) & (QFile::ReadOther | QFile::ReadGroup), 0);
        // A second renewal changes nothing, since the file is now closed to others.
        identity.RenewExposedSecret();
        EXPECT_EQ(TQSetting().Rpc_Secret, renewed);
    }
}

TEST(EngineIdentity, ProgramFolderIsTheUsersAlone)
{
    Sandbox sandbox;
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    TQSetting identity;
    EXPECT_EQ(QFileInfo(sandbox.baseDir()).permissions() & others, 0);
    // Made by an older version, open to its group, to everyone, or to both: closed up.
    const QFileDevice::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const struct
    {
        const char *what;
        QFileDevice::Permissions open;
    } cases[] = {
        {"group and others", QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther},
        {"group only", QFile::ReadGroup | QFile::ExeGroup},
        {"others only", QFile::ReadOther | QFile::ExeOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Group or other bits are put back on the existing folder; constructing a TQSetting must
        // clear them again.
        QFile::setPermissions(sandbox.baseDir(), owner | c.open);
        EXPECT_EQ(TQSetting().BaseDir(), sandbox.baseDir());
        EXPECT_EQ(QFileInfo(sandbox.baseDir()).permissions() & others, 0);
    }
}

TEST(EngineIdentity, FirstStartsAtOnceAgreeOnOneSecret)
{
    Sandbox sandbox;
    // Many readers released together on a fresh account: each must end up
    // with the secret the one conf file holds.
    constexpr int Readers = 8;
    QString secrets[Readers];
    // The latch releases all eight threads together; an exception's message is stored in place of
    // a secret, so it fails the comparison visibly.
    std::latch start(Readers);
    std::vector<std::thread> threads;
    for (int i = 0; i < Readers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                secrets[i] = TQSetting().Rpc_Secret;
            } catch (const std::exception &e) {
                secrets[i] = QString::fromUtf8(e.what());
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    const QByteArray conf = ReadFile(sandbox.baseDir() + QStringLiteral("/aria2.conf"));
    for (const QString &secret : secrets)
        EXPECT_EQ("rpc-secret=" + secret.toUtf8() + "\n", conf);
}

TEST(EngineIdentity, NoEngineRunning)
{
    Sandbox sandbox;
    TQSetting identity;
    // A stale port value; Rpc_Pid, finding no engine, resets it to the sandbox's port.
    identity.Rpc_PortV = 1;
    EXPECT_EQ(identity.Rpc_Pid(), 0);
    EXPECT_EQ(identity.Rpc_PortV, sandbox.port());
    EXPECT_EQ(identity.Rpc_Port(), sandbox.port());
    EXPECT_FALSE(identity.IsLive());
}

TEST(EngineIdentity, DeletedEngineIsWrittenAgain)
{
    Sandbox sandbox;
    TQSetting identity;
    ASSERT_TRUE(QFile::remove(sandbox.enginePath()));
    EXPECT_EQ(identity.ExecExe(), sandbox.enginePath());
    EXPECT_TRUE(QFileInfo(sandbox.enginePath()).isExecutable());
}

TEST(EngineIdentity, MissingDataFolderIsCreatedUnusableOneFails)
{
    Sandbox sandbox;
    const QString fresh = sandbox.root() + QStringLiteral("/fresh/share");
    // XDG_DATA_HOME decides where the base folder goes: a missing path is created, while one that
    // is a regular file makes construction throw.
    qputenv("XDG_DATA_HOME", fresh.toUtf8());
    EXPECT_EQ(TQSetting().BaseDir(), fresh + QStringLiteral("/Velmo2"));
    EXPECT_TRUE(QFileInfo(fresh + QStringLiteral("/Velmo2")).isDir());

    const QString file = WriteFile(sandbox.root() + QStringLiteral("/plain-file"), "x");
    qputenv("XDG_DATA_HOME", file.toUtf8());
    EXPECT_THROW(TQSetting(), std::runtime_error);
}

TEST(EngineIdentity, DefaultPortComesFromTheEnvironmentWhenValid)
{
    Sandbox sandbox;
    const struct
    {
        const char *value;
        int expected;
    } cases[] = {{nullptr, 6800}, {"7123", 7123}, {"abc", 6800}, {"0", 6800}, {"70000", 6800}};
    for (const auto &c : cases) {
        if (c.value)
            qputenv("VELMO2_RPC_PORT", c.value);
        else
            qunsetenv("VELMO2_RPC_PORT");
        EXPECT_EQ(TQSetting::DefaultPort(), c.expected) << (c.value ? c.value : "unset");
    }
}

TEST(EngineIdentity, PortIsReadFromTheEnginesCommandLine)
{
    Sandbox sandbox;
    const struct
    {
        QString argument;
        int expected; // 0: the default port
    } cases[] = {
        {QStringLiteral("--rpc-listen-port=6801"), 6801},
        {QStringLiteral("--RPC-Listen-Port=7010"), 7010},
        {QStringLiteral("--rpc-listen-port="), 0},
        {QStringLiteral("--rpc-listen-port=99999999999"), 0},
        {QStringLiteral("--dir=/tmp"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        StandInEngine standIn(sandbox.enginePath(),
                              {QStringLiteral("--enable-rpc=true"), c.argument});
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Pid(), standIn.pid());
        EXPECT_EQ(identity.Rpc_PortV, c.expected ? c.expected : sandbox.port());
    }
}

TEST(EngineIdentity, PortSearchAndLiveness)
{
    Sandbox sandbox;
    HttpServer listener;
    {
        // The engine's own port answers: that is the port, and the engine is live.
        StandInEngine standIn(sandbox.enginePath(),
                              {QStringLiteral("--rpc-listen-port=%1").arg(listener.port())},
                              listener.listeningDescriptor());
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Port(), listener.port());
        EXPECT_TRUE(identity.IsLive());
    }
    {
        // The port on the command line answers, but another program listens
        // there: it is passed over, and nothing is live.
        qputenv("VELMO2_RPC_PORT", QByteArray::number(listener.port() - 99));
        StandInEngine standIn(sandbox.enginePath(),
                              {QStringLiteral("--rpc-listen-port=%1").arg(listener.port())});
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Port(), listener.port() + 1);
        EXPECT_FALSE(identity.IsLive());
        // EnginePortAnswers is false because the process at standIn.pid() holds no listener on
        // that port, while PortAnswers only asks whether anything answers.
        EXPECT_FALSE(TQSetting::EnginePortAnswers(standIn.pid(), listener.port()));
        EXPECT_TRUE(TQSetting::PortAnswers(listener.port()));
        // The port variable goes back to the sandbox's port for the cases that follow.
        qputenv("VELMO2_RPC_PORT", QByteArray::number(sandbox.port()));
    }
    {
        // The engine holds 127.0.0.1 at its port, and another program the IPv6
        // wildcard there, which a connection to 127.0.0.1 may reach: one
        // listener of the engine's is not enough, all of them must be.
        StandInEngine standIn(sandbox.enginePath(),
                              {QStringLiteral("--rpc-listen-port=%1").arg(listener.port())},
                              listener.listeningDescriptor());
        QTcpServer foreign;
        ASSERT_TRUE(foreign.listen(QHostAddress::AnyIPv6, quint16(listener.port())))
            << foreign.errorString().toStdString();
        EXPECT_FALSE(platform::portsListenedOnlyBy(standIn.pid()).contains(listener.port()));
        EXPECT_FALSE(TQSetting::EnginePortAnswers(standIn.pid(), listener.port()));
        foreign.close();
        EXPECT_TRUE(platform::portsListenedOnlyBy(standIn.pid()).contains(listener.port()));
    }
    {
        // A port at or past the end of the search range is tried once; the
        // next one is returned without a try, and liveness probes that one.
        const int silent = FreeLocalPort();
        // With the search start 100 below, silent lies past the range's end and nothing listens on
        // it, so both Rpc_Port and PortOf give silent + 1.
        qputenv("VELMO2_RPC_PORT", QByteArray::number(silent - 100));
        StandInEngine standIn(sandbox.enginePath(),
                              {QStringLiteral("--rpc-listen-port=%1").arg(silent)});
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Port(), silent + 1);
        EXPECT_EQ(identity.PortOf(identity.Rpc_Pid()), silent + 1);
    }
}

} // namespace
