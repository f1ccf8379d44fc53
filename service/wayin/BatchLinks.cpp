/*
 * Expands batch-link text line by line. Each trimmed, non-blank line is scanned for bracket ranges
 * and counted against the link cap and the text cap, and only when expanding is every link then
 * built in order. Measure and Expand share Parse and differ only in that last step, so both refuse
 * the same texts with the same message. LinesNotLinks checks the raw lines without expanding
 * ranges, and it numbers every line, blank ones included.
 */
#include "service/wayin/BatchLinks.h"

#include "service/wayin/DoorRules.h"
#include "service/wayin/PastedCommand.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BatchLinks", text);
}

// Digits up to nine long, so that no range overflows while counting.
const QRegularExpression &rangePattern()
{
    // Groups 1–2 hold digits, 3–4 lowercase letters and 5–6 uppercase letters, and Parse relies on
    // that numbering. Mixed ends such as "[a-Z]" or "[1-a]" do not match and stay literal text.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[(?:(\d{1,9})-(\d{1,9})|([a-z])-([a-z])|([A-Z])-([A-Z]))\])"));
    return pattern;
}

struct Range
{
    qsizetype at = 0, length = 0; // where the brackets stand in the line
    bool letters = false;
    qint64 first = 0, last = 0;
    int width = 0; // zero padding of numbers; 0 for none
    // Both ends count: "[1-3]" gives 3.
    qint64 size() const { return last - first + 1; }
    // The longest value it gives.
    qint64 widest() const { return letters ? 1 : std::max<qint64>(width, QString::number(last).size()); }
    // The index counts from 0. Letters give the character whose code is first + index, and numbers
    // are zero-padded to width when width is set.
    QString value(qint64 index) const
    {
        const qint64 v = first + index;
        if (letters)
            return QString(QChar(char16_t(v)));
        return width > 0 ? QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'))
                         : QString::number(v);
    }
};

} // namespace

bool BatchLinks::HasRanges(const QString &line)
{
    return rangePattern().match(line).hasMatch();
}

namespace {

struct Line
{
    QString text;
    std::vector<Range> ranges;
    // The link at index, one place per range.
    QString link(const std::vector<qint64> &index) const
    {
        // Text between ranges is copied and each bracket group is replaced by its value.
        // globalMatch yields the ranges left to right without overlap, and index needs one entry
        // per range.
        QString link;
        qsizetype from = 0;
        for (size_t r = 0; r < ranges.size(); ++r) {
            link += text.mid(from, ranges[r].at - from);
            link += ranges[r].value(index[r]);
            from = ranges[r].at + ranges[r].length;
        }
        return link + text.mid(from);
    }
};

} // namespace

BatchLinks BatchLinks::Measure(const QString &text, qint64 cap, qint64 textCap)
{
    return Parse(text, cap, textCap, false);
}

BatchLinks BatchLinks::Expand(const QString &text, qint64 cap, qint64 textCap)
{
    return Parse(text, cap, textCap, true);
}

BatchLinks BatchLinks::Parse(const QString &text, qint64 cap, qint64 textCap, bool expand)
{
    BatchLinks out;
    std::vector<Line> lines;
    // Only '\n' splits lines; trimming also drops the '\r' of CRLF text.
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        Line parsed{line, {}};
        auto it = rangePattern().globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            Range r;
            r.at = m.capturedStart();
            r.length = m.capturedLength();
            if (m.hasCaptured(1)) {
                const QString a = m.captured(1), b = m.captured(2);
                r.first = a.toLongLong();
                r.last = b.toLongLong();
                // "[001-100]" and "[01-10]" keep their width; "[1-100]" has none.
                if ((a.size() > 1 && a.startsWith(QLatin1Char('0'))) ||
                    (b.size() > 1 && b.startsWith(QLatin1Char('0'))))
                    r.width = int(std::max(a.size(), b.size()));
            } else {
                // Group 3 is set for a lowercase range; otherwise the uppercase groups 5–6
                // matched.
                const int group = m.hasCaptured(3) ? 3 : 5;
                r.letters = true;
                r.first = m.captured(group).at(0).unicode();
                r.last = m.captured(group + 1).at(0).unicode();
            }
            // A descending range refuses the whole text and names the range and its line; nothing
            // of the text is returned.
            if (r.first > r.last) {
                out.ok = false;
                out.error =
                    tr("批量链接的范围“%1”从大到小，请写成从小到大：%2").arg(m.captured(0), line);
                return out;
            }
            parsed.ranges.push_back(r);
        }
        // The range count is checked only after every range of the line is collected.
        if (int(parsed.ranges.size()) > MaxRanges) {
            out.ok = false;
            out.error = tr("一个链接最多只能有 %1 个范围：%2").arg(MaxRanges).arg(line);
            return out;
        }
        qint64 lineCount = 1;
        // The longest link of the line, and its line break.
        qint64 linkLength = line.size() + 1;
        for (const Range &r : parsed.ranges) {
            // Clamping to cap + 1 at each step keeps the product small. With a cap of 10000,
            // "[1-100][1-100]" gives 10000, and a third range clamps the count to 10001.
            lineCount = std::min(lineCount * r.size(), cap + 1);
            // Each bracket group is swapped for its widest value: "a[1-100]" gives 8 + 1 + 3 − 7 =
            // 5, that is "a100" and its break.
            linkLength += r.widest() - r.length;
        }
        if (!parsed.ranges.empty())
            ++out.batched;
        // Clamping at cap + 1 leaves "over the cap" detectable without overflow.
        out.count = std::min(out.count + lineCount, cap + 1);
        // Both factors are capped: the product stays far inside 64 bits.
        out.length = std::min(out.length + std::min(lineCount * linkLength, textCap + 1), textCap + 1);
        lines.push_back(std::move(parsed));
    }
    // The count is tested before the length, so too many links gets the count message.
    if (out.count > cap) {
        out.ok = false;
        out.error = tr("批量链接展开后超过 %1 个，一次最多添加 %1 个链接，请缩小范围或分几次添加。")
                        .arg(cap);
        return out;
    }
    if (out.length > textCap) {
        out.ok = false;
        // The limit is shown in whole MiB, by integer division.
        out.error = tr("批量链接展开后的文字超过 %1 MiB，一次添加不了这么多，请缩小范围或分几次添加。")
                        .arg(textCap / (1024 * 1024));
        return out;
    }
    // Text of blank lines only is ok, with a count of 0 and empty first and last links.
    if (lines.empty())
        return out;
    // The first link uses every index at 0 on the first line; the last link puts each range at its
    // end on the last line. Measure stops after this.
    out.first = lines.front().link(std::vector<qint64>(lines.front().ranges.size(), 0));
    {
        std::vector<qint64> end;
        for (const Range &r : lines.back().ranges)
            end.push_back(r.size() - 1);
        out.last = lines.back().link(end);
    }
    if (!expand)
        return out;
    out.links.reserve(out.count);
    for (const Line &line : lines) {
        // An odometer over the ranges, the last one turning fastest.
        std::vector<qint64> index(line.ranges.size(), 0);
        while (true) {
            out.links << line.link(index);
            // The rightmost index steps up; on reaching its range's size it resets to 0 and
            // carries left. Once the carry passes the leftmost range, every combination is done. A
            // line without ranges gives exactly one link, and "[1-2][a-b]" gives 1a, 1b, 2a, 2b.
            int r = int(line.ranges.size()) - 1;
            while (r >= 0 && ++index[size_t(r)] == line.ranges[size_t(r)].size())
                index[size_t(r--)] = 0;
            if (r < 0)
                break;
        }
    }
    return out;
}

int BatchLinks::LineNotALink(const QString &text, QString *why)
{
    // This is LinesNotLinks asked for at most one line.
    const QList<BadLine> bad = LinesNotLinks(text, 1);
    if (bad.isEmpty())
        return 0;
    if (why)
        *why = bad.first().why;
    return bad.first().number;
}

QList<BatchLinks::BadLine> BatchLinks::LinesNotLinks(const QString &text, int most, int *count)
{
    QList<BadLine> bad;
    int all = 0;
    qsizetype start = 0;
    // Using start <= size also visits the empty piece after a final '\n', which is then skipped.
    for (int number = 1; start <= text.size(); ++number) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QString line = QStringView(text).mid(start, end - start).trimmed().toString();
        start = end + 1;
        if (line.isEmpty() || IsSendableLink(line))
            continue;
        // Lines beyond `most` still count toward all but get no message.
        if (++all > most)
            continue;
        const QString why =
            PastedCommand::LooksLikeCommand(line)
                ? tr("第 %1 行是一条命令，不是链接。请清空链接框后把命令单独粘贴进来，"
                     "程序会读出其中的链接和选项。")
                      .arg(number)
                : tr("第 %1 行不能添加：%2\n%3").arg(number).arg(line.left(120), LinkProblem(line));
        bad.append({number, why});
    }
    if (count)
        *count = all;
    return bad;
}
