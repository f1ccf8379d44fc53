/*
 * Tests how the program handles TLS when it talks to a remote download engine. A certificate from
 * an authority the test installs is accepted. A self-signed one is refused until the user pins its
 * key or fingerprint. The secret must never reach a peer whose certificate failed. Each
 * RemoteTlsTest case makes openssl certificates in SetUp, serves them from a RemoteAria2 engine or
 * a bare TlsListener, and probes them through CheckRemoteEngine, InspectCertificate, the dialog
 * and the TVelmo2 client. RemoteProgramTest runs the built program as its own process with no
 * session bus, and drives it by command line and, under X, by keys and screenshots.
 */
#include "store/RemoteSecret.h"
#include "store/SettingsStore.h"
#include "e2e/X11Driver.h"
#include "platform/Net.h"
#include "platform/Processes.h"
#include "rpc/HttpTransport.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/RemoteAria2.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/RemoteEngineDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Used by every engine and listener below, and also as a marker: finding it in the bytes a
// listener received means a request carrying the secret went out.
const QString Secret = QStringLiteral("tls-secret-of-the-nas");

class RemoteTlsTest : public ::testing::Test
{
protected:
    // The certificates are made under the sandbox root, so each test gets its own set. If the
    // ASSERT fails, gtest does not run the test body.
    void SetUp() override
    {
        certificates = MakeTestCertificates(sandbox.root() + QStringLiteral("/certificates"));
        ASSERT_TRUE(certificates.ok) << "the openssl command could not make the test certificates";
    }
    // Runs after every test, including ones stopped by an ASSERT, so a remote engine or a trusted
    // authority set by one case does not carry into the next.
    void TearDown() override
    {
        UseLocalEngine();
        UseTestAuthority(QByteArray());
    }
    // Whether a call through the program's client reaches the engine.
    static bool clientReaches(const RemoteAria2 &engine)
    {
        // Switches the program-wide engine to this remote one, with whatever pin is stored for its
        // address at the moment of the call. It then switches back to local before returning, so
        // later checks and teardown begin from the local engine.
        UseRemoteEngine(RemoteEngine{engine.url(), Secret, PinnedPublicKey(engine.url())});
        TVelmo2 client;
        client.Ac_getVersion();
        // getVersion is queued first and ExecList sends it; its result is taken as whether the
        // engine was reached through the client's own TLS path.
        const bool reached = client.ExecList();
        UseLocalEngine();
        return reached;
    }

    Sandbox sandbox;
    // The tests set answer to pick the reply to the dialog's question, and read last() for the
    // question's text.
    MessageLog messages{true};
    TestCertificates certificates;
};

} // namespace

TEST_F(RemoteTlsTest, ACertificateOfATrustedAuthorityIsTaken)
{
    RemoteAria2 engine(sandbox.root() + QStringLiteral("/nas"), Secret,
                       certificates.serverCertificate, certificates.serverKey);
    ASSERT_TRUE(engine.start());
    // Not trusted by the system's authorities, which do not know the test's.
    RemoteCheck check = CheckRemoteEngine(RemoteEngine{engine.url(), Secret, PinnedPublicKey(engine.url())});
    // Checked before any authority is installed, so the failure must be reported as an untrusted
    // certificate and not as some other error; Failure is streamed to show which.
    EXPECT_TRUE(check.CertificateUntrusted) << check.Failure.toStdString();
    // From here the authority that signed the server certificate is trusted, so no pin is needed
    // for this engine.
    UseTestAuthority(certificates.authority.toUtf8());
    check = CheckRemoteEngine(RemoteEngine{engine.url(), Secret, PinnedPublicKey(engine.url())});
    EXPECT_TRUE(check.Ok) << check.Failure.toStdString();
    EXPECT_TRUE(InspectCertificate(engine.url()).Trusted);
    EXPECT_TRUE(clientReaches(engine));
}

TEST_F(RemoteTlsTest, ASelfSignedCertificateIsRefusedUntilItsFingerprintIsPinned)
{
    RemoteAria2 engine(sandbox.root() + QStringLiteral("/nas"), Secret, certificates.selfSigned,
                       certificates.selfSignedKey);
    ASSERT_TRUE(engine.start());
    // No pin has been stored for this address yet, so nothing vouches for the self-signed
    // certificate.
    const RemoteCheck refused = CheckRemoteEngine(RemoteEngine{engine.url(), Secret, PinnedPublicKey(engine.url())});
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.CertificateUntrusted);
    EXPECT_FALSE(clientReaches(engine));

    // InspectCertificate reports what the server presents even when it is untrusted; this is what
    // a user is asked to confirm.
    const PresentedCertificate presented = InspectCertificate(engine.url());
    EXPECT_FALSE(presented.Trusted);
    EXPECT_EQ(presented.Fingerprint, OpensslFingerprint(certificates.selfSigned));

    // Another certificate's fingerprint pinned for the address: still refused.
    PinCertificate(engine.url(), OpensslFingerprint(certificates.serverCertificate));
    EXPECT_FALSE(CheckRemoteEngine(RemoteEngine{engine.url(), Secret, PinnedPublicKey(engine.url())}).Ok);
    EXPECT_FALSE(clientReaches(engine));

    // The fingerprint an older version kept is taken over as the pin of the
    // certificate's key.
    PinCertificate(engine.url(), presented.Fingerprint);
    EXPECT_TRUE(CheckRemoteEngine(RemoteEngine{engine.url(), Secret, PinnedPublicKey(engine.url())}).Ok);
    // Pinning the fingerprint that matches the presented certificate is converted: what is stored
    // afterwards is the key pin.
    EXPECT_EQ(PinnedCertificate(engine.url()), OpensslKeyPin(certificates.selfSigned));
    EXPECT_TRUE(clientReaches(engine));
    EXPECT_EQ(presented.KeyPin, OpensslKeyPin(certificates.selfSigned));

    // "HTTPS://" is the same address, pinned the same way.
    QString upper = engine.url();
    upper.replace(0, 5, QStringLiteral("HTTPS"));
    EXPECT_TRUE(CheckRemoteEngine(RemoteEngine{upper, Secret, PinnedPublicKey(upper)}).Ok);
    // Re-pinning the lower-case address to another key makes the upper-case form fail too, which
    // shows both spellings share a single pin.
    PinCertificate(engine.url(), OpensslKeyPin(certificates.serverCertificate));
    EXPECT_FALSE(CheckRemoteEngine(RemoteEngine{upper, Secret, PinnedPublicKey(upper)}).Ok);
}

TEST_F(RemoteTlsTest, TheDialogPinsTheCertificateOnlyWhenTheUserConfirmsIt)
{
    RemoteAria2 engine(sandbox.root() + QStringLiteral("/nas"), Secret, certificates.selfSigned,
                       certificates.selfSignedKey);
    ASSERT_TRUE(engine.start());
    // The test drives the dialog only through TestConnection and the clear-pin button.
    RemoteEngineDialog dialog(engine.url(), Secret, RemoteEngineDialog::NotKept, false);
    // false stands for the user declining to trust the certificate when the dialog asks.
    messages.answer = false;
    EXPECT_FALSE(dialog.TestConnection());
    // The question shown to the user carries the certificate's fingerprint, the same value openssl
    // computes for it.
    EXPECT_TRUE(messages.last().contains(OpensslFingerprint(certificates.selfSigned)))
        << messages.last().toStdString();
    EXPECT_TRUE(PinnedCertificate(engine.url()).isEmpty());
    EXPECT_TRUE(
        dialog.resultLabel->text().startsWith(QStringLiteral("连接失败: 证书未通过系统验证")));
    messages.answer = true;
    EXPECT_TRUE(dialog.TestConnection());
    // What is stored after confirmation is the key pin, not the fingerprint that was shown.
    EXPECT_EQ(PinnedCertificate(engine.url()), OpensslKeyPin(certificates.selfSigned));

    // "清除证书" forgets it: the certificate is again one to confirm.
    EXPECT_TRUE(dialog.clearPinButton->isEnabled());
    dialog.clearPinButton->click();
    EXPECT_TRUE(PinnedCertificate(engine.url()).isEmpty());
    // With no pin left for the address, the button is disabled again.
    EXPECT_FALSE(dialog.clearPinButton->isEnabled());
    messages.answer = false;
    EXPECT_FALSE(dialog.TestConnection());

    // A pin of another key is replaced once the user confirms the new one.
    PinCertificate(engine.url(), OpensslKeyPin(certificates.serverCertificate));
    // The stored pin names another key, so the question must say the key differs from the one
    // confirmed before, rather than ask for a first confirmation.
    EXPECT_FALSE(dialog.TestConnection());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("与此前确认的不同")))
        << messages.last().toStdString();
    messages.answer = true;
    EXPECT_TRUE(dialog.TestConnection());
    EXPECT_EQ(PinnedCertificate(engine.url()), OpensslKeyPin(certificates.selfSigned));
}

TEST_F(RemoteTlsTest, PinsHoldUnderATrustedAuthorityAndAcrossSessions)
{
    // The test authority signs serverCertificate, so the system check alone would accept it; the
    // pin of the other key must still cause a refusal.
    UseTestAuthority(certificates.authority.toUtf8());
    // A certificate the authority vouches for, but not the key the user accepted.
    {
        // A bare TLS server whose received() returns the bytes it got. It is scoped to this block
        // so it is gone before the loop below.
        TlsListener listener(certificates.serverCertificate, certificates.serverKey);
        ASSERT_TRUE(listener.started);
        PinCertificate(listener.url(), OpensslKeyPin(certificates.selfSigned));
        const RemoteCheck check = CheckRemoteEngine(RemoteEngine{listener.url(), Secret, PinnedPublicKey(listener.url())}, 3000);
        EXPECT_FALSE(check.Ok);
        EXPECT_TRUE(check.CertificateUntrusted) << check.Failure.toStdString();
        // The secret is absent from what the listener got, so the refusal came before the request
        // was sent.
        EXPECT_FALSE(listener.received().contains(Secret.toUtf8()));
    }
    // The pin changes while the listener stays: the next request starts
    // afresh instead of resuming the session agreed under the old pin.
    struct Case
    {
        const char *what;
        QString accepted;
        QString changed;
    } const cases[] = {
        {"key pins", OpensslKeyPin(certificates.selfSigned),
         OpensslKeyPin(certificates.serverCertificate)},
        {"fingerprints kept by an older version", OpensslFingerprint(certificates.selfSigned),
         OpensslFingerprint(certificates.serverCertificate)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TlsListener listener(certificates.selfSigned, certificates.selfSignedKey);
        ASSERT_TRUE(listener.started);
        PinCertificate(listener.url(), c.accepted);
        // Made under the accepted pin; its result is not checked. It sends the request once and
        // leaves a session that a later request could resume.
        CheckRemoteEngine(RemoteEngine{listener.url(), Secret, PinnedPublicKey(listener.url())}, 2000);
        PinCertificate(listener.url(), c.changed);
        const RemoteCheck check = CheckRemoteEngine(RemoteEngine{listener.url(), Secret, PinnedPublicKey(listener.url())}, 2000);
        EXPECT_TRUE(check.CertificateUntrusted) << check.Failure.toStdString();
        // Exactly one copy of the secret arrived, from the first check. A second copy would mean
        // the request under the changed pin reused the old session and went out.
        EXPECT_EQ(listener.received().count(Secret.toUtf8()), 1);
    }
}

TEST_F(RemoteTlsTest, TheSecretNeverReachesAPeerWhoseCertificateFailed)
{
    TlsListener listener(certificates.selfSigned, certificates.selfSignedKey);
    ASSERT_TRUE(listener.started);
    // No pin exists for this listener, so the check fails; 3000 ms bounds the wait.
    EXPECT_FALSE(CheckRemoteEngine(RemoteEngine{listener.url(), Secret, PinnedPublicKey(listener.url())}, 3000).Ok);
    // The listener did present a certificate, so the refusal concerns trust and not an unreachable
    // socket.
    EXPECT_FALSE(InspectCertificate(listener.url(), 3000).Fingerprint.isEmpty());
    UseRemoteEngine(RemoteEngine{listener.url(), Secret, PinnedPublicKey(listener.url())});
    {
        TVelmo2 client;
        client.ReadTimeoutMs = 3000;
        client.Ac_getVersion();
        // Exec is the single-call path, unlike the ExecList used by clientReaches; it too must
        // refuse before sending.
        EXPECT_FALSE(client.Exec());
    }
    UseLocalEngine();
    EXPECT_FALSE(listener.received().contains(Secret.toUtf8()));

    // The same listener, pinned: now the request (and its secret) does go out,
    // which shows the listener would have printed it.
    TlsListener pinned(certificates.selfSigned, certificates.selfSignedKey);
    ASSERT_TRUE(pinned.started);
    // A fingerprint pin, the form an older version kept, is enough to let the request out.
    PinCertificate(pinned.url(), OpensslFingerprint(certificates.selfSigned));
    // Ok stays false because a bare listener does not answer as an engine, yet the secret now
    // appears in what it received.
    EXPECT_FALSE(CheckRemoteEngine(RemoteEngine{pinned.url(), Secret, PinnedPublicKey(pinned.url())}, 2000).Ok);
    EXPECT_TRUE(pinned.received().contains(Secret.toUtf8()));
}

namespace {

// The built program, as a user starts it, on a desktop without a keyring:
// no session bus to reach one (nor to start one, with its password prompt).
class RemoteProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Points the session bus at a socket path in the sandbox that does not exist, so the
        // started program finds no keyring. The old value is saved for TearDown.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sandbox.root().toUtf8() + "/no-bus");
    }
    void TearDown() override
    {
        // An empty saved value is treated as unset, so the variable is removed rather than left
        // set to empty.
        if (bus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    // Starts the built program on the given Qt platform, offscreen by default, with a 10000 ms
    // limit. A failed start is a non-fatal failure and the process object is returned regardless.
    std::unique_ptr<QProcess> start(const QStringList &arguments,
                                    const QString &platform = QStringLiteral("offscreen"))
    {
        bool started = false;
        auto process = StartProgram(arguments, platform, 10000, started);
        EXPECT_TRUE(started);
        return process;
    }
    QString liveCaption(const RemoteAria2 &engine) const
    {
        return QStringLiteral("Velmo2 远程服务 127.0.0.1:") + QString::number(engine.port());
    }

    Sandbox sandbox;
    QByteArray bus;
};

} // namespace

TEST_F(RemoteProgramTest, RemoteFromTheCommandLineAndBackToLocalFromASecondStart)
{
    RemoteAria2 engine(sandbox.root() + QStringLiteral("/nas"), Secret);
    ASSERT_TRUE(engine.start());
    // The secret goes through the environment and is unset right after the start, so only the
    // started process inherits it.
    qputenv("VELMO2_REMOTE_SECRET", Secret.toUtf8());
    auto main = start({QStringLiteral("--remote=") + engine.url()});
    qunsetenv("VELMO2_REMOTE_SECRET");
    ASSERT_TRUE(ProgramWindowUp(main->processId(), 20000));
    EXPECT_EQ(ReadSetting(QStringLiteral("RemoteUse")), QStringLiteral("1"));
    EXPECT_EQ(ReadSetting(QStringLiteral("RemoteUrl")), engine.url());
    // No keyring runs here: the secret is in the settings file, never on the
    // program's command line.
    EXPECT_FALSE(ReadFile(QStringLiteral("/proc/%1/cmdline").arg(main->processId()))
                     .contains(Secret.toUtf8()));
    // Leaves time for a wrongly started local engine to appear before checking that none did.
    QThread::msleep(1500);
    EXPECT_EQ(platform::findProcessByExecutable(sandbox.enginePath()).pid, 0)
        << "a local engine was started";

    // A second start with "--local": the running window switches and starts it.
    auto second = start({QStringLiteral("--local")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    // The running program starts the local engine after the switch, so the test polls for up to
    // 20000 ms.
    EXPECT_TRUE(WaitFor(
        [&] { return platform::findProcessByExecutable(sandbox.enginePath()).pid != 0; }, 20000));
    // The program dropped the variable at its start: its engine never had it.
    const qint64 local = platform::findProcessByExecutable(sandbox.enginePath()).pid;
    // The engine's environment in /proc must not hold the secret the program was started with.
    EXPECT_FALSE(ReadFile(QStringLiteral("/proc/%1/environ").arg(local)).contains(Secret.toUtf8()));
    EXPECT_EQ(main->state(), QProcess::Running) << "the running window was displaced";
    EXPECT_EQ(ReadSetting(QStringLiteral("RemoteUse")), QStringLiteral("0"));
    StopProgram(*main, 20000);
}

TEST_F(RemoteProgramTest, ScreenshotsOfTheRemoteCaptionAndTheDialog)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (the test command runs the suite under Xvfb)";
    RemoteAria2 engine(sandbox.root() + QStringLiteral("/nas"), Secret);
    ASSERT_TRUE(engine.start());
    qputenv("VELMO2_REMOTE_SECRET", Secret.toUtf8());
    auto main = start({QStringLiteral("--remote=") + engine.url()}, QStringLiteral("xcb"));
    qunsetenv("VELMO2_REMOTE_SECRET");
    ASSERT_TRUE(ProgramWindowUp(main->processId(), 20000));
    // Finds the main window by its remote caption, which shows the remote mode reached the title.
    const quint64 window = x11::WaitForWindow(liveCaption(engine), 20000);
    ASSERT_NE(window, 0u) << "no window with the remote caption";
    QThread::msleep(1000); // let it paint
    const QString folder = qEnvironmentVariable("VELMO2_BINARY_DIR");
    // The whole screen, so that the window manager's title bar shows the caption.
    ASSERT_TRUE(x11::Screenshot(0, folder + QStringLiteral("/velmo2-remote-window.png")));
    std::cout << "screenshot: "
              << (folder + QStringLiteral("/velmo2-remote-window.png")).toStdString() << std::endl;

    // A second start naming an address with no secret kept: the window asks.
    auto second =
        start({QStringLiteral("--remote=http://127.0.0.1:1/jsonrpc")}, QStringLiteral("xcb"));
    const quint64 dialog = x11::WaitForWindow(QStringLiteral("远程服务"), 20000);
    ASSERT_NE(dialog, 0u) << "the dialog did not open";
    QThread::msleep(800);
    ASSERT_TRUE(x11::Screenshot(0, folder + QStringLiteral("/velmo2-remote-dialog.png")));
    std::cout << "screenshot: "
              << (folder + QStringLiteral("/velmo2-remote-dialog.png")).toStdString() << std::endl;
    // The second process ends once it has handed over; the dialog belongs to the running window.
    ASSERT_TRUE(second->waitForFinished(20000));
    ASSERT_TRUE(x11::Focus(dialog));
    // Escape closes the dialog, and the test waits for the window to go before stopping the
    // program.
    x11::Key(QStringLiteral("Escape"));
    EXPECT_TRUE(x11::WaitUntilGone(dialog, 10000));
    StopProgram(*main, 20000);
}
