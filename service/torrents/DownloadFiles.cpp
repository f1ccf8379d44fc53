/*
 * Reads torrent files into a list of files with their lengths, refusing any torrent whose
 * structure, numbers or paths fall outside set bounds. It also turns the engine's status of a
 * download into the same kind of list. A recursive Decoder walks the bencoded bytes into Value
 * trees, and ReadTorrentContent picks the info dictionary out of them and checks each file. The
 * remaining functions work on engine answers: they build the select-file option from chosen file
 * numbers, turn error codes into sentences, and turn a hexadecimal bitfield into piece flags.
 */
#include "service/torrents/DownloadFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <variant>

namespace {

// Far above any real torrent; a bound on what is read into memory.
constexpr qint64 MaximumTorrentSize = 64 * 1024 * 1024;
// Torrents nest a few levels (info, files, path); anything far deeper is no
// torrent and must not run the parser out of stack.
constexpr int MaximumNesting = 64;
// Far deeper than any folder tree a torrent means to make.
constexpr size_t MaximumPathComponents = 256;

// The one way bencode writes a number: an optional minus, then digits with
// no leading zero; "-0" is not one. Anything else means two readers could
// see two different torrents in the same bytes.
bool IsCanonicalInteger(const QByteArray &text)
{
    // Examples: "42" and "0" pass; "-0", "007", "", "-" and "4a" fail.
    const qsizetype start = text.startsWith('-') ? 1 : 0;
    if (text.size() == start)
        return false;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // A leading zero passes only when "0" is the whole text.
    if (text[start] == '0')
        return text.size() == 1;
    return true;
}

// A decoded bencoded value: text, number, list or dictionary.
struct Value
{
    std::variant<QByteArray, qint64, std::vector<Value>, std::map<QByteArray, Value>> data;
    const QByteArray *text() const { return std::get_if<QByteArray>(&data); }
    const qint64 *number() const { return std::get_if<qint64>(&data); }
    const std::vector<Value> *list() const { return std::get_if<std::vector<Value>>(&data); }
    // Null when the value is not a dictionary or lacks the key.
    const Value *member(const char *key) const
    {
        const auto *dictionary = std::get_if<std::map<QByteArray, Value>>(&data);
        if (!dictionary)
            return nullptr;
        const auto found = dictionary->find(QByteArray(key));
        return found == dictionary->end() ? nullptr : &found->second;
    }
};

class Decoder
{
public:
    // Keeps a reference to bytes, which must outlive the decoder. at is the read position, moved
    // past each value read.
    explicit Decoder(const QByteArray &bytes) : b(bytes) {}

    std::optional<Value> value(int depth = 0)
    {
        // The depth check bounds recursion, since lists and dictionaries call value one level
        // deeper for each item.
        if (at >= b.size() || depth > MaximumNesting)
            return std::nullopt;
        const char kind = b[at];
        if (kind == 'i') {
            // An integer is 'i', digits, then 'e'. One too large for qint64 fails toLongLong and
            // is refused.
            const qsizetype end = b.indexOf('e', at + 1);
            if (end < 0)
                return std::nullopt;
            const QByteArray digits = b.mid(at + 1, end - at - 1);
            bool ok = IsCanonicalInteger(digits);
            const qint64 n = ok ? digits.toLongLong(&ok) : 0;
            if (!ok)
                return std::nullopt;
            at = end + 1;
            return Value{n};
        }
        if (kind >= '0' && kind <= '9') {
            // Example: "4:spam" read at 0 finds the colon at 1 and length 4, with 4 bytes left
            // after the colon, so it takes "spam" and moves at to 6. A length past the remaining
            // bytes is refused before mid could cut it short.
            const qsizetype colon = b.indexOf(':', at);
            if (colon < 0)
                return std::nullopt;
            bool ok = false;
            const qint64 length = b.mid(at, colon - at).toLongLong(&ok);
            if (!ok || length < 0 || length > b.size() - colon - 1)
                return std::nullopt;
            at = colon + 1 + length;
            return Value{b.mid(colon + 1, length)};
        }
        if (kind == 'l') {
            ++at;
            std::vector<Value> items;
            // Reaching the end of the bytes before 'e' refuses the list.
            while (at < b.size() && b[at] != 'e') {
                std::optional<Value> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                items.push_back(std::move(*item));
            }
            if (at >= b.size())
                return std::nullopt;
            ++at;
            return Value{std::move(items)};
        }
        if (kind == 'd') {
            ++at;
            std::map<QByteArray, Value> members;
            while (at < b.size() && b[at] != 'e') {
                std::optional<Value> key = value(depth + 1);
                // Keys must be texts. A key given twice keeps the later value.
                if (!key || !key->text())
                    return std::nullopt;
                std::optional<Value> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                members.insert_or_assign(*key->text(), std::move(*item));
            }
            if (at >= b.size())
                return std::nullopt;
            ++at;
            return Value{std::move(members)};
        }
        return std::nullopt;
    }

private:
    const QByteArray &b;
    qsizetype at = 0;
};

// A torrent's texts are UTF-8 by convention; "name.utf-8" and "path.utf-8"
// say so explicitly where the plain ones are in some other encoding.
QString textOf(const Value *value)
{
    // A missing or non-text value gives an empty text.
    return value && value->text() ? QString::fromUtf8(*value->text()) : QString();
}

const Value *eitherOf(const Value &dictionary, const char *utf8Key, const char *key)
{
    // The UTF-8 key wins whenever it is present.
    const Value *preferred = dictionary.member(utf8Key);
    return preferred ? preferred : dictionary.member(key);
}

QString numberRanges(const std::vector<int> &numbers)
{
    QStringList parts;
    // Expects numbers sorted ascending and collapses each run of consecutive numbers. Example:
    // 1,2,3,5,7,8 gives "1-3,5,7-8".
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        parts << (j == i ? QString::number(numbers[i])
                         : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

} // namespace

bool IsMagnetLink(const QString &link)
{
    // Checks only the prefix and ignores case, so "MAGNET:?" counts too.
    return link.startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive);
}

TorrentContent ReadTorrentContent(const QByteArray &bytes)
{
    TorrentContent content;
    // Any refusal returns a fresh content carrying only the reason, dropping files already
    // collected.
    auto refuse = [](const QString &why) {
        TorrentContent refused;
        refused.error = why;
        return refused;
    };
    Decoder decoder(bytes);
    const std::optional<Value> torrent = decoder.value();
    const Value *info = torrent ? torrent->member("info") : nullptr;
    // Bytes that do not decode, and a top value without an info dictionary, are refused the same
    // way.
    if (!info)
        return refuse(QCoreApplication::translate("DownloadFiles", "不是有效的种子文件"));
    content.name = textOf(eitherOf(*info, "name.utf-8", "name"));
    // Private only when the member is the number 1. Any other number or a text leaves isPrivate
    // unset here.
    if (const Value *isPrivate = info->member("private"); isPrivate && isPrivate->number())
        content.isPrivate = *isPrivate->number() == 1;
    // Counted in UTF-8 bytes, since each file's path lies below the folder of that name.
    const int nameLength = int(content.name.toUtf8().size());
    qint64 total = 0;
    // Each file's length is checked before it counts: a negative one, or a
    // total past what a 64-bit size holds, would pass the free-space check.
    auto counted = [&](const Value *length) {
        if (!length || !length->number())
            return QCoreApplication::translate("DownloadFiles", "种子中有文件没有长度");
        if (*length->number() < 0)
            return QCoreApplication::translate("DownloadFiles", "种子中有文件的长度为负数");
        // Adds into total, refusing when CheckedAdd reports failure.
        if (!CheckedAdd(total, *length->number(), total))
            return QCoreApplication::translate("DownloadFiles", "种子中文件的总大小超出范围");
        return QString();
    };
    // A files list takes precedence over a single length. A files member that is not a list falls
    // to the single-file branch.
    if (const Value *files = info->member("files"); files && files->list()) {
        int index = 0;
        for (const Value &file : *files->list()) {
            const Value *length = file.member("length");
            const Value *path = eitherOf(file, "path.utf-8", "path");
            if (const QString why = counted(length); !why.isEmpty())
                return refuse(why);
            if (!path || !path->list())
                return refuse(QCoreApplication::translate("DownloadFiles", "种子中有文件没有路径"));
            // No file system holds a path this deep or long; building a
            // tree of one would only hold the window up.
            if (path->list()->size() > MaximumPathComponents)
                return refuse(
                    QCoreApplication::translate("DownloadFiles", "种子中有文件的路径层级过深"));
            QStringList parts;
            qint64 bytesOfPath = nameLength;
            for (const Value &part : *path->list()) {
                parts << textOf(&part);
                // Counts one separator per component plus its bytes. Name "abc" with path "d",
                // "ef" makes 3 + 2 + 3 = 8 bytes, compared with PATH_MAX. A non-text component
                // counts as 0 bytes and as an empty part.
                bytesOfPath += 1 + (part.text() ? part.text()->size() : 0);
            }
            if (bytesOfPath >= PATH_MAX)
                return refuse(
                    QCoreApplication::translate("DownloadFiles", "种子中有文件的路径过长"));
            // Files are numbered from 1 in the torrent's order.
            content.files.push_back({++index, parts.join(QLatin1Char('/')), *length->number()});
        }
    } else if (const Value *length = info->member("length"); length) {
        if (const QString why = counted(length); !why.isEmpty())
            return refuse(why);
        if (nameLength >= PATH_MAX)
            return refuse(QCoreApplication::translate("DownloadFiles", "种子中有文件的路径过长"));
        // A single-file torrent is file 1, named by the torrent's name.
        content.files.push_back({1, content.name, *length->number()});
    } else {
        return refuse(QCoreApplication::translate("DownloadFiles", "种子中有文件没有长度"));
    }
    // A files list that is present but empty reaches here with nothing in it and is refused.
    content.ok = !content.files.empty();
    if (!content.ok)
        content.error = QCoreApplication::translate("DownloadFiles", "种子中没有文件");
    return content;
}

TorrentContent ReadTorrentFile(const QString &path)
{
    QFile file(path);
    // The size is checked before reading, so an oversized file is refused without being loaded.
    // read still caps at the bound in case the file grows meanwhile.
    if (file.size() > MaximumTorrentSize || !file.open(QIODevice::ReadOnly)) {
        TorrentContent unread;
        unread.error = file.size() > MaximumTorrentSize
                           ? QCoreApplication::translate("DownloadFiles", "种子文件过大")
                           : QCoreApplication::translate("DownloadFiles", "无法读取种子文件");
        return unread;
    }
    return ReadTorrentContent(file.read(MaximumTorrentSize));
}

std::vector<DownloadFile> FilesOfStatus(const JsonNode &status)
{
    std::vector<DownloadFile> files;
    // Forward slashes on every platform, so the prefix test below matches paths the engine wrote
    // with native separators.
    QString dir = QDir::fromNativeSeparators(status.valueText(QStringLiteral("dir")));
    // A torrent of several files keeps them in a folder of its name: the
    // paths are shown below it, as the torrent itself lists them.
    const JsonNode *torrent = status.find(QStringLiteral("bittorrent"));
    const JsonNode *name = torrent ? torrent->findPath(QStringLiteral("info/name")) : nullptr;
    // Example: dir "/d" and name "Show" in multi mode make "/d/Show", so a file at
    // "/d/Show/e1.mkv" shows as "e1.mkv". A single-file torrent, or one with an empty name, keeps
    // dir as given.
    if (name && torrent->valueText(QStringLiteral("mode")) == QLatin1String("multi") &&
        !name->text().isEmpty())
        dir += QLatin1Char('/') + name->text();
    const JsonNode *list = status.find(QStringLiteral("files"));
    if (!list)
        return files;
    // The engine reports no progress per file once a download of some of a
    // torrent's files has stopped; its total still says they are all there.
    const qint64 total = status.valueText(QStringLiteral("totalLength")).toLongLong();
    // total > 0 keeps a download of unknown or zero length from counting as complete.
    const bool allThere =
        total > 0 && status.valueText(QStringLiteral("completedLength")).toLongLong() == total;
    for (int i = 0; i < list->count(); ++i) {
        const JsonNode &file = list->at(i);
        DownloadFile entry;
        entry.index = int(file.valueText(QStringLiteral("index")).toLongLong());
        // A missing or non-positive index falls back to the file's 1-based position.
        if (entry.index <= 0)
            entry.index = i + 1;
        QString path = QDir::fromNativeSeparators(file.valueText(QStringLiteral("path")));
        if (!dir.isEmpty() && path.startsWith(dir + QLatin1Char('/')))
            path = path.mid(dir.size() + 1);
        if (path.isEmpty()) {
            // Not known yet (a magnet link before its metadata): its link names it.
            const JsonNode *uris = file.find(QStringLiteral("uris"));
            // An empty path with no uris stays empty.
            path = uris && uris->count() > 0 ? uris->at(0).valueText(QStringLiteral("uri"))
                                             : QString();
        }
        entry.path = path;
        entry.length = file.valueText(QStringLiteral("length")).toLongLong();
        entry.completed = file.valueText(QStringLiteral("completedLength")).toLongLong();
        // Only "false" unselects a file; a missing value counts as selected.
        entry.selected = file.valueText(QStringLiteral("selected")) != QLatin1String("false");
        // Unselected files keep the progress the engine reported.
        if (allThere && entry.selected)
            entry.completed = entry.length;
        files.push_back(entry);
    }
    return files;
}

QString SelectFileOption(const std::vector<DownloadFile> &files)
{
    std::vector<int> chosen;
    for (const DownloadFile &file : files)
        if (file.selected)
            chosen.push_back(file.index);
    // With no file chosen, the result is an empty text rather than an empty range list.
    if (chosen.empty())
        return QString();
    // Sorted so that numberRanges can join neighbours: chosen 3, 1, 2, 6 gives "1-3,6".
    std::sort(chosen.begin(), chosen.end());
    return numberRanges(chosen);
}

QString EngineErrorText(int code)
{
    // Each entry only marks its sentence for translation; it is translated when looked up. The
    // entry at a code's position is that code's sentence.
    static const char *const Sentences[] = {
        "",
        QT_TRANSLATE_NOOP("DownloadFiles", "发生未知错误"),
        QT_TRANSLATE_NOOP("DownloadFiles", "连接超时"),
        QT_TRANSLATE_NOOP("DownloadFiles", "找不到资源"),
        QT_TRANSLATE_NOOP("DownloadFiles", "多次找不到资源，已放弃"),
        QT_TRANSLATE_NOOP("DownloadFiles", "下载速度过低，已中止"),
        QT_TRANSLATE_NOOP("DownloadFiles", "网络出现问题"),
        QT_TRANSLATE_NOOP("DownloadFiles", "服务退出时下载尚未完成"),
        QT_TRANSLATE_NOOP("DownloadFiles", "服务器不支持断点续传，无法继续下载"),
        QT_TRANSLATE_NOOP("DownloadFiles", "磁盘空间不足"),
        QT_TRANSLATE_NOOP("DownloadFiles", "分块大小与控制文件中的不一致"),
        QT_TRANSLATE_NOOP("DownloadFiles", "另一个下载正在写同一个文件"),
        QT_TRANSLATE_NOOP("DownloadFiles", "同一个种子已经在下载中"),
        QT_TRANSLATE_NOOP("DownloadFiles", "文件已经存在"),
        QT_TRANSLATE_NOOP("DownloadFiles", "文件重命名失败"),
        QT_TRANSLATE_NOOP("DownloadFiles", "无法打开已有的文件"),
        QT_TRANSLATE_NOOP("DownloadFiles", "无法创建或清空文件"),
        QT_TRANSLATE_NOOP("DownloadFiles", "读写文件出错"),
        QT_TRANSLATE_NOOP("DownloadFiles", "无法创建文件夹"),
        QT_TRANSLATE_NOOP("DownloadFiles", "域名解析失败"),
        QT_TRANSLATE_NOOP("DownloadFiles", "无法解析 Metalink 文档"),
        QT_TRANSLATE_NOOP("DownloadFiles", "FTP 命令执行失败"),
        QT_TRANSLATE_NOOP("DownloadFiles", "HTTP 响应头有误或不符合预期"),
        QT_TRANSLATE_NOOP("DownloadFiles", "重定向次数过多"),
        QT_TRANSLATE_NOOP("DownloadFiles", "HTTP 身份验证失败"),
        QT_TRANSLATE_NOOP("DownloadFiles", "无法解析种子文件"),
        QT_TRANSLATE_NOOP("DownloadFiles", "种子文件已损坏或缺少必要信息"),
        QT_TRANSLATE_NOOP("DownloadFiles", "磁力链接无效"),
        QT_TRANSLATE_NOOP("DownloadFiles", "选项有误或无法识别"),
        QT_TRANSLATE_NOOP("DownloadFiles", "服务器暂时过载或正在维护，无法处理请求"),
        QT_TRANSLATE_NOOP("DownloadFiles", "无法解析 JSON-RPC 请求"),
        QT_TRANSLATE_NOOP("DownloadFiles", "错误代码 31"),
        QT_TRANSLATE_NOOP("DownloadFiles", "校验和验证失败"),
    };
    // Code 0, negative codes and codes past the table, such as 40, get the general sentence with
    // the number filled in.
    if (code > 0 && code < int(std::size(Sentences)))
        return QCoreApplication::translate("DownloadFiles", Sentences[code]);
    return QCoreApplication::translate("DownloadFiles", "错误代码 %1").arg(code);
}

std::vector<bool> PiecesOfBitfield(const QString &bitfield, int pieceCount)
{
    // A negative count gives no pieces.
    std::vector<bool> pieces(size_t(std::max(pieceCount, 0)), false);
    for (int piece = 0; piece < pieceCount; ++piece) {
        // Each hexadecimal digit holds four pieces, highest bit first. "a0" with 6 pieces gives
        // pieces 0 and 2 present, and 1, 3, 4 and 5 missing.
        const int digit = piece / 4;
        // A bitfield shorter than the count leaves the remaining pieces missing.
        if (digit >= bitfield.size())
            break;
        bool ok = false;
        const int nibble = QString(bitfield[digit]).toInt(&ok, 16);
        // A character that is not a hexadecimal digit leaves its four pieces missing.
        if (ok)
            pieces[size_t(piece)] = (nibble >> (3 - piece % 4)) & 1;
    }
    return pieces;
}
