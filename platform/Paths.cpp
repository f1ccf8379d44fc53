#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

static QString xdg(const char *variable, const char *fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

QString dataHome()
{
    return xdg("XDG_DATA_HOME", ".local/share");
}

QString configHome()
{
    return xdg("XDG_CONFIG_HOME", ".config");
}

QString runtimeDir()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return value.isEmpty() ? QDir::tempPath() : value;
}

QString privateRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    // Without a runtime folder (su, ssh without a login session) the folder
    // is the user's own by construction, under the cache folder in the home:
    // a name in the shared temporary folder could be made first by another
    // user, who would then hold our lock or our channel.
    const QString cache = xdg("XDG_CACHE_HOME", ".cache");
    if (!QDir().mkpath(cache))
        return QString();
    const QString dir = cache + QStringLiteral("/velmo2-runtime");
    const QByteArray name = QFile::encodeName(dir);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Checked all the same: a link or a folder of someone else's is not ours.
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return QString();
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return QString();
    return dir;
}

QString desktopFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return path.isEmpty() ? QDir::homePath() + QLatin1String("/Desktop") : path;
}

QString downloadFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return path.isEmpty() ? QDir::homePath() + QLatin1String("/Downloads") : path;
}

QString tempFolder()
{
    return QDir::tempPath();
}

QString installedEngine()
{
    return QStandardPaths::findExecutable(QStringLiteral("aria2c"));
}

QString ownExecutable()
{
    const QString viaProc = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!viaProc.isEmpty())
        return viaProc;
    return QCoreApplication::applicationFilePath();
}

QString resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (!file.isEmpty())
        return file;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + QLatin1Char('/') + info.fileName();
}

} // namespace platform
