// A full disk: downloads that would not fit wait, paused, instead of
// failing; a download that meets a full disk pauses every download writing
// to that filesystem. All of them go on by themselves once space is freed,
// looked at every few seconds while any waits.
#include "service/DownloadService.h"

#include "rpc/ZirorA.h"
#include "service/rows/DownloadRows.h"
#include "service/rows/EngineReplies.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadService", text);
}

bool runs(const QString &state)
{
    return state == QLatin1String("active") || state == QLatin1String("waiting");
}

} // namespace

void DownloadService::watchSpace(Pass &pass, bool fullPass)
{
    // The free space of a remote engine's disk cannot be read from here.
    if (!m_engine.isLocal()) {
        m_spaceWaits.clear();
        return;
    }
    const qint64 now = RecoveryClock();
    struct Pausing
    {
        SpaceWaits::Waiter waiter;
        qint64 missing = -1;
    };
    std::vector<Pausing> pausing;
    QSet<QString> fullVolumes;
    std::vector<Pausing> failed;

    for (int i = 0; i < pass.statuses.count(); ++i) {
        const JsonNode &status = pass.statuses.at(i);
        const QString gid = status.name();
        const QString state = status.valueText(QStringLiteral("status"));
        m_spaceWaits.seen(gid, state);
        if (state != QLatin1String("error") && fullPass)
            m_fullDiskSeen.remove(gid);
        if (m_spaceWaits.waits(gid))
            continue;
        const QString folder = status.valueText(QStringLiteral("dir"));
        if (state == QLatin1String("error")) {
            const ErrorClass error =
                ClassifyEngineError(int(status.valueText(QStringLiteral("errorCode")).toLongLong()),
                                    status.valueText(QStringLiteral("errorMessage")));
            // Each failure is dealt with once.
            if (!error.diskFull || m_fullDiskSeen.contains(gid))
                continue;
            m_fullDiskSeen.insert(gid);
            Pausing entry;
            entry.waiter.gid = gid;
            entry.waiter.folder = folder;
            const qint64 free = FreeSpaceAt(folder, &entry.waiter.volume);
            fullVolumes.insert(entry.waiter.volume);
            // A torrent cannot be added again from its status: it stays
            // failed, with its reason, for the user to start again.
            if (status.find(QStringLiteral("bittorrent")))
                continue;
            entry.waiter.need = StillNeededOf(status);
            entry.waiter.failed = true;
            entry.waiter.settled = true;
            if (entry.waiter.need && free >= 0)
                entry.missing = std::max<qint64>(*entry.waiter.need + SpaceReserve - free, 0);
            failed.push_back(entry);
            continue;
        }
        if (!runs(state))
            continue;
        // Looked at before it starts and again whenever its size changes
        // (a link learns its size from the server).
        const qint64 total = status.valueText(QStringLiteral("totalLength")).toLongLong();
        if (total <= 0 || m_spaceChecked.value(gid, -1) == total)
            continue;
        m_spaceChecked.insert(gid, total);
        const std::optional<qint64> need = StillNeededOf(status);
        QString volume;
        const qint64 free = FreeSpaceAt(folder, &volume);
        if (!need || free < 0 || *need <= free)
            continue;
        Pausing entry;
        entry.waiter = {gid, folder, volume, need, false, false};
        entry.missing = *need - free;
        pausing.push_back(entry);
    }
    // The disk is full: every download that writes to it waits with the one that failed.
    if (!fullVolumes.isEmpty() && fullPass) {
        for (int i = 0; i < pass.statuses.count(); ++i) {
            const JsonNode &status = pass.statuses.at(i);
            const QString gid = status.name();
            if (!runs(status.valueText(QStringLiteral("status"))) || m_spaceWaits.waits(gid) ||
                std::any_of(pausing.begin(), pausing.end(),
                            [&](const Pausing &p) { return p.waiter.gid == gid; }))
                continue;
            SpaceWaits::Waiter waiter;
            waiter.gid = gid;
            waiter.folder = status.valueText(QStringLiteral("dir"));
            FreeSpaceAt(waiter.folder, &waiter.volume);
            if (!fullVolumes.contains(waiter.volume))
                continue;
            waiter.need = StillNeededOf(status);
            pausing.push_back({waiter, -1});
        }
    }
    if (!pausing.empty()) {
        TVelmo2 client;
        client.AbortWhenClosing = true;
        for (const Pausing &p : pausing)
            client.Ac_forcePause(p.waiter.gid);
        client.Ac_getVersion(); // always a multicall
        const bool sent = client.Exec();
        const QStringList refused = Refusals(client, sent, int(pausing.size()) + 1);
        wantFullPass();
        // One the engine did not pause (it finished or went meanwhile) does
        // not wait; should it still run, the next pass looks at it again.
        std::vector<Pausing> paused;
        for (size_t k = 0; k < pausing.size(); ++k) {
            if (!refused.value(int(k)).isEmpty()) {
                m_spaceChecked.remove(pausing[k].waiter.gid);
                continue;
            }
            paused.push_back(pausing[k]);
            // The list shows it paused now, not a second later.
            if (ListRow *row = pass.rows.find(pausing[k].waiter.gid)) {
                row->status = SharedText(QStringLiteral("paused"));
                row->ico = StateImageIndex(row->status);
                row->speed = 0;
            }
        }
        pausing = std::move(paused);
    }
    // One word to the user per filesystem that fills up: its folder and what
    // is missing (the most any of its downloads misses).
    QSet<QString> waitedOn;
    for (std::vector<Pausing> *list : {&failed, &pausing})
        for (const Pausing &p : *list)
            if (m_spaceWaits.waitsOn(p.waiter.volume))
                waitedOn.insert(p.waiter.volume);
    QHash<QString, Pausing> news;
    for (std::vector<Pausing> *list : {&failed, &pausing})
        for (const Pausing &p : *list) {
            m_spaceWaits.add(p.waiter);
            if (waitedOn.contains(p.waiter.volume) ||
                (m_spaceToldAt.contains(p.waiter.volume) &&
                 now - m_spaceToldAt.value(p.waiter.volume) < SpaceToldAgainMs))
                continue;
            if (!news.contains(p.waiter.volume) || news[p.waiter.volume].missing < p.missing)
                news.insert(p.waiter.volume, p);
        }
    for (auto it = news.cbegin(); it != news.cend(); ++it) {
        m_spaceToldAt.insert(it.key(), now);
        const QString folder = QDir::toNativeSeparators(it->waiter.folder);
        pass.outcomes.push_back(
            {false, it->missing > 0
                        ? tr("“%1”所在的磁盘空间不足，还差 %2。相关下载已暂停，"
                             "腾出空间后会自动继续。")
                              .arg(folder, SizeText(2, it->missing))
                        : tr("“%1”所在的磁盘已满。相关下载已暂停，已下载的部分都保留着，"
                             "腾出空间后会自动继续。")
                              .arg(folder)});
    }
    // Every few seconds while anything waits: is there room again?
    if (!m_spaceWaits.empty() && now - m_spaceLookedAtMs >= SpaceCheckEveryMs) {
        m_spaceLookedAtMs = now;
        std::vector<SpaceWaits::Waiter> going;
        const QHash<QString, QString> volumes = m_spaceWaits.volumes();
        for (auto it = volumes.cbegin(); it != volumes.cend(); ++it) {
            const qint64 free = FreeSpaceAt(it.value());
            if (free >= 0)
                for (SpaceWaits::Waiter &w : m_spaceWaits.release(it.key(), free))
                    going.push_back(std::move(w));
        }
        // A disk that filled up may have left the engine's control file of
        // a download empty: the engine would refuse to go on with it. Without
        // it, the download goes on from the length of its partial file.
        QSet<QString> fromLength;
        if (!going.empty()) {
            TVelmo2 reader;
            reader.AbortWhenClosing = true;
            for (const SpaceWaits::Waiter &w : going)
                reader.Ac_tellStatus(w.gid, {QStringLiteral("files")});
            reader.Ac_getVersion();
            if (reader.Exec())
                for (size_t k = 0; k < going.size(); ++k) {
                    if (int(k) >= reader.Q_Result().count())
                        break;
                    const JsonNode *files =
                        reader.Q_Result().at(int(k)).find(QStringLiteral("files"));
                    for (int f = 0; files && f < files->count(); ++f) {
                        const QString path = files->at(f).valueText(QStringLiteral("path"));
                        const QFileInfo control(path + QStringLiteral(".aria2"));
                        if (!path.isEmpty() && control.isFile() && control.size() == 0 &&
                            QFile::remove(control.filePath()))
                            fromLength.insert(going[k].gid);
                    }
                }
        }
        TVelmo2 client;
        client.AbortWhenClosing = true;
        int calls = 0;
        // The call that unpauses each waiter, -1 for none.
        std::vector<int> unpauseCall(going.size(), -1);
        for (size_t k = 0; k < going.size(); ++k) {
            const SpaceWaits::Waiter &w = going[k];
            if (w.failed) {
                // Added again by the recovery, its partial file kept.
                m_recovery.spaceFreed(w.gid);
            } else {
                if (fromLength.contains(w.gid)) {
                    JsonNode options;
                    options.setObject();
                    options.addString(QStringLiteral("continue"), QStringLiteral("true"));
                    client.Ac_changeOption(w.gid, options);
                    ++calls;
                }
                client.Ac_unpause(w.gid);
                unpauseCall[k] = calls++;
            }
        }
        if (calls > 0) {
            client.Ac_getVersion();
            const bool sent = client.Exec();
            const QStringList refused = Refusals(client, sent, calls + 1);
            // Not taken: it waits on and is let go again at the next look.
            for (size_t k = 0; k < going.size(); ++k)
                if (unpauseCall[k] >= 0 && !refused.value(unpauseCall[k]).isEmpty())
                    m_spaceWaits.add(going[k]);
        }
        if (!going.empty())
            wantFullPass();
    }
    // What the list shows of a download that waits for space.
    const QString noSpace = tr("磁盘空间不足");
    for (int i = 0; i < pass.rows.count(); ++i) {
        ListRow &row = pass.rows.at(i);
        if (!m_spaceWaits.waits(row.gid))
            continue;
        row.reason = noSpace;
        // Failed on the full disk, it goes on by itself: not a failure.
        if (row.status == QLatin1String("error")) {
            row.status = RetryingState;
            row.ico = StateImageIndex(row.status);
        }
    }
    // The next pass counts the failed ones that wait among those that wait.
    if (!failed.empty())
        wantFullPass();
    if (fullPass) {
        // What is known of downloads the engine no longer has is forgotten.
        for (auto it = m_spaceChecked.begin(); it != m_spaceChecked.end();)
            it = pass.statuses.find(it.key()) ? std::next(it) : m_spaceChecked.erase(it);
        m_fullDiskSeen.removeIf([&](const QString &gid) { return !pass.statuses.find(gid); });
        for (const QString &gid : m_spaceWaits.gids())
            if (!pass.statuses.find(gid))
                m_spaceWaits.forget(gid);
    }
}
