// Any text pasted where links go, read as a curl or aria2c command: never a
// crash, and whatever the paste holds, what would reach the engine after the
// checks is one of the options the dialog shows, with no control character in
// it, and the links are links without one.
#include "service/wayin/PastedCommand.h"
#include "sys/BrowserItem.h"

#include <QSet>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList words;
    PastedCommand::Split(text, words);
    if (!PastedCommand::LooksLikeCommand(text))
        return 0;
    const PastedCommand command = PastedCommand::Parse(text);
    command.refusedMessage();
    if (!command.error.isEmpty())
        return 0;
    for (const QString &link : command.links)
        if (!HasNoControlCharacters(link))
            __builtin_trap();
    static const QSet<QString> Allowed{
        QStringLiteral("out"),        QStringLiteral("split"),
        QStringLiteral("max-connection-per-server"), QStringLiteral("user-agent"),
        QStringLiteral("referer"),    QStringLiteral("header"),
        QStringLiteral("http-user"),  QStringLiteral("http-passwd"),
        QStringLiteral("ftp-user"),   QStringLiteral("ftp-passwd"),
        QStringLiteral("all-proxy"),  QStringLiteral("checksum"),
        QStringLiteral("max-download-limit"), QStringLiteral("pause"),
        QStringLiteral("seed-ratio"), QStringLiteral("seed-time")};
    const int links = int(command.links.size());
    const DownloadOptions::Checked checked =
        command.options.check(command.linksAreMirrors ? 1 : links, false);
    if (!checked.ok)
        return 0;
    for (int i = 0; i < checked.engine.count(); ++i) {
        const JsonNode &option = checked.engine.at(i);
        if (!Allowed.contains(option.name()))
            __builtin_trap();
        const QString value = option.isArray() ? QString() : option.text();
        if (!HasNoControlCharacters(value))
            __builtin_trap();
        for (int v = 0; option.isArray() && v < option.count(); ++v)
            if (!HasNoControlCharacters(option.at(v).text()))
                __builtin_trap();
    }
    return 0;
}
