#pragma once

#include "service/rows/ListRows.h"
#include "store/RecordStore.h"
#include "sys/Json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

struct TDDataList;

// Keeps the record store in step with what the engine reports: a record when
// a download is added, and again when its state changes (it finishes, fails,
// is paused or removed), never on a pass that changed nothing. Also says which
// finished and failed downloads the engine no longer knows but the list still
// shows ("remembered" rows). Without a store it does nothing.
class DownloadRecords
{
public:
    void setStore(RecordStore *store);
    RecordStore *store() const { return m_store; }

    // While one lives, the records of added() on its thread are kept back and
    // written when it ends, in one transaction: an addition of thousands of
    // downloads is one write.
    class Batch
    {
    public:
        explicit Batch(DownloadRecords &records);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        DownloadRecords &m_records;
        Batch *m_outer;
        std::vector<DownloadRecord> m_held;
        friend class DownloadRecords;
    };

    // A download the engine accepted from us; options are filtered here
    // (no cookie, authorization or password is ever recorded).
    void added(const QString &engine, const QString &gid, const QStringList &links,
               const QString &folder, const JsonNode &options);
    // One download of a pass, with its status object.
    void seen(const QString &engine, const TDDataList &d, const JsonNode &status);
    // Ends a pass that read every list of the engine: what it no longer lists
    // has been removed. Writes what the pass found in one transaction.
    void listsRead(const QString &engine, const QSet<QString> &engineGids);
    // Ends a pass that read the active downloads alone.
    void passEnded();
    // The finished and failed downloads the list shows although the engine
    // no longer knows them. When the store does not answer in time, those of
    // the last answer: the list does not lose them for a slow disk.
    std::vector<DownloadRecord> remembered(const QString &engine, const QSet<QString> &engineGids);
    bool isRemembered(const QString &gid) const;
    std::optional<DownloadRecord> rememberedRecord(const QString &gid) const;
    // The list forgets them (the history keeps them).
    void unlist(const QString &engine, const QStringList &gids);
    // Every finished, failed or removed download of the engine leaves the list.
    void unlistOutcomes(const QString &engine);
    void engineChanged();

    // The options worth keeping of a download: no secret of any kind (no
    // password, no header but User-Agent and Referer, the Referer without
    // its query, a proxy without its login), no folder.
    static JsonNode KeptOptions(const JsonNode &options);
    // A link without the password of its user part.
    static QString WithoutPassword(const QString &link);
    // The status object the removal rules read, made from a record.
    static JsonNode StatusOf(const DownloadRecord &record);
    // A row of the list for a remembered download.
    static void FillRow(ListRow &row, const DownloadRecord &record);

private:
    // False when the store did not answer; the next pass asks again.
    bool loadStates(const QString &engine);

    // gid -> the state last written. A history may hold 100,000 downloads of
    // one engine: an engine's gid (16 hex digits) is kept as a number and the
    // state as a small index, a few bytes a download instead of two strings.
    class States
    {
    public:
        // The state of gid, nullptr when there is none.
        const QString *find(const QString &gid) const;
        void insert(const QString &gid, const QString &state);
        void clear();
        // The gids not among engineGids whose state is not kept, each marked
        // as state.
        QStringList replaceOthers(const QSet<QString> &engineGids,
                                  const std::function<bool(const QString &)> &kept,
                                  const QString &state);

    private:
        quint8 code(const QString &state);
        std::vector<QString> m_words;
        QHash<quint64, quint8> m_byNumber;
        QHash<QString, quint8> m_byText; // gids of another form
    };

    RecordStore *m_store = nullptr;
    // The pass's view. Pass thread only.
    QString m_statesEngine;
    States m_states;
    std::vector<DownloadRecord> m_pending;
    // The last answer of listedOutcomes, for a pass whose read timed out.
    QString m_outcomesEngine;
    std::vector<DownloadRecord> m_outcomes;
    // Read by the UI thread's verbs, which read the record itself from the
    // store: the list may show 10,000 of them.
    mutable std::mutex m_rememberedLock;
    QString m_rememberedEngine;
    QSet<QString> m_remembered;
};
