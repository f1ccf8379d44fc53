/*
 * Reads and writes single text settings in an INI file in the configuration home, with every name
 * kept as a flat key in one "Zirora" section. GetOrSet opens the file fresh on each call. A file
 * that fails to parse is first moved aside to ".bad". It then reads the name and, unless the value
 * is ReadOnlySentinel, writes it when it differs and reads it back. Any exception gives an empty
 * result. ReadSettingAsInteger parses what ReadSetting returns.
 */
#include "app/SettingsStore.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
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
    // The name "a/b" becomes the key "Zirora/a_b", so no name can open a nested group.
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
    // A missing or non-text value reads as an empty string, the same as an empty value that was
    // stored.
    if (!value.isValid() || !value.canConvert<QString>())
        return QString();
    return value.toString();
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
        bool unreadable = false;
        {
            // The probe lives in its own scope, so it is gone before the rename and before the
            // real QSettings opens the file.
            QSettings probe(path, QSettings::IniFormat);
            unreadable = probe.status() == QSettings::FormatError;
        }
        if (unreadable) {
            // Keep an unreadable file aside instead of writing over it.
            const QString aside = path + QLatin1String(".bad");
            QFile::remove(aside);
            QFile::rename(path, aside);
        }
        QSettings settings(path, QSettings::IniFormat);
        result = readValue(settings, name);
        if (value == QLatin1String(ReadOnlySentinel))
            return result;
        // The file is written only when the stored text differs, so repeating the same value
        // leaves the file untouched.
        if (result != value) {
            if (!QFile::exists(path)) {
                QFile create(path);
                if (create.open(QIODevice::WriteOnly))
                    create.close();
            }
            restrictToUser(path);
            settings.setValue(keyFor(name), value);
            settings.sync();
            // Restricted again after sync, so the file that sync leaves behind is readable and
            // writable by the owner only.
            restrictToUser(path);
            // The result is read back from the store, so a write that did not take shows in what
            // is returned.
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
    // With " 42 " the result is 42, while "abc" or empty text gives 0.
    return ok ? number : 0;
}
