#include "engine/QSetting.h"

#include "app/SettingsStore.h"
#include "platform/Paths.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"
#include "sys/Fun.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(EngineIdentity, FreshAccountGetsFolderEngineCopyAndSecret)
{
    Sandbox sandbox;
    TQSetting identity;
    EXPECT_EQ(identity.BaseDir(), sandbox.baseDir());
    EXPECT_TRUE(QFileInfo(sandbox.baseDir()).isDir());
    EXPECT_EQ(identity.ExecExe(), sandbox.enginePath());
    EXPECT_TRUE(QFileInfo(sandbox.enginePath()).isExecutable());
    EXPECT_EQ(ReadFile(sandbox.enginePath()), ReadFile(platform::installedEngine()));

    static const QRegularExpression hex32(QStringLiteral("\\A[0-9A-F]{32}\\z"));
    EXPECT_TRUE(hex32.match(identity.Rpc_Secret).hasMatch()) << identity.Rpc_Secret.toStdString();
    // The word behind the secret is the user's own, kept with the settings.
    const QString word = ReadSetting(QStringLiteral("RpcSecretWord"));
    EXPECT_EQ(word.size(), 7);
    EXPECT_EQ(identity.Rpc_Secret, TextDigest(identity.ExecExe() + word));
    EXPECT_EQ(TQSetting().Rpc_Secret, identity.Rpc_Secret);
}

TEST(EngineIdentity, SecretWordDiffersBetweenAccounts)
{
    QString first, second;
    {
        Sandbox sandbox;
        TQSetting identity;
        first = ReadSetting(QStringLiteral("RpcSecretWord"));
    }
    {
        Sandbox sandbox;
        TQSetting identity;
        second = ReadSetting(QStringLiteral("RpcSecretWord"));
    }
    EXPECT_NE(first, second);
}

TEST(EngineIdentity, NoEngineRunning)
{
    Sandbox sandbox;
    TQSetting identity;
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
                              {QStringLiteral("--rpc-listen-port=%1").arg(listener.port())});
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Port(), listener.port());
        EXPECT_TRUE(identity.IsLive());
    }
    {
        // A port at or past the end of the search range is tried once; the
        // next one is returned without a try, and liveness probes that one.
        const int silent = FreeLocalPort();
        qputenv("VELMO2_RPC_PORT", QByteArray::number(silent - 100));
        StandInEngine standIn(sandbox.enginePath(),
                              {QStringLiteral("--rpc-listen-port=%1").arg(silent)});
        TQSetting identity;
        EXPECT_EQ(identity.Rpc_Port(), silent + 1);
        EXPECT_EQ(identity.PortOf(identity.Rpc_Pid()), silent + 1);
    }
}

} // namespace
