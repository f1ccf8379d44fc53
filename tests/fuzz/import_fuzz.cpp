// Any file imported as a download list: never a crash, and every download
// the door lets through is a link with no space, quote or control character,
// written inside the download folder under a plain file name, with only the
// options an addition may carry and never "continue". A list is taken whole
// or refused whole.
#include "service/ImportRequest.h"
#include "service/wayin/DoorRules.h"

#include <QDir>
#include <cstdint>

namespace {

const QString DownloadFolder = QStringLiteral("/home/u/Downloads");

bool plainName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.trimmed() != name)
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.category() == QChar::Other_Format)
            return false;
    return true;
}

bool plainLink(const QString &link)
{
    for (const QChar c : link)
        if (c.isSpace() || c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return false;
    return link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           link.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) ||
           link.startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive) ||
           link.startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const ImportedList list = ReadDownloadList(text);
    if (!list.error.isEmpty()) {
        if (!list.downloads.empty())
            __builtin_trap(); // refused, yet something is left to add
        return 0;
    }
    const AddRequest request = ImportRequest(list, DownloadFolder, {});
    if (request.items.size() != list.downloads.size() || !request.allOrNothing)
        __builtin_trap();
    DoorContext context;
    context.folder = request.folder;
    // Paths read as written: the fuzzer's machine has no such folders.
    context.onThisMachine = false;
    context.torrentFolder = QStringLiteral("/home/u/.local/share/Velmo2/Torrent");
    const JsonNode options = RequestOptions(request, context);
    for (size_t k = 0; k < request.items.size(); ++k) {
        AdmittedItem admitted;
        if (!AdmitItem(request, k, options, context, admitted).isEmpty())
            continue;
        if (admitted.item.kind != AddRequest::Kind::Link || !plainLink(admitted.item.source))
            __builtin_trap();
        for (const QString &mirror : admitted.item.mirrors)
            if (!plainLink(mirror))
                __builtin_trap();
        const QString folder = QDir::cleanPath(admitted.options.valueText(QStringLiteral("dir")));
        if (folder != admitted.folder && QDir::cleanPath(admitted.folder) != folder)
            __builtin_trap();
        if (folder != DownloadFolder && !folder.startsWith(DownloadFolder + QLatin1Char('/')))
            __builtin_trap();
        if (const JsonNode *out = admitted.options.find(QStringLiteral("out")))
            if (!plainName(out->text()))
                __builtin_trap();
        if (admitted.options.find(QStringLiteral("continue")) ||
            admitted.options.find(QStringLiteral("gid")))
            __builtin_trap();
        for (int i = 0; i < admitted.options.count(); ++i) {
            const JsonNode &option = admitted.options.at(i);
            if (!IsAddOption(option.name()))
                __builtin_trap();
            const QStringList values =
                option.isArray() ? HeaderLines(option) : QStringList{option.text()};
            for (const QString &value : values)
                for (const QChar c : value)
                    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                        __builtin_trap();
        }
    }
    return 0;
}
