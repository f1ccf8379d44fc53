/*
 * Checks whether another link serves the same file as a partly downloaded one. The engine's hex
 * bitfield is expanded into the list of held pieces, and the first, middle and last are chosen.
 * The start of each chosen piece is read from disk, and the same byte range is fetched from the
 * link with libcurl. Samples are compared one at a time, all under one deadline of timeoutMs. The
 * first failure ends the check, with its reason in HeldBytesCheck::why.
 */
#include "service/records/HeldBytes.h"

#include "rpc/CurlSetup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>
#include <vector>

namespace {

// How much of each chosen piece is compared.
constexpr qint64 SampleLength = 64 * 1024;

bool PieceHeld(const QByteArray &bits, qint64 piece)
{
    // The highest bit of each byte is the lowest piece. Piece 10 is byte 1 with mask 0x80 >> 2 =
    // 0x20. Pieces past the end of the bitfield count as not held.
    const qint64 byte = piece / 8;
    return byte < bits.size() && (quint8(bits[byte]) & (0x80 >> (piece % 8)));
}

struct Body
{
    QByteArray bytes;
    qint64 limit = 0;
};

size_t Collect(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<Body *>(user);
    const size_t n = size * count;
    // A server that ignores the range sends the whole file: stop at once.
    if (body->bytes.size() + qint64(n) > body->limit)
        return 0;
    body->bytes.append(data, qsizetype(n));
    return n;
}

// The bytes [from, from + length) of link, or why not.
QByteArray FetchRange(const QString &link, const QStringList &headers, qint64 from, qint64 length,
                      int timeoutMs, QString *why)
{
    InitCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl) {
        *why = QCoreApplication::translate("HeldBytes", "无法创建 HTTP 客户端");
        return {};
    }
    Body body;
    body.limit = length;
    curl_slist *list = nullptr;
    for (const QString &header : headers)
        list = curl_slist_append(list, header.toUtf8().constData());
    const QByteArray url = QUrl(link).toEncoded();
    // An HTTP range is inclusive: from 65536 with length 65536 asks for 65536-131071.
    const QByteArray range = QByteArray::number(from) + '-' + QByteArray::number(from + length - 1);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so the headers are sent to link alone.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeout, which is needed when it runs off the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::max(timeoutMs, 1)));
    curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // Progress callbacks are switched on so that AbortCurlWhenClosing is called during the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortCurlWhenClosing);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    // A status of 0 means no response, and the message then carries libcurl's error text. A server
    // that answered 200 with the whole file ends here too, after Collect stopped it.
    if (status != 206) {
        *why = status > 0 ? QCoreApplication::translate("HeldBytes", "新链接不支持分段读取（HTTP %1）").arg(status)
                          : QCoreApplication::translate("HeldBytes", "新链接无法访问：%1").arg(QString::fromUtf8(curl_easy_strerror(code)));
        return {};
    }
    // A 206 that failed midway or gave a different length is refused, so the comparison below
    // always has exactly length bytes.
    if (code != CURLE_OK || body.bytes.size() != length) {
        *why = QCoreApplication::translate("HeldBytes", "新链接没有给出所要的那一段");
        return {};
    }
    return body.bytes;
}

} // namespace

HeldBytesCheck CompareHeldBytes(const QString &path, const QString &link, const QStringList &headers,
                                const QString &bitfield, qint64 pieceLength, qint64 totalLength,
                                int timeoutMs)
{
    HeldBytesCheck check;
    const QByteArray bits = QByteArray::fromHex(bitfield.toLatin1());
    if (pieceLength <= 0 || totalLength <= 0 || bits.isEmpty()) {
        check.why = QCoreApplication::translate("HeldBytes", "不知道已下载了哪些部分");
        return check;
    }
    // Ceiling division: 10,000,000 bytes in 1,048,576-byte pieces gives 10 pieces, the last one
    // 562,816 bytes.
    const qint64 pieces = (totalLength + pieceLength - 1) / pieceLength;
    std::vector<qint64> held;
    for (qint64 p = 0; p < pieces; ++p)
        if (PieceHeld(bits, p))
            held.push_back(p);
    if (held.empty()) {
        check.why = QCoreApplication::translate("HeldBytes", "还没有下载完整的部分");
        return check;
    }
    // The first, the middle and the last piece held.
    std::vector<qint64> chosen{held.front()};
    // Comparing with the last chosen piece is enough because front <= middle <= back. One held
    // piece gives one sample, and two held pieces give two.
    for (const qint64 p : {held[held.size() / 2], held.back()})
        if (p != chosen.back())
            chosen.push_back(p);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        check.why = QCoreApplication::translate("HeldBytes", "无法读取已下载的部分：%1").arg(file.errorString());
        return check;
    }
    // One deadline covers all fetches together, not each fetch.
    const QDeadlineTimer deadline(timeoutMs);
    for (const qint64 piece : chosen) {
        const qint64 from = piece * pieceLength;
        // At most 64 KiB from the piece start, bounded by the piece and the file end. A
        // 16,384-byte piece gives 16,384 bytes.
        const qint64 length = std::min({SampleLength, pieceLength, totalLength - from});
        if (!file.seek(from)) {
            check.why = QCoreApplication::translate("HeldBytes", "无法读取已下载的部分");
            return check;
        }
        const QByteArray mine = file.read(length);
        if (mine.size() != length) {
            check.why = QCoreApplication::translate("HeldBytes", "无法读取已下载的部分");
            return check;
        }
        // Clamped to at least 1 ms, so a passed deadline still gives FetchRange a positive
        // timeout.
        const int left = int(std::max<qint64>(deadline.remainingTime(), 1));
        const QByteArray theirs = FetchRange(link, headers, from, length, left, &check.why);
        // FetchRange has already set why.
        if (theirs.isEmpty())
            return check;
        if (theirs != mine) {
            check.why = QCoreApplication::translate("HeldBytes", "新链接在第 %1 字节处的内容与已下载的不同").arg(from);
            return check;
        }
    }
    check.same = true;
    return check;
}
