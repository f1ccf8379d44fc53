/*
 * Writes a desktop entry that registers the program for torrent, metalink and magnet items, and
 * keeps it current. EnsureSendToEntry builds the entry text with SendToEntryText, whose Exec
 * argument is quoted by execArgument. It compares a digest of that text with the ShellLinkInfo
 * setting, and rewrites the file only when the entry is missing or the digest differs, copying the
 * icon first when it is missing.
 */
#include "store/SendTo.h"

#include "store/SettingsStore.h"
#include "platform/Paths.h"
#include "sys/Fun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Quoting of an Exec key's argument: inside double quotes, backslash-escape
// ", `, $ and \; the desktop file format then escapes each backslash again.
QString execArgument(const QString &argument)
{
    // Any of these characters, or an empty argument, puts the argument in double quotes: "/opt/My
    // App/velmo2" is quoted for its space, while "/opt/velmo2" stays bare.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out = argument;
    // A lone % would be read as a field code like %U, so it is doubled first, for quoted and bare
    // arguments alike: "100%" becomes "100%%".
    out.replace(QLatin1String("%"), QLatin1String("%%"));
    if (needsQuotes) {
        QString quoted;
        for (QChar c : out) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        out = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // Done after quoting, so the quoting backslashes are doubled too: /a$b becomes "/a\$b" and
    // then "/a\\$b" in the file.
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return out;
}

QString iconFilePath()
{
    return platform::dataHome() + QStringLiteral("/Velmo2/velmo2.png");
}

} // namespace

QString SendToEntryPath()
{
    return platform::dataHome() + QStringLiteral("/applications/velmo2.desktop");
}

QString SendToEntryText(const QString &programPath, const QString &iconPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmo2\n"
                          "GenericName=Download Manager\n"
                          "Comment=右键发送到Velmo2\n"
                          "Exec=%1 AddItem %U\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "Categories=Network;FileTransfer;Qt;\n"
                          "MimeType=application/x-bittorrent;application/metalink+xml;application/metalink4+xml;x-scheme-handler/magnet;\n")
        .arg(execArgument(programPath), iconPath);
}

bool EnsureSendToEntry(const QString &programPath)
{
    const QString entry = SendToEntryPath();
    // The fingerprint covers the program's path and the entry's text, so a
    // moved program or a changed entry rewrites it.
    const QString fingerprint = TextDigest(programPath + entry + SendToEntryText(programPath, iconFilePath()));
    // Both checks must hold: a deleted entry is written again even while the stored fingerprint
    // still matches.
    if (QFileInfo::exists(entry) && ReadSetting(QStringLiteral("ShellLinkInfo")) == fingerprint)
        return true;
    QDir().mkpath(QFileInfo(entry).absolutePath());
    QString icon = iconFilePath();
    if (!QFileInfo::exists(icon)) {
        QDir().mkpath(QFileInfo(icon).absolutePath());
        // When the copy fails, the bare name "velmo2" is written instead, for the desktop to find
        // in its icon theme. A copied icon is made owner-writable and readable by all.
        if (!QFile::copy(QStringLiteral(":/icons/app/velmo2.png"), icon))
            icon = QStringLiteral("velmo2");
        else
            QFile::setPermissions(icon, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // QSaveFile replaces the entry only on commit, so a failed write leaves any earlier entry
    // whole.
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(SendToEntryText(programPath, icon).toUtf8());
    if (!file.commit())
        return false;
    // Stored only after a successful commit, so a failed write is tried again on the next call.
    GetOrSet(QStringLiteral("ShellLinkInfo"), fingerprint);
    return true;
}
