// Any bytes as a .torrent file: the file list read for the add dialog and the
// info hash the program names its own copy by must never crash, hang or
// overflow, whatever the nesting, the numbers or the strings.
#include "engine/TorrentStore.h"
#include "service/torrents/DownloadFiles.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TorrentContent content = ReadTorrentContent(bytes);
    if (content.ok) {
        qsizetype characters = content.name.size();
        for (const DownloadFile &file : content.files)
            characters += file.path.size();
        (void)characters;
        (void)SelectFileOption(content.files);
    }
    const QString hash = TorrentInfoHash(bytes);
    // A hash is always 40 hex digits or nothing.
    if (!hash.isEmpty() && hash.size() != 40)
        __builtin_trap();
    return 0;
}
