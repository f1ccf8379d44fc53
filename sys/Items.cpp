/*
 * Sorts handed-over texts into links, local paths and metalink files by their text alone, and
 * finds where the item arguments of a command line start.
 */
#include "sys/Items.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

bool IsLinkItem(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return text.startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive) || scheme.match(text).hasMatch();
}

bool IsAddableLink(const QString &text)
{
    static const char *const Schemes[] = {"http://", "https://", "ftp://", "sftp://", "magnet:?"};
    for (const char *scheme : Schemes)
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

QString LocalItemPath(const QString &text)
{
    if (!text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return text;
    const QUrl url(text);
    return url.isLocalFile() ? url.toLocalFile() : text;
}

bool IsMetalinkFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("metalink") || suffix == QLatin1String("meta4");
}

int FirstItemArgument(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments[1] == QLatin1String("AddItem"))
        return 2;
    const QString first = arguments[1];
    if (IsLinkItem(first) || QFileInfo(LocalItemPath(first)).isFile())
        return 1;
    return 2;
}
