// Fills a record file with a history of past downloads, as a user's would
// look after years: finished ones, one in ten failed, most of them taken off
// the list long ago; the newest still listed.
//   make_records FILE COUNT [LISTED]
#include "store/RecordStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_records FILE COUNT [LISTED]\n");
        return 2;
    }
    const int count = QByteArray(argv[2]).toInt();
    const int listed = argc > 3 ? QByteArray(argv[3]).toInt() : 100;
    RecordStore store(QString::fromLocal8Bit(argv[1]));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<DownloadRecord> batch;
    for (int i = 0; i < count; ++i) {
        DownloadRecord r;
        r.engine = QStringLiteral("local");
        r.gid = QStringLiteral("%1").arg(i + 1, 16, 16, QLatin1Char('0'));
        r.name = QStringLiteral("debian-%1-amd64-netinst.iso").arg(i);
        r.links = {QStringLiteral("https://cdimage.example.org/release/%1/debian-%1.iso").arg(i)};
        r.folder = QStringLiteral("/home/user/下载/Velmo2/%1").arg(i % 50);
        r.files = {r.folder + QLatin1Char('/') + r.name};
        r.totalLength = 600000000 + i;
        r.addedAt = now - qint64(count - i) * 60000;
        r.finishedAt = r.addedAt + 30000;
        r.state = i % 10 == 0 ? QStringLiteral("error") : QStringLiteral("complete");
        r.listed = i >= count - listed;
        batch.push_back(std::move(r));
        if (batch.size() == 5000) {
            store.update(batch);
            batch.clear();
        }
    }
    store.update(batch);
    store.flush();
    return 0;
}
