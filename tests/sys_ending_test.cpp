// The application's end is a one-way switch for the whole process, so these
// checks live in an executable of their own.
#include "sys/AppState.h"
#include "sys/CommandRunner.h"
#include "sys/app_Time.h"

#include "support/Sandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Live (not zombie) processes whose process group is group.
QList<qint64> liveMembersOfGroup(qint64 group)
{
    QList<qint64> members;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the command name: state, parent, group.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            members.append(pid);
    }
    return members;
}

} // namespace

TEST(ApplicationEnd, StopsACommandAndAPauseEarly)
{
    Sandbox sandbox;
    ASSERT_FALSE(ApplicationTerminating());
    QTimer::singleShot(300, [] { RequestApplicationEnd(); });

    // $$ is the shell the runner started; everything it starts shares its group.
    const CommandResult result = RunCommand(QStringLiteral("echo $$; sleep 60; echo late"));
    EXPECT_TRUE(ApplicationTerminating());
    EXPECT_EQ(result.code, 0);
    bool ok = false;
    const qint64 shell = result.output.toLongLong(&ok);
    ASSERT_TRUE(ok) << "output so far is evaluated as usual: " << result.output.toStdString();

    QList<qint64> left = liveMembersOfGroup(shell);
    for (int i = 0; i < 100 && !left.isEmpty(); ++i) {
        QThread::msleep(20);
        left = liveMembersOfGroup(shell);
    }
    EXPECT_TRUE(left.isEmpty()) << "the command's processes outlived the runner";

    QElapsedTimer clock;
    clock.start();
    Pause(60000);
    EXPECT_LT(clock.elapsed(), 30000) << "a pause does not wait once the application ends";
}
