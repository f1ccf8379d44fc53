#pragma once

#include "service/wayin/AddRequest.h"
#include "service/wayin/CategoryIndex.h"
#include "service/media/MediaInfo.h"
#include "service/media/MediaJoin.h"
#include "service/recovery/DiskSpace.h"
#include "service/torrents/DownloadFiles.h"
#include "service/wayin/DownloadOptions.h"
#include "service/records/DownloadRecords.h"
#include "service/EngineInUse.h"
#include "service/rows/FinishWatch.h"
#include "service/recovery/Recovery.h"
#include "service/speed/SpeedControl.h"
#include "service/torrents/SeedGoal.h"
#include "sys/Json.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class tRunExec;
class TVelmo2;
struct AdmittedItem;
struct TDDataList;

// The downloads of a pass by the state the list filters on, and by category
// and state when categories are on: the filter buttons count the category
// chosen. A new state needs only its Filter and FilterOf.
struct StateCounts
{
    // Retrying: failed, but going on by itself (kept last so that the
    // filters keep their numbers).
    enum Filter { All, Active, Waiting, Paused, Finished, Failed, Retrying, FilterCount };
    int of[FilterCount] = {};
    // byCategory[c][All] is the number of downloads in category c.
    int byCategory[CategoryIndex::Most][FilterCount] = {};
    // The filters a row's status belongs to besides All; -1 for none.
    static int FilterOf(const QString &status);
    void count(const QString &status, int category = -1)
    {
        const int f = FilterOf(status);
        ++of[All];
        if (f >= 0)
            ++of[f];
        if (category >= 0 && category < CategoryIndex::Most) {
            ++byCategory[category][All];
            if (f >= 0)
                ++byCategory[category][f];
        }
    }
    // The counts of one category, or of every download for -1.
    const int (&in(int category) const)[FilterCount]
    {
        return category >= 0 && category < CategoryIndex::Most ? byCategory[category] : of;
    }
    StateCounts &operator+=(const StateCounts &other)
    {
        for (int f = 0; f < FilterCount; ++f)
            of[f] += other.of[f];
        for (int c = 0; c < CategoryIndex::Most; ++c)
            for (int f = 0; f < FilterCount; ++f)
                byCategory[c][f] += other.byCategory[c][f];
        return *this;
    }
    StateCounts operator-(const StateCounts &other) const
    {
        StateCounts difference = *this;
        for (int f = 0; f < FilterCount; ++f)
            difference.of[f] -= other.of[f];
        for (int c = 0; c < CategoryIndex::Most; ++c)
            for (int f = 0; f < FilterCount; ++f)
                difference.byCategory[c][f] -= other.byCategory[c][f];
        return difference;
    }
};

// What the program does with downloads, for every way the window and its
// tabs ask: adding, the commands of the list's menu, the favourites, the
// status report, the engine's options and the once-a-second refresh pass.
// The window turns the outcomes into widgets and messages; it never builds
// an engine request itself. Engine calls are bounded, so the UI thread may
// wait on them; the refresh pass runs on the refresh worker.
class DownloadService
{
public:
    explicit DownloadService(tRunExec &controller);
    DownloadService(const DownloadService &) = delete;
    DownloadService &operator=(const DownloadService &) = delete;

    tRunExec &controller() { return m_controller; }
    const EngineInUse &engine() const { return m_engine; }
    // The quick limit, the limits of one download, pausing and resuming sets.
    SpeedControl &speed() { return m_speed; }
    // The record of every download (none: nothing is recorded); set once,
    // before the first pass.
    void useRecords(RecordStore *store) { m_records.setStore(store); }
    RecordStore *records() const { return m_records.store(); }
    // A finished or failed download that the list shows from the record
    // alone: the engine no longer knows it.
    bool isRemembered(const QString &gid) const { return m_records.isRemembered(gid); }

    // An item the door held back: its link is in the list already, or its
    // file lies in the folder. The window asks the user what to do.
    struct Present
    {
        size_t index = 0; // in the request
        QString link;
        QString name;  // the file's name, "" when the link gives none
        QString path;  // the file it would write, "" when not known
        QString gid;   // the download of the list it meets, "" for none
        QString state; // that download's state
        bool onDisk = false;
        // The file there, or the download of the list, is the program's own
        // and nothing is being written to it: "replace" may be offered.
        bool replaceable = false;
    };
    // The request whose items were held, and what each met.
    struct PresentQuestion
    {
        ::AddRequest request;
        std::vector<Present> present;
    };

    // What an action has to say to the user; an empty text says nothing.
    struct Outcome
    {
        Outcome() = default;
        Outcome(bool succeeded, QString message, bool reached = true)
            : ok(succeeded), text(std::move(message)), engineReached(reached)
        {
        }
        bool ok = true;
        QString text;
        // False when the engine was not there to be asked at all.
        bool engineReached = true;
        // Added items that want no box (a browser's): their names, for a
        // desktop notification while the window is not looked at.
        QStringList quietlyAdded;
        // Items held back until the user says what to do with each.
        std::shared_ptr<const PresentQuestion> present;
    };

    // ---- Adding -------------------------------------------------------
    // Every way in builds one (service/wayin/AddRequest.h).
    using AddRequest = ::AddRequest;
    struct AddResult
    {
        bool sent = false;
        QString engineError; // the engine's error object, formatted; with sent, the
                             // error of a later request of a large addition
        QString answers;     // the engine's answers, formatted
        QStringList gids;
        // The program's copy of a torrent could not be kept: its store folder.
        QString storeFailure;
        // The history could not be saved now (it stays in memory).
        QString saveFailure;
        // The items the door refused, each "what: why"; nothing of them
        // reached the engine.
        QStringList refused;
        // Why the door refused each item of the request, "" for those it let through.
        QStringList itemRefusals;
        // The gids of each item of the request, in its order; empty for
        // an item refused (by the door or the engine).
        std::vector<QStringList> itemGids;
        // Whether the engine let go of each of the request's `replacing`.
        std::vector<bool> replaced;
        // Items held back (askIfPresent): nothing of them was sent.
        std::vector<Present> present;
    };
    // The one door: every way in hands its items here. Each item passes,
    // in this order, the source rule (a link must be one the engine may be
    // sent; a file is uploaded only when the user named it or it is the
    // program's own copy), the folder rule (inside the download folder, one
    // the user chose, or the download's own), the name rule, the options'
    // allow-list and values, the "continue" rule (only onto the download's
    // own partial file) and the cookies' scope; an item that fails is
    // refused, named with the reason. The rest go as one batch, and for
    // every download the engine accepted the program keeps its history
    // record (no secret), its copy of a torrent or metalink and the upload
    // record that brings it back after a restart.
    AddResult add(const AddRequest &request);

    // Forwarded, dropped and command-line items ({"0": item, ...}): links,
    // existing torrent or metalink files, and a browser's items (objects with
    // the link, a file name and headers); the outcome counts them and names
    // those that could not be added. Items all from a browser are added
    // quietly: no box, a notification at most.
    Outcome addItems(const JsonNode &items);
    // The add dialog: links one per line, a torrent or metalink, a folder;
    // the torrent's files to download ("select-file", empty for all), and
    // whether magnet links wait for the user to choose their files.
    // Throws when the history cannot be written (the engine keeps its downloads).
    Outcome addFromDialog(const QString &links, const QString &torrent, const QString &folder,
                          const QString &selectFile = QString(), bool chooseMagnetFiles = false);
    // The add dialog with all it can say: the links (batch ranges are
    // expanded here), a torrent or metalink, the folder and the options.
    // Every value is checked before anything is sent.
    struct DialogAddition
    {
        QString links;
        QString torrent;
        QString folder;
        QString selectFile;
        bool chooseMagnetFiles = false;
        DownloadOptions options;
        // False: everything goes into `folder` as it stands; unset follows
        // the user's setting.
        std::optional<bool> sortIntoCategories;
    };
    Outcome addFromDialog(const DialogAddition &addition);
    // The items of a question, each with the user's answer: added again
    // under a free name or replacing the program's own earlier download
    // (the door checks again that it is); nullopt leaves an item out.
    Outcome addPresent(const PresentQuestion &question,
                       const std::vector<std::optional<AddRequest::Item::IfPresent>> &answers);
    // The video or audio of a web page the user chose in the media dialog:
    // the option of what the resolver found, and the subtitles' languages.
    struct MediaAddition
    {
        media::MediaInfo info;
        int option = -1;
        QStringList subtitles;
        QString folder;
        std::optional<bool> sortIntoCategories;
    };
    Outcome addMedia(const MediaAddition &addition);
    // The video and audio parts that wait to be joined once both are complete.
    media::JoinQueue &mediaJoins() { return m_mediaJoins; }
    // A favourite downloaded again: its link or the program's copy of its torrent.
    Outcome downloadAgain(const QString &url, const QString &folder);
    // Items that wait for the next refresh pass that finds the engine live.
    void queueItems(const JsonNode &items);

    // ---- The list's commands -----------------------------------------
    Outcome pause(const QString &gid);
    Outcome resume(const QString &gid);
    // Removes the download from the engine, its files left alone.
    Outcome remove(const QString &gid);
    // Removing with files, in two steps: the plan (for the question to ask)
    // and its execution. The plan holds only files the download wrote
    // itself; the others are named with the reason they stay.
    struct RemovalQuestion
    {
        QString gid;
        QString engine; // the engine the plan was made on
        QStringList files;
        QString folder;
        QString question;
    };
    RemovalQuestion planRemovalWithFiles(const QString &gid, const QString &shownName);
    // Cancelled, with a message, when another engine came into use meanwhile.
    Outcome removeWithFiles(const RemovalQuestion &plan);
    Outcome purge();
    // The file or folder of a download, to show in the file manager.
    struct Location
    {
        bool ok = false;
        QString path;
        QString text;
    };
    Location locate(const QString &gid);

    // ---- One download in detail (DownloadService_details.cpp) ----------
    // What the engine says of one download, read in one request.
    struct Details
    {
        bool reached = false;              // the engine answered
        bool gone = false;                 // and no longer knows the download
        JsonNode status;                   // the whole status object
        JsonNode peers;                    // a torrent's peers
        JsonNode servers;                  // the servers of a link download, per file
        std::optional<SpeedLimits> limits; // its own limits
        QString text;                      // why nothing could be read
    };
    // connections: also the peers and servers (only the tab that shows
    // them asks for them).
    Details details(const QString &gid, bool connections);
    // A download's files as the engine has them, for choosing among them.
    struct FileChoice
    {
        bool ok = false;
        QString text; // why they cannot be chosen
        QString name;
        QString folder;
        std::vector<DownloadFile> files;
        // Its metadata arrived and it waits, paused, for the choice.
        bool waiting = false;
    };
    FileChoice filesToChoose(const QString &gid);
    // Downloads the selected files only; a download that waited for the
    // choice starts. What was downloaded stays.
    Outcome chooseFiles(const QString &gid, const std::vector<DownloadFile> &files);
    // Whether a download's row is one that waits for its files to be chosen.
    bool waitsForChoice(const QString &gid);

    // ---- Many downloads at once (DownloadService_batch.cpp) -----------
    // A download as the user picked it: the name names it in messages.
    struct Pick
    {
        QString gid;
        QString name;
    };
    using Picks = std::vector<Pick>;
    // Each sent to the engine as one batch; the outcome names the downloads
    // the engine refused and why.
    Outcome pauseMany(const Picks &picks);
    Outcome resumeMany(const Picks &picks);
    // Removes the downloads from the engine, their files left alone.
    Outcome removeMany(const Picks &picks);
    // Removing many with their files: one question for all of them, then
    // the removal (with the same rules as for one).
    struct BatchRemovalQuestion
    {
        Picks picks;
        QString engine;
        QString question;
    };
    BatchRemovalQuestion planRemovalWithFiles(const Picks &picks);
    Outcome removeWithFiles(const BatchRemovalQuestion &plan);
    // Marks every pick as a favourite, or, when all of them are already, releases them all.
    Outcome toggleFavourites(const Picks &picks);
    Outcome pauseAll();
    Outcome resumeAll();
    // Moves waiting downloads in the engine's queue; picks in the list's
    // (the engine's) order, so that they keep their order among themselves.
    enum class QueueMove { First, Up, Down, Last };
    Outcome moveInQueue(const Picks &picks, QueueMove move);
    // Moves waiting downloads, as a block in their queue order, to just
    // before the waiting download before (to the end for an empty gid):
    // rows dragged within the list.
    Outcome moveBefore(const Picks &picks, const QString &before);
    // Adds each failed or removed download again with the same link or
    // torrent, folder and options, and takes the old one from the list.
    Outcome retry(const Picks &picks);
    // The first few names of picks, and how many there are, for a question.
    static QString NamesForQuestion(const Picks &picks);

    // ---- The record of every download (DownloadService_records.cpp) ----
    // Downloads of the history added again, with their links, folder and options.
    Outcome downloadRecordsAgain(const std::vector<DownloadRecord> &records);
    // A list of downloads read from a file (an aria2 input file or links one
    // a line), added through the one door; nothing when any line is wrong.
    // A "dir=" outside the download folder is refused unless it is among
    // confirmedFolders (the user agreed to it: importFoldersOutside names
    // them for the question).
    Outcome importList(const QString &text, const QStringList &confirmedFolders = {});
    QStringList importFoldersOutside(const QString &text) const;
    // A paused or failed HTTP/FTP download fetched from another link. What
    // it holds is kept only when the new link proves to serve the same file
    // (the pieces held compared, or a checksum the engine checks); else it
    // starts from the beginning and the outcome (ok) says so. Its Cookie and
    // Referer go to another server only as a redirect there would carry
    // them; a browser's item (browserItem) brings its own, scoped. A paused
    // download of the same server takes the link in place; otherwise the
    // same file goes on as a new download into the same folder, whose gid
    // readded gets.
    Outcome replaceLink(const QString &gid, const QString &link, const JsonNode *browserItem = nullptr,
                        QString *readded = nullptr);
    // "设置分类…" (DownloadService_category.cpp): the download goes into the
    // folder of the category of that name, its files written so far with it
    // (never over a file there). Only one the engine has not finished.
    Outcome moveToCategory(const QString &gid, const QString &category);
    static bool CanChangeCategory(const QString &status);
    // The first link of a download, of its record when the engine let it go.
    QString firstLinkOf(const QString &gid);
    // Whether "更换链接…" applies to a download in that state.
    static bool CanReplaceLink(const QString &status, bool remembered);

    // ---- Favourites ----------------------------------------------------
    bool isFavourite(const QString &gid);
    enum class FavouriteChange { Kept, Released, NoRecord };
    FavouriteChange toggleFavourite(const QString &gid);
    void releaseFavourite(const QString &gid);
    void releaseAllFavourites();
    // A copy of the history list, for the favourites tab.
    JsonNode historySnapshot();

    // ---- Engine ----------------------------------------------------------
    QString statusReport();
    // Start and stop the local engine; throw std::runtime_error with the reason.
    void startEngine();
    void stopEngine();
    // Asks the engine for its options again (the options tab).
    void reloadOptions();
    // Applies one global option; false when the engine did not take it.
    bool changeGlobalOption(const QString &name, const QString &value);
    // After a switch between engines: the next pass reads everything afresh.
    void engineChanged();

    // ---- The refresh pass ----------------------------------------------
    // What one pass found, ready for the window: the rows of the list, the
    // engine's status object of each download, the totals, the downloads to
    // announce and the outcomes of forwarded items added on the way.
    struct Pass
    {
        bool live = false;
        // The engine answered as the last time: nothing to rebuild.
        bool unchanged = false;
        JsonNode error;  // the engine's error while not live
        // Not live, and rows holds what the list shows without the engine:
        // its downloads as the record keeps them, none running. Set on the
        // first such pass; the passes after it leave the list as it is.
        bool stoppedList = false;
        QString failure; // the pass itself failed (caption only)
        ListRows rows;   // the lines of the list, by gid
        // rows holds only the first rows of the list (the active downloads,
        // the same ones in the same order as last time); the rows after them
        // are unchanged.
        bool leadingOnly = false;
        JsonNode statuses; // gid -> status object
        qint64 speedSum = 0, sizeSum = 0, completedSum = 0, progressTotal = 0;
        qint64 uploadSum = 0;
        std::vector<FinishedDownload> finished;
        // What the forwarded items added on the way have to say.
        std::vector<Outcome> outcomes;
        // How many downloads are in each state the list can show alone ("done"
        // counts as finished), over the whole list also when rows holds the
        // active ones alone.
        StateCounts counts;
        // The categories' names, in the order of the rows' "category"
        // numbers and of counts.byCategory; empty while categories are off.
        QStringList categories;
    };
    // Worker thread: adds the waiting items, asks the engine, reads the answer.
    Pass refreshPass();
    // Reads an engine answer into a pass, with the engine calls its rules
    // ask for (the "done" pause, the clean-up after a torrent's metadata).
    Pass readAnswer(JsonNode &answer);
    // The next pass reads the engine's answer even when it is unchanged, and
    // the waiting and stopped lists with it.
    void wantFullPass() { m_fullPassWanted = true; }
    // The category rules, their switch or the download folder may have
    // changed: the next pass reads them, and every row, again.
    void categoriesChanged()
    {
        m_categoriesChanged = true;
        wantFullPass();
    }

    // ---- Recovery (DownloadService_recovery.cpp) -------------------------
    // The downloads that stopped with an error and what is done about them.
    Recovery &recovery() { return m_recovery; }
    // Why a download stopped, as the list and the details window say it;
    // empty when the program has nothing to add to the engine's code.
    QString failureReason(const QString &gid) const
    {
        return m_recovery.reasonOf(gid, RecoveryClock());
    }
    // What a row's status reads while a failed download waits to go on by
    // itself: for its server to answer again, or for space on its disk.
    static inline const QString RetryingState = QStringLiteral("retrying");
    // The clock Recovery's times are read on.
    static qint64 RecoveryClock();

    // ---- A full disk (DownloadService_space.cpp) ---------------------------
    // The download waits, paused or failed, for space on its disk.
    bool waitsForSpace(const QString &gid) const { return m_spaceWaits.waits(gid); }
    // How often the disk is looked at while downloads wait for space.
    static constexpr qint64 SpaceCheckEveryMs = 10000;
    // A filesystem that fills up again this soon is not told of again.
    static constexpr qint64 SpaceToldAgainMs = 600000;

    // ---- Seeding (DownloadService_seeding.cpp) ------------------------------
    // What a row's status reads while a finished torrent seeds toward its goal.
    static inline const QString SeedingState = QStringLiteral("seeding");
    // Gives a torrent a seeding goal (share ratio, minutes; either may be
    // empty, not both); one paused as done starts seeding.
    Outcome setSeeding(const QString &gid, const QString &ratio, const QString &minutes);
    // Ends a torrent's seeding: the engine lets it go as finished.
    Outcome stopSeeding(const QString &gid);
    // How far a seeding torrent is toward its goal, with its share ratio,
    // what it uploaded and how long it seeds; empty when it does not seed.
    QString seedingText(const QString &gid) const;
    // A finished torrent the engine let go (its goal met, or only the record
    // keeps it) can seed again: the program kept its own copy of the torrent.
    bool canSeedAgain(const QString &gid) const;
    // A torrent added from a file marked private: no tracker but its own.
    // Safe from any thread.
    bool isPrivateTorrent(const QString &gid) const;

    // What a row and the rules of a pass read of a download's status.
    static const QStringList &RowKeys();
    // How many downloads one list request asks for.
    static constexpr int PageSize = 1000;
    // How long after the last read the waiting and stopped lists are read
    // again although nothing said they changed; each such read that finds
    // nothing changed doubles the wait, up to the longest.
    static constexpr int ListsSafetyNetMs = 15 * 60000;
    static constexpr int ListsSafetyNetLongestMs = 60 * 60000;

private:
    // A pass of the active downloads alone: the others are as last read.
    Pass readActive(JsonNode &answer);
    // The rows of a pass that found no engine, from the record.
    void readStoppedList(Pass &pass);
    // The rows of one of the engine's lists, with the rules that act on them.
    void readList(JsonNode &list, Pass &pass, JsonNode &history);
    // The waiting and stopped lists in full, page by page, the first page
    // with the active list and the counts read anew in the same batch;
    // false when the engine did not answer.
    bool fetchLists(JsonNode &answer, bool saveSession);

    // Worker thread, after a pass: gives the downloads due again back to the engine.
    void recoverDue();
    void restoreScoutTries();
    // Tells Recovery of one row a pass read, and writes its reason into the row.
    void seeForRecovery(const TDDataList &d, const JsonNode &status, ListRow &row);
    // Worker thread, after a pass: the downloads that would not fit pause
    // before they start, a full disk pauses the downloads writing to it,
    // and every few seconds those waiting go on if there is room again.
    // fullPass: the pass read every list.
    void watchSpace(Pass &pass, bool fullPass);
    // Pass thread: whether a torrent whose bytes are all there seeds on (it
    // has a goal of its own), asked of the engine once per download.
    bool wantsSeeding(const QString &gid);
    // A torrent that seeded toward a goal has finished.
    void seedingEnded(const QString &gid);
    // Adds a finished torrent again from the program's copy, with the goal,
    // in place of its finished row (DownloadService_seeding.cpp).
    Outcome seedAgain(const QString &gid, const JsonNode &goal, const DownloadOptions &values);
    // The row text of a torrent the pass saw seed (DownloadService_seeding.cpp).
    QString seedingProgress(const QString &gid, qint64 completed, qint64 uploaded);

    // source copied into the program's torrent store; its path there, ""
    // when the store cannot be made.
    QString keepTorrentCopy(const QString &source);
    // What the add dialog says of an addition.
    Outcome said(const AddResult &result);
    // The door's look for what is there already (askIfPresent): holds back
    // the items to ask about, names a new file or readies a replacement for
    // those answered; old downloads to remove first go into removeFirst.
    void checkPresent(const AddRequest &request, bool onThisMachine,
                      std::vector<AdmittedItem> &admitted, AddResult &outcome,
                      QStringList &removeFirst, QStringList &unlistAfter);

    // A history record for a remembered download that has none (to mark it
    // as a favourite); HistoryLock held.
    void recordFromStore(const QString &gid, JsonNode &history);
    // Adds downloads again from their records, each as one request; the
    // failures named. replaced: the gids of the records added again.
    QStringList addRecordsAgain(const std::vector<DownloadRecord> &records, QStringList *replaced);
    // The status objects the removal rules read, made from the records of
    // the remembered picks.
    QHash<QString, JsonNode> rememberedStatuses(const Picks &picks) const;

    tRunExec &m_controller;
    EngineInUse m_engine;
    DownloadRecords m_records;
    // The engine the current pass reads (pass thread).
    QString m_passEngine;
    SpeedControl m_speed;
    // Passes come from the worker and from direct callers; one at a time.
    std::mutex m_passLock;
    std::atomic<bool> m_fullPassWanted{true};
    // The list without an engine has been handed out since the engine last answered.
    bool m_stoppedListGiven = false;
    QByteArray m_lastReplyDigest;
    // The category of each row (pass thread), read again when it changed.
    CategoryIndex m_categories;
    std::atomic<bool> m_categoriesChanged{true};
    FinishWatch m_finishWatch;
    media::JoinQueue m_mediaJoins;
    Recovery m_recovery;
    // Retries are given back one batch at a time; a scout goes with a single
    // try of the engine's, and gets its own number of tries back (kept here)
    // once its bytes flow.
    std::mutex m_recoverLock;
    QHash<QString, QString> m_scoutTries;
    // The downloads waiting for space; the size each one was last checked
    // at; the disk-full failures dealt with; when each filesystem's
    // filling up was last told; when the disk was last looked at.
    SpaceWaits m_spaceWaits;
    QHash<QString, qint64> m_spaceChecked;
    QSet<QString> m_fullDiskSeen;
    QHash<QString, qint64> m_spaceToldAt;
    qint64 m_spaceLookedAtMs = 0;
    // Whether each finished torrent seeds on, as the engine last said.
    mutable std::mutex m_seedLock;
    QHash<QString, bool> m_seedWanted;
    // Of the torrents that seed: their goal, when the program first saw
    // them seed, and what the list and the details window say of them.
    QHash<QString, SeedGoal> m_seedGoals;
    QHash<QString, qint64> m_seedingSince;
    QHash<QString, QString> m_seedText;
    // Waiting and stopped downloads rarely change: a pass reads them only
    // when the engine's counts or the active downloads say they did, after
    // an action of ours, and now and then. Meanwhile their rows stay as they
    // are and their sizes count as last read.
    struct KnownLists
    {
        bool valid = false;
        qint64 numWaiting = -1, numStopped = -1, numStoppedTotal = -1;
        QStringList activeGids;
        qint64 tailSize = 0, tailCompleted = 0;
        StateCounts tailCounts;
        qint64 fetchedAtMs = 0;
        qint64 safetyNetMs = ListsSafetyNetMs;
    } m_lists;
};
