#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

QString desktopFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return path.isEmpty() ? QDir::homePath() + QLatin1String("/Desktop") : path;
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

} // namespace platform
