/*
 * Writes the files that tell Chromium, Google Chrome and Firefox where the native messaging host
 * program lives and which extension may call it. The host's path is taken from the program's own
 * folder. Each browser's manifest text is built as JSON and compared with what is already on disk.
 * Only a file that differs or is missing gets rewritten.
 */
#include "store/BrowserHosts.h"

#include "platform/Paths.h"
#include "sys/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// All three browsers use the same file name, each in its own folder; for example
// "org.velmo2.capture.json".
QString manifestFileName()
{
    return QLatin1String(BrowserHostName) + QStringLiteral(".json");
}

} // namespace

QString BrowserHostPath(const QString &programPath)
{
    // The host sits beside the program: for "/opt/x/prog" this gives "/opt/x/velmo2-capture-host".
    return QFileInfo(programPath).absolutePath() + QStringLiteral("/velmo2-capture-host");
}

QString BrowserHostManifest(const QString &hostPath, bool firefox)
{
    JsonNode manifest;
    manifest.setObject();
    manifest.addString(QStringLiteral("name"), QLatin1String(BrowserHostName));
    manifest.addString(QStringLiteral("description"), QStringLiteral("Velmo2: 从浏览器下载"));
    manifest.addString(QStringLiteral("path"), hostPath);
    manifest.addString(QStringLiteral("type"), QStringLiteral("stdio"));
    JsonNode &allowed = manifest.add(firefox ? QStringLiteral("allowed_extensions")
                                             : QStringLiteral("allowed_origins"));
    allowed.setArray();
    allowed.appendString(
        firefox ? QString::fromLatin1(FirefoxExtensionId)
                : QStringLiteral("chrome-extension://%1/").arg(QLatin1String(ChromiumExtensionId)));
    // The trailing newline is part of the text that EnsureBrowserHostManifests compares byte for
    // byte with the file on disk.
    return manifest.toJson(JsonNode::Layout::Formatted) + QLatin1Char('\n');
}

QStringList BrowserHostManifestPaths()
{
    const QString config = platform::configHome();
    return {config + QStringLiteral("/chromium/NativeMessagingHosts/") + manifestFileName(),
            config + QStringLiteral("/google-chrome/NativeMessagingHosts/") + manifestFileName(),
            QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts/") +
                manifestFileName()};
}

bool EnsureBrowserHostManifests(const QString &programPath)
{
    const QString host = BrowserHostPath(programPath);
    // Without an executable host, no manifest is written and the result is false.
    if (!QFileInfo(host).isExecutable())
        return false;
    bool current = true;
    for (const QString &path : BrowserHostManifestPaths()) {
        const QByteArray text =
            BrowserHostManifest(host, path.contains(QLatin1String("/.mozilla/"))).toUtf8();
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
            continue;
        existing.close();
        // QSaveFile replaces the file only on commit, so a failed write leaves the old file whole.
        // One failing path does not stop the others; it only makes the result false.
        QSaveFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(text) != text.size() || !file.commit())
            current = false;
    }
    return current;
}
