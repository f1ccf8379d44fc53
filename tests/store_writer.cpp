// Writes records one after another into the store named by its first
// argument, and prints each gid once its write is on disk. The store test
// kills it at random moments.
#include "store/RecordStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    RecordStore store(QString::fromLocal8Bit(argv[1]));
    const int first = atoi(argv[2]);
    for (int i = first; i < first + 1000; ++i) {
        DownloadRecord r;
        r.engine = QStringLiteral("local");
        r.gid = QString::number(i);
        r.name = QStringLiteral("file-") + r.gid + QStringLiteral(".iso");
        r.links = {QStringLiteral("http://127.0.0.1/") + r.gid};
        r.folder = QStringLiteral("/tmp");
        r.state = QStringLiteral("waiting");
        store.record(r);
        r.state = QStringLiteral("complete");
        store.update({r});
        if (!store.flush())
            return 1;
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
