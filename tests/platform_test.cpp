/*
 * Tests the Linux platform layer: XDG paths, ELF bitness, ending and finding processes, detached
 * starts, the single-instance lock, deleting a tree and the clipboard. Child processes are started
 * with QProcess through /bin/sh or flock(1), and their state is read back from /proc, so the tests
 * need Linux, those programs and /usr/bin/aria2c. EnvScope changes one environment variable for a
 * block and puts it back. Sandbox supplies the home and XDG folders the paths are checked against.
 */
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/System.h"

#include "support/Sandbox.h"
#include "sys_printers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString dataFile(const char *name)
{
    // VELMO2_TEST_DATA is a string literal macro, joined to "/" by literal concatenation.
    return QStringLiteral(VELMO2_TEST_DATA "/") + QLatin1String(name);
}

// Sets an environment variable for one scope; unset when value is null.
class EnvScope
{
public:
    // qgetenv gives a null QByteArray for an unset variable, so m_saved records whether the
    // variable was set at all, not only its value.
    EnvScope(const char *name, const QByteArray &value) : m_name(name), m_saved(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope()
    {
        // Checking isNull rather than isEmpty restores an unset variable as unset and a set but
        // empty one as empty.
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }

private:
    const char *m_name;
    QByteArray m_saved;
};

// A child process started through /bin/sh that reports "ready" once set up.
class Child
{
public:
    explicit Child(const QString &script)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    }
    ~Child()
    {
        // Kills a child that is still running so none outlives its test, waiting up to 5 s for it
        // to be reaped.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitReady()
    {
        // Output can arrive in pieces, so it accumulates until "ready" appears; ten seconds with
        // no new output gives false.
        while (!m_output.contains("ready")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            m_output += m_process.readAll();
        }
        return true;
    }
    qint64 pid() const { return m_process.processId(); }
    bool finishes() { return m_process.waitForFinished(10000); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

bool isLive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The stat line reads "pid (comm) state …"; the state letter sits two characters after the
    // last ')', since comm may itself hold ')'. For "42 (sleep) Z 1" it is Z, a zombie, which
    // counts as not live, as does a missing file.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

TEST(Paths, FollowTheXdgVariables)
{
    Sandbox sandbox;
    EXPECT_EQ(platform::dataHome(), sandbox.dataHome());
    EXPECT_EQ(platform::configHome(), sandbox.configHome());
    EXPECT_EQ(platform::runtimeDir(), sandbox.root() + QStringLiteral("/run"));
    {
        EnvScope data("XDG_DATA_HOME", QByteArray());
        EnvScope config("XDG_CONFIG_HOME", "relative/is/ignored");
        // An unset variable and a relative one both fall back to the home folder's defaults.
        EXPECT_EQ(platform::dataHome(), sandbox.home() + QStringLiteral("/.local/share"));
        EXPECT_EQ(platform::configHome(), sandbox.home() + QStringLiteral("/.config"));
    }
    {
        EnvScope config("XDG_CONFIG_HOME",
                        (sandbox.root() + QStringLiteral("/elsewhere/")).toUtf8());
        // A trailing slash on the variable is dropped.
        EXPECT_EQ(platform::configHome(), sandbox.root() + QStringLiteral("/elsewhere"));
    }
    // Found on PATH, whichever of its folders names it first.
    EXPECT_EQ(QFileInfo(platform::installedEngine()).canonicalFilePath(),
              QStringLiteral("/usr/bin/aria2c"));
    // ownExecutable must return the fully resolved path.
    EXPECT_EQ(platform::ownExecutable(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

TEST(Executables, SixtyFourBitTest)
{
    Sandbox sandbox;
    EXPECT_TRUE(platform::is64BitExecutable(QStringLiteral("/usr/bin/aria2c")));
    EXPECT_TRUE(platform::is64BitExecutable(platform::ownExecutable()));
    // Rejected cases: a 32-bit ELF header, a missing file, a file shorter than the ELF magic, a
    // script and a folder.
    EXPECT_FALSE(platform::is64BitExecutable(dataFile("elf32-header.bin")));
    EXPECT_FALSE(platform::is64BitExecutable(sandbox.root() + QStringLiteral("/missing")));
    EXPECT_FALSE(platform::is64BitExecutable(
        WriteFile(sandbox.root() + QStringLiteral("/short"), "\177EL")));
    EXPECT_FALSE(platform::is64BitExecutable(
        WriteFile(sandbox.root() + QStringLiteral("/text"), "#!/bin/sh\necho\n")));
    EXPECT_FALSE(platform::is64BitExecutable(sandbox.root()));
    // A 64-bit test program runs only on a 64-bit system.
    if (sizeof(void *) == 8) {
        EXPECT_TRUE(platform::is64BitSystem());
    }
}

TEST(Processes, EndProcessById)
{
    // 0 means nothing ended: this holds for its own pid, and for 0 and -1, which kill() reads as
    // the caller's process group and every process it may signal.
    EXPECT_EQ(platform::endProcessById(platform::currentProcessId(), 0), 0);
    EXPECT_EQ(platform::endProcessById(0, 0), 0);
    EXPECT_EQ(platform::endProcessById(-1, 0), 0);

    // Ends on the request.
    Child polite(QStringLiteral("echo ready; exec sleep 60"));
    ASSERT_TRUE(polite.waitReady());
    const qint64 politePid = polite.pid();
    // 1 means the process ended within the wait after the polite request.
    EXPECT_EQ(platform::endProcessById(politePid, 5000), 1);
    ASSERT_TRUE(polite.finishes());
    // CrashExit shows the child died by a signal rather than by exiting.
    EXPECT_EQ(polite.process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(platform::endProcessById(politePid, 0), 0) << "a process that is gone";

    // Ignores the request and must be forced.
    Child stubborn(QStringLiteral("trap '' TERM; echo ready; exec sleep 60"));
    // waitReady ensures the TERM trap is set before any signal arrives; otherwise the first signal
    // would end the child and give 1.
    ASSERT_TRUE(stubborn.waitReady());
    // 2 means the process was still there after 200 ms and had to be forced; isLive then also
    // counts a zombie that is not yet reaped as gone.
    EXPECT_EQ(platform::endProcessById(stubborn.pid(), 200), 2);
    EXPECT_FALSE(isLive(stubborn.pid()));
    ASSERT_TRUE(stubborn.finishes());
}

TEST(Processes, FindsAProcessByItsExecutable)
{
    Sandbox sandbox;
    // The copy of sleep has a space in its name, so the executable path must be matched whole;
    // before the copy starts, the lookup gives 0.
    const QString copy = sandbox.root() + QStringLiteral("/my sleeper");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    EXPECT_EQ(platform::findProcessByExecutable(copy).pid, 0);
    EXPECT_EQ(platform::findProcessByExecutable(QString()).pid, 0);

    QProcess child;
    child.start(copy, {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted());
    const platform::ProcessMatch match = platform::findProcessByExecutable(copy);
    EXPECT_EQ(match.pid, child.processId());
    EXPECT_EQ(match.commandLine, copy + QStringLiteral(" 60"));
    EXPECT_EQ(platform::executableOfProcess(child.processId()), copy);
    EXPECT_EQ(platform::executablesOfAllProcesses().value(child.processId()), copy);
    EXPECT_FALSE(platform::isInstanceOfThisProgram(child.processId()));
    EXPECT_TRUE(platform::isInstanceOfThisProgram(platform::currentProcessId()));
    EXPECT_FALSE(platform::isInstanceOfThisProgram(0));

    // Named through a linked folder, as a home folder on another disk is:
    // the kernel reports the resolved path, and the process is still found.
    const QString linkedFolder = sandbox.root() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(sandbox.root(), linkedFolder));
    const QString viaLink = linkedFolder + QStringLiteral("/my sleeper");
    // Through a linked folder the resolved paths are equal, so a lookup by either spelling finds
    // the one process.
    EXPECT_EQ(platform::resolvedPath(viaLink), platform::resolvedPath(copy));
    EXPECT_EQ(platform::findProcessByExecutable(viaLink).pid, child.processId());

    // Replaced on disk while it runs (a package upgrade): still found, by
    // either name.
    ASSERT_TRUE(QFile::remove(copy));
    // Once the file is removed, Linux reports the running process's executable link with a "
    // (deleted)" suffix, yet the lookup still matches.
    EXPECT_EQ(platform::resolvedPath(viaLink), platform::resolvedPath(copy));
    EXPECT_EQ(platform::findProcessByExecutable(copy).pid, child.processId());
    EXPECT_EQ(platform::findProcessByExecutable(viaLink).pid, child.processId());

    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(platform::findProcessByExecutable(copy).pid, 0);
}

TEST(Processes, DetachedStartOutlivesItsStarter)
{
    Sandbox sandbox;
    const QString copy = sandbox.root() + QStringLiteral("/detached-sleeper");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    // The detached child's working folder is set to the sandbox home.
    ASSERT_TRUE(platform::startDetached(copy, {QStringLiteral("60")}, sandbox.home()));
    qint64 pid = 0;
    // The detached process appears asynchronously, so it is polled for up to 250 × 20 ms, five
    // seconds.
    for (int i = 0; i < 250 && pid == 0; ++i) {
        pid = platform::findProcessByExecutable(copy).pid;
        if (pid == 0)
            QThread::msleep(20);
    }
    ASSERT_NE(pid, 0);
    // As a session leader with its own group, it is not reached by signals sent to the test's
    // process group.
    EXPECT_EQ(::getsid(pid_t(pid)), pid_t(pid)) << "runs in a session of its own";
    EXPECT_NE(::getpgid(pid_t(pid)), ::getpgid(0));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), sandbox.home());
    EXPECT_EQ(platform::endProcessById(pid, 3000), 1);
}

TEST(InstanceLock, HeldUntilItsHolderDies)
{
    Sandbox sandbox;
    const QString lockFile = sandbox.root() + QStringLiteral("/run/Velmo2test.lock");
    // flock(1) takes the same kind of lock; -F keeps it in the process we kill.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/usr/bin/flock"),
                {QStringLiteral("-F"), lockFile, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("echo ready; exec sleep 60")});
    // Once ready is read the lock is already held, since flock takes it before running the shell;
    // SIGKILL below frees it when the kernel closes the dead process's descriptors.
    ASSERT_TRUE(child.waitForReadyRead(10000));
    ASSERT_TRUE(child.readAll().contains("ready"));

    // Both an immediate try and a 200 ms wait fail while another process holds the lock.
    EXPECT_FALSE(platform::acquireInstanceLock(QStringLiteral("Velmo2test")));
    EXPECT_FALSE(platform::acquireInstanceLock(QStringLiteral("Velmo2test"), 200));

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_TRUE(platform::acquireInstanceLock(QStringLiteral("Velmo2test")));

    // Now we hold it: another process cannot take it.
    QProcess probe;
    // -n fails at once instead of waiting, and -E 7 makes that failure exit with 7, so a 7 proves
    // the lock is held against others.
    probe.start(QStringLiteral("/usr/bin/flock"),
                {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("7"), lockFile,
                 QStringLiteral("true")});
    ASSERT_TRUE(probe.waitForFinished());
    EXPECT_EQ(probe.exitCode(), 7);
    // Nor does a program we start inherit it.
    QProcess heir;
    // $$ is the shell itself, so ls lists the descriptors the started program received; the lock
    // file must not be among them.
    heir.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd")});
    ASSERT_TRUE(heir.waitForFinished());
    EXPECT_FALSE(heir.readAllStandardOutput().contains("Velmo2test.lock"));
}

TEST(InstanceLock, WaitsForAHolderThatIsEnding)
{
    Sandbox sandbox;
    const QString lockFile = sandbox.root() + QStringLiteral("/run/Velmo2wait.lock");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/usr/bin/flock"),
                {QStringLiteral("-F"), lockFile, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("echo ready; exec sleep 0.5")});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    // The holder exits after 0.5 s, well inside the 20 s wait, so the wait must keep retrying
    // until the lock frees.
    EXPECT_TRUE(platform::acquireInstanceLock(QStringLiteral("Velmo2wait"), 20000));
    child.waitForFinished();
}

TEST(InstanceLock, DoesNotFollowAPlantedLink)
{
    Sandbox sandbox;
    const QString target = sandbox.root() + QStringLiteral("/victim");
    const QString lockFile = sandbox.root() + QStringLiteral("/run/Velmo2link.lock");
    // A link is planted at the lock path, pointing to a file that does not exist.
    ASSERT_TRUE(QFile::link(target, lockFile));
    platform::acquireInstanceLock(QStringLiteral("Velmo2link"));
    // The result of acquiring is ignored; only the target's absence counts, showing that opening
    // the lock did not create a file through the link.
    EXPECT_FALSE(QFile::exists(target));
}

TEST(InstanceLock, IsPerUserWithoutARuntimeFolder)
{
    Sandbox sandbox;
    EnvScope runtime("XDG_RUNTIME_DIR", QByteArray());
    EnvScope temp("TMPDIR", sandbox.root().toUtf8());
    // Without a runtime folder the lock is not in the shared temporary folder
    // itself, so a lock of the plain name there (as another user could hold
    // it) does not block us.
    const QString plain = sandbox.root() + QStringLiteral("/Velmo2tmp.lock");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/usr/bin/flock"),
                {QStringLiteral("-F"), plain, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("echo ready; exec sleep 60")});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    // Succeeds even though the child holds a lock of the plain name in TMPDIR.
    EXPECT_TRUE(platform::acquireInstanceLock(QStringLiteral("Velmo2tmp")));
    EXPECT_FALSE(platform::acquireInstanceLock(QStringLiteral("Velmo2tmp")))
        << "a second open in this process is a second instance";
    // It lives in the user's own 0700 folder below the home, where nobody
    // else can make it first; nothing of ours is left in the shared folder.
    const QString folder = sandbox.home() + QStringLiteral("/.cache/velmo2-runtime");
    // No per-user folder or per-user lock name is made in the shared folder either.
    EXPECT_FALSE(QFileInfo::exists(sandbox.root() + QStringLiteral("/velmo2-%1").arg(::getuid())));
    EXPECT_FALSE(
        QFileInfo::exists(sandbox.root() + QStringLiteral("/Velmo2tmp-%1.lock").arg(::getuid())));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Velmo2tmp.lock")));
    // Every group and other permission bit must be clear.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
              0);
    child.kill();
    child.waitForFinished();
}

TEST(Shell, DeleteTree)
{
    Sandbox sandbox;
    const QString tree = sandbox.root() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/a/b/c.bin"), "data");
    WriteFile(tree + QStringLiteral("/top.txt"), "data");
    const QString outside = WriteFile(sandbox.root() + QStringLiteral("/outside/keep.txt"), "keep");
    // A link inside the tree points at a folder outside it.
    ASSERT_TRUE(
        QFile::link(sandbox.root() + QStringLiteral("/outside"), tree + QStringLiteral("/link")));

    EXPECT_TRUE(platform::deleteTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(ReadFile(outside), QByteArray("keep")) << "a link inside is removed, not followed";

    // Returns false when nothing was there, and for an empty path.
    EXPECT_FALSE(platform::deleteTree(tree)) << "nothing there";
    EXPECT_FALSE(platform::deleteTree(QString()));
}

TEST(Shell, CopyToClipboard)
{
    // CRLF line ends and non-ASCII text must reach the clipboard unchanged.
    EXPECT_TRUE(platform::copyToClipboard(QStringLiteral("{\r\n  \"gid\":\"下载\"\r\n}")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{\r\n  \"gid\":\"下载\"\r\n}"));
}
