/*
 * Hands work to the desktop and the shell: it builds /bin/sh command lines, opens URLs and files,
 * shows files in the file manager over D-Bus, deletes trees and sets the clipboard.
 */
#include "platform/Shell.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace platform {

// command goes in as written, so it may be a full shell pipeline; only marker is quoted. For
// example, "make # x" with FAILED gives "( (make # x\n) || echo 'FAILED' )".
QStringList shellCommandWithFailureMarker(const QString &command, const QString &marker)
{
    // The line break ends a trailing comment in command before the closing parenthesis.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("( (%1\n) || echo %2 )").arg(command, shellQuote(marker))};
}

QString shellQuote(const QString &text)
{
    QString quoted = text;
    // Each quote becomes close-quote, escaped quote, reopen: it's becomes 'it'\''s'.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

static QUrl urlFor(const QString &target)
{
    const QUrl url(target);
    // A one-letter scheme, as in C:/notes.txt, is taken as a path. Text with no scheme, like
    // /home/a, also becomes a file URL.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(target);
}

bool openTarget(const QString &target)
{
    if (target.isEmpty())
        return false;
    return QDesktopServices::openUrl(urlFor(target));
}

bool showInFileManager(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URLs and a startup id, which is left empty here.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // Blocks for up to three seconds. An error reply or a timeout falls back to opening the
        // folder.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool deleteTree(const QString &path)
{
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    std::error_code error;
    // Nothing there is a failure, as it is for the shell's delete.
    if (path.isEmpty() || !std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return false;
    std::filesystem::remove_all(target, error);
    return !error;
}

bool copyToClipboard(const QString &text)
{
    // Without a QGuiApplication nothing is copied, and the result is true either way.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
    return true;
}

} // namespace platform
