#include "store/SettingsStore.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>

namespace {

QString settingsPath()
{
    return platform::configHome() + QLatin1String("/Zirora.conf");
}

// Settings file names are case sensitive; engine option names contain "-"
// only, but "/" would open a group, so keep names in one flat section.
QString keyFor(const QString &name)
{
    QString key = name;
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QLatin1String("Zirora/") + key;
}

void restrictToUser(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString readValue(QSettings &settings, const QString &name)
{
    const QVariant value = settings.value(keyFor(name));
    if (!value.isValid() || !value.canConvert<QString>())
        return QString();
    return value.toString();
}

// A file the settings reader would take apart silently: it stops at a syntax
// error, and binary junk would come back as made-up keys.
bool isUnreadable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return false;
    // Text that is not UTF-8 does not come back unchanged from a round trip.
    if (bytes.contains('\0') || QString::fromUtf8(bytes).toUtf8() != bytes)
        return true;
    QSettings probe(path, QSettings::IniFormat);
    return probe.status() == QSettings::FormatError;
}

// A writer killed between making the lock file and writing its name into it
// leaves a lock that names nobody; the settings' own wait would only give up
// on it after half a minute. A live writer fills its lock at once, so one that
// is still empty or cut short after a second was abandoned.
void clearAbandonedLock(const QString &path)
{
    const QString lockPath = path + QLatin1String(".lock");
    if (!QFile::exists(lockPath))
        return;
    QLockFile lock(lockPath);
    lock.setStaleLockTime(1000);
    if (lock.tryLock(0))
        lock.unlock();
}

} // namespace

QString SettingsFilePath()
{
    return settingsPath();
}

QString GetOrSet(const QString &name, const QString &value)
{
    QString result;
    try {
        const QString path = settingsPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (isUnreadable(path)) {
            // Keep an unreadable file aside instead of writing over it.
            const QString aside = path + QLatin1String(".bad");
            QFile::remove(aside);
            QFile::rename(path, aside);
        }
        QSettings settings(path, QSettings::IniFormat);
        result = readValue(settings, name);
        if (value == QLatin1String(ReadOnlySentinel))
            return result;
        if (result != value) {
            // Made private from the start; one that someone opened up is
            // closed before anything more goes into it. The writer replaces
            // the file with one of the same mode.
            if (!QFile::exists(path)) {
                QFile create(path);
                if (create.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
                    create.close();
            } else {
                restrictToUser(path);
            }
            clearAbandonedLock(path);
            const QVariant before = settings.value(keyFor(name));
            settings.setValue(keyFor(name), value);
            settings.sync();
            if (settings.status() == QSettings::AccessError) {
                // Not written: the text stays as it stood, also for the next
                // reader in this process (the reader keeps unwritten values).
                if (before.isValid())
                    settings.setValue(keyFor(name), before);
                else
                    settings.remove(keyFor(name));
                return result;
            }
            result = readValue(settings, name);
        }
    } catch (...) {
    }
    return result;
}

qint64 ReadSettingAsInteger(const QString &name)
{
    bool ok = false;
    const qint64 number = ReadSetting(name).trimmed().toLongLong(&ok);
    return ok ? number : 0;
}
