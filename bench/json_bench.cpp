// Reading and writing the largest documents the program handles: a download
// list of 3,000 rows, as the refresh rebuilds it and the favourites file holds it.

#include "sys/Fun.h"
#include "sys/Json.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 3000;

JsonNode downloadRows()
{
    const char *const states[] = {"active", "waiting", "paused", "error", "complete", "done"};
    JsonNode rows;
    rows.setObject();
    for (int i = 0; i < Rows; ++i) {
        // The gid is 16 hex digits with zero padding and steps by 7919 per row, so every row name
        // is distinct.
        const QString gid = QStringLiteral("%1").arg(0x2089b05ecca3d829ULL + quint64(i) * 7919, 16,
                                                     16, QLatin1Char('0'));
        // The size cycles through whole MiB: row 0 is 1048576 bytes and row 2 is 3 MiB. With 3000
        // rows the modulo never wraps.
        const qint64 total = 1048576LL * (i % 4000 + 1);
        JsonNode &row = rows.add(gid);
        row.addString(QStringLiteral("name"),
                      QStringLiteral("[4]ubuntu-%1-desktop-amd64 下载.iso").arg(i));
        row.addString(QStringLiteral("totalLength"), SizeText(2, total));
        row.addString(QStringLiteral("completedLength"), SizeText(2, total / 3));
        row.addString(QStringLiteral("downloadSpeed"), SizeText(2, 524288 + i));
        // The six states cycle with i, and "ico" uses the same i % 6.
        row.addString(QStringLiteral("status"), QLatin1String(states[i % 6]));
        row.addString(QStringLiteral("gid"), gid);
        row.addString(QStringLiteral("dir"),
                      QStringLiteral("/home/user/Desktop/Velmo2/批次 %1").arg(i % 17));
        row.addString(QStringLiteral("xtime"), DurationText(i * 37));
        row.addInt(QStringLiteral("ico"), i % 6);
    }
    return rows;
}

void ParseRows(benchmark::State &state)
{
    // The text is built once outside the timed loop, so each iteration times parsing alone into a
    // fresh node.
    const QByteArray text = downloadRows().toUtf8(JsonNode::Layout::Formatted);
    for (auto _ : state) {
        JsonNode node;
        const bool ok = node.parseBytes(text);
        benchmark::DoNotOptimize(ok);
        // A parse that succeeds but yields fewer rows is still reported as an error.
        if (!ok || node.count() != Rows)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(ParseRows)->Unit(benchmark::kMillisecond);

void WriteRows(benchmark::State &state)
{
    // Arg 0 measures formatted output and Arg 1 measures compact output. The label names which one
    // ran.
    const auto layout =
        state.range(0) == 0 ? JsonNode::Layout::Formatted : JsonNode::Layout::Compact;
    const JsonNode rows = downloadRows();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = rows.toUtf8(layout);
        // Bytes are summed from the actual output because the two layouts differ in size.
        bytes += text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(layout == JsonNode::Layout::Formatted ? "formatted" : "compact");
}
BENCHMARK(WriteRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every refresh looks rows up by gid; the name index keeps that cheap.
void FindEveryRow(benchmark::State &state)
{
    const JsonNode rows = downloadRows();
    // Names are collected before the timed loop, so only the lookups are measured.
    QStringList names;
    for (int i = 0; i < rows.count(); ++i)
        names.append(rows.at(i).name());
    for (auto _ : state) {
        int found = 0;
        for (const QString &name : names)
            found += rows.find(name) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(FindEveryRow)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
