#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Joins a video and an audio stream of one title into one file without
// re-encoding (ffmpeg "-c copy"), and checks the result by reading its
// streams back with ffprobe before the parts are removed. A join that fails
// keeps the parts and says why.
namespace media {

struct JoinJob
{
    QString ffmpeg;
    QString ffprobe;
    QString video;  // the parts, absolute paths
    QString audio;
    QString output; // the file to make, absolute; a free name beside it when taken
    QString container; // "mp4", "webm" or "mkv"
    int timeoutMs = 10 * 60 * 1000;
};

struct JoinOutcome
{
    bool ok = false;
    QString file;  // the file made
    QString error; // why not; the parts are kept
};

JoinOutcome JoinStreams(const JoinJob &job, const std::atomic<bool> &cancel);

// The first name of "name.ext", "name (2).ext", ... that is not taken.
QString FreeFileName(const QString &path);

// The joins the downloads wait for: the video and audio parts of a title are
// downloads of their own; once both are complete, they are joined on a
// thread of the queue's own, never the caller's. Going away cancels the
// joins running and waits for them.
class JoinQueue
{
public:
    JoinQueue() = default;
    JoinQueue(const JoinQueue &) = delete;
    JoinQueue &operator=(const JoinQueue &) = delete;
    ~JoinQueue();

    // While one lives, an addition whose parts may complete before it has
    // called expect() is under way: complete() keeps what it is told.
    class Adding
    {
    public:
        explicit Adding(JoinQueue &queue) : m_queue(queue) { ++m_queue.m_adding; }
        ~Adding() { --m_queue.m_adding; }
        Adding(const Adding &) = delete;
        Adding &operator=(const Adding &) = delete;

    private:
        JoinQueue &m_queue;
    };
    // The downloads videoGid and audioGid are the parts of name (a file
    // name, made beside the video part) in container.
    void expect(const QString &videoGid, const QString &audioGid, const QString &name,
                const QString &container);
    // A download is complete, its file at path: starts a join whose parts
    // are both complete. Any thread.
    void complete(const QString &gid, const QString &path);
    // The joins that ended since the last call.
    std::vector<JoinOutcome> takeEnded();
    // How many joins wait for their parts or run.
    int pending() const;

    // ffmpeg and ffprobe; empty: those on the PATH.
    QString ffmpeg, ffprobe;

private:
    struct Pending
    {
        QString videoGid, audioGid, videoPath, audioPath, name, container;
        bool started = false;
    };
    void run(Pending pending, std::atomic<bool> *done);
    void startWhenWhole(Pending &pending);

    mutable std::mutex m_lock;
    std::vector<Pending> m_pending;
    // Downloads seen complete that no join expected yet (a small part may be
    // complete before its addition has returned): gid -> path, the latest few.
    std::vector<std::pair<QString, QString>> m_seen;
    std::vector<JoinOutcome> m_ended;
    // The joins' threads; those done are joined when the next one starts.
    struct Worker
    {
        std::thread thread;
        std::unique_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_threads;
    std::atomic<bool> m_cancel{false};
    // Nothing to wait for while both are 0: complete() returns at once.
    std::atomic<int> m_adding{0};
    std::atomic<int> m_waiting{0}; // m_pending's size
};

} // namespace media
