/*
 * Mounts a tmpfs of the requested size at a new folder under the temporary folder and undoes the
 * mount when the object is destroyed. Both mount and umount go through one helper that waits for
 * the tool, kills it if it hangs, and turns a failure into the tool's standard error. The
 * constructor leaves either mounted true or an error; the destructor acts only on a successful
 * mount.
 */
#include "SmallDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// Runs a mount tool; false with its words when it failed or took too long.
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    // A tool gets ten seconds to finish. One that hangs is killed and given two more seconds to be
    // reaped before the QProcess goes out of scope.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        *error = program + QStringLiteral(" did not finish");
        return false;
    }
    // A crash and a nonzero exit both count as failure; error then holds the tool's trimmed
    // standard error, which may be empty.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

} // namespace

// The pid plus a random number keeps parallel test processes, and several disks in one process,
// from sharing a folder.
SmallDisk::SmallDisk(int mebibytes)
    : m_path(QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/velmo2-small-") +
             QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
             QString::number(QRandomGenerator::global()->generate()))
{
    if (!QDir().mkpath(m_path)) {
        m_error = QStringLiteral("cannot make ") + m_path;
        return;
    }
    m_mounted = run(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=%1m").arg(mebibytes), QStringLiteral("tmpfs"), m_path},
                    &m_error);
    // Only the folder made above is removed, so a failed mount leaves nothing behind.
    if (!m_mounted)
        QDir().rmdir(m_path);
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    // Lazily: a file the engine still holds open must not keep it mounted.
    QString error;
    run(QStringLiteral("umount"), {QStringLiteral("-l"), m_path}, &error);
    // Both outcomes are ignored; rmdir can only succeed once the tmpfs is no longer attached
    // there.
    QDir().rmdir(m_path);
}
