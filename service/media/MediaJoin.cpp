/*
 * Joins a downloaded video part and audio part into one file with ffmpeg and ffprobe run as
 * bounded child processes, and queues such joins on threads of their own. runBounded starts a
 * program in a new process group, keeps at most 1 MiB of each output, and kills the whole group on
 * cancel, on the program closing or on timeout. JoinStreams writes to a hidden ".joining" file
 * beside the target, has ffprobe confirm it holds both a video and an audio stream, renames it to
 * a free name, and only then deletes the parts. JoinQueue matches completion reports to expected
 * gid pairs under m_lock and starts one thread per pair once both paths are known; each thread
 * stores its outcome for takeEnded and raises a done flag so a later start can join it.
 */
#include "service/media/MediaJoin.h"

#include "platform/Processes.h"
#include "service/media/MediaResolver.h"
#include "sys/AppState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace media {

namespace {

// On a start failure, cancel or timeout, finished stays false and exitCode stays -1, with the
// reason in errors.
struct Run
{
    bool finished = false; // ran to its end (any exit code)
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// program with arguments, no shell, in a process group of its own; ended
// with its group on cancel, when the program closes or after timeoutMs.
Run runBounded(const QString &program, const QStringList &arguments, int timeoutMs,
               const std::atomic<bool> &cancel)
{
    Run run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(platform::untranslatedEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    // In the child, setpgid(0, 0) makes it leader of a new group whose id is its pid, so
    // kill(-pid) also reaches anything it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(10'000)) {
        run.errors = process.errorString().toUtf8();
        return run;
    }
    // Read while the child runs, because a finished QProcess reports 0.
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    // Each append takes at most what is left of the cap, so a buffer stops at exactly 1 MiB, and
    // later data is still read and dropped so the pipe keeps draining.
    constexpr qint64 MostKept = 1024 * 1024;
    while (process.state() != QProcess::NotRunning) {
        // Polling every 100 ms bounds how late a cancel or timeout is noticed.
        process.waitForFinished(100);
        run.output += process.readAllStandardOutput().left(MostKept - run.output.size());
        run.errors += process.readAllStandardError().left(MostKept - run.errors.size());
        if (cancel || g_closing || ApplicationTerminating() || clock.elapsed() > timeoutMs) {
            if (pid > 1)
                ::kill(-pid_t(pid), SIGKILL);
            process.kill();
            process.waitForFinished(2000);
            // The clock is checked again to tell a timeout from a cancel or close.
            run.errors = clock.elapsed() > timeoutMs ? QByteArray("timed out") : QByteArray("cancelled");
            return run;
        }
    }
    run.output += process.readAllStandardOutput().left(MostKept - run.output.size());
    run.errors += process.readAllStandardError().left(MostKept - run.errors.size());
    // A non-zero exit still counts as finished; only a crash leaves it false.
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    return run;
}

// The first non-blank line with control characters removed, at most 300 characters; empty when
// there is none.
QString firstLine(const QByteArray &text)
{
    for (const QByteArray &raw : text.split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        line.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]")));
        if (!line.isEmpty())
            return line.left(300);
    }
    return QString();
}

// Maps a container to ffmpeg's -f name; anything else, including "mkv", becomes matroska.
QString muxer(const QString &container)
{
    if (container == QLatin1String("mp4"))
        return QStringLiteral("mp4");
    if (container == QLatin1String("webm"))
        return QStringLiteral("webm");
    return QStringLiteral("matroska");
}

// "file:" keeps a name with a colon from being read as a protocol.
QString asFile(const QString &path)
{
    return QStringLiteral("file:") + path;
}

} // namespace

QString FreeFileName(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString stem = info.completeBaseName();
    const QString ending = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.path() + QLatin1Char('/') + stem + QStringLiteral(" (%1)").arg(n) + ending;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

JoinOutcome JoinStreams(const JoinJob &job, const std::atomic<bool> &cancel)
{
    JoinOutcome outcome;
    const auto fail = [&outcome](const QString &why) {
        outcome.error = why;
        return outcome;
    };
    // All three paths must be absolute before anything runs.
    for (const QString &path : {job.video, job.audio, job.output})
        if (!QFileInfo(path).isAbsolute())
            return fail(QCoreApplication::translate("MediaJoin", "合并的文件路径无效"));
    if (!QFileInfo(job.video).isFile() || !QFileInfo(job.audio).isFile())
        return fail(QCoreApplication::translate("MediaJoin", "要合并的视频或音频文件不见了"));
    // Made under a name of its own beside the result, renamed when checked.
    const QFileInfo target(job.output);
    // A dot name in the target's own directory, made free in case an earlier one was left behind,
    // so the final rename stays within one directory.
    const QString joining = FreeFileName(target.path() + QStringLiteral("/.") + target.fileName() +
                                         QStringLiteral(".joining"));
    // -map takes the first video stream of input 0 and the first audio stream of input 1, and -c
    // copy stores them without re-encoding.
    const Run join = runBounded(job.ffmpeg,
                                {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                 QStringLiteral("-loglevel"), QStringLiteral("error"),
                                 QStringLiteral("-i"), asFile(job.video),
                                 QStringLiteral("-i"), asFile(job.audio),
                                 QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                 QStringLiteral("-map"), QStringLiteral("1:a:0"),
                                 QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-f"), muxer(job.container), asFile(joining)},
                                job.timeoutMs, cancel);
    // The partial file is removed and the parts are kept; the message is ffmpeg's first error
    // line, or its exit code when it printed none.
    if (!join.finished || join.exitCode != 0) {
        QFile::remove(joining);
        const QString said = firstLine(join.errors);
        return fail(QCoreApplication::translate("MediaJoin", "ffmpeg 合并失败：%1")
                        .arg(said.isEmpty() ? QString::number(join.exitCode) : said));
    }
    // With csv=p=0, ffprobe prints one codec_type per stream, one per line.
    const Run probe = runBounded(job.ffprobe,
                                 {QStringLiteral("-v"), QStringLiteral("error"),
                                  QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                                  QStringLiteral("-of"), QStringLiteral("csv=p=0"), asFile(joining)},
                                 60'000, cancel);
    const QStringList kinds = QString::fromUtf8(probe.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const bool video = kinds.contains(QStringLiteral("video"));
    const bool audio = kinds.contains(QStringLiteral("audio"));
    // A failed probe, or a missing video or audio stream, discards the joined file and keeps both
    // parts.
    if (!probe.finished || probe.exitCode != 0 || !video || !audio) {
        QFile::remove(joining);
        return fail(QCoreApplication::translate("MediaJoin", "合并后的文件缺少视频或音频，已保留原来的两个文件"));
    }
    // The free name is chosen only after the checks pass.
    const QString file = FreeFileName(job.output);
    if (!QFile::rename(joining, file)) {
        QFile::remove(joining);
        return fail(QCoreApplication::translate("MediaJoin", "无法保存合并后的文件：%1").arg(file));
    }
    // The parts are deleted only once the joined file has its final name.
    QFile::remove(job.video);
    QFile::remove(job.audio);
    outcome.ok = true;
    outcome.file = file;
    return outcome;
}

// Cancel comes first so running joins stop. The threads are moved out under the lock and joined
// outside it, because run() takes m_lock at its end and would block forever against a join made
// while holding it.
JoinQueue::~JoinQueue()
{
    m_cancel = true;
    std::vector<Worker> threads;
    {
        std::lock_guard guard(m_lock);
        threads.swap(m_threads);
    }
    for (Worker &worker : threads)
        worker.thread.join();
}

// A part reported complete before this call is taken from m_seen. Setting m_waiting stops
// complete() from returning early from now on.
void JoinQueue::expect(const QString &videoGid, const QString &audioGid, const QString &name,
                       const QString &container)
{
    std::lock_guard guard(m_lock);
    Pending pending{videoGid, audioGid, QString(), QString(), name, container};
    for (const auto &[gid, path] : m_seen) {
        if (gid == videoGid)
            pending.videoPath = path;
        else if (gid == audioGid)
            pending.audioPath = path;
    }
    m_pending.push_back(pending);
    m_waiting = int(m_pending.size());
    startWhenWhole(m_pending.back());
}

// Called with m_lock held. Workers whose done flag is set are joined and dropped first, so the
// list does not grow. The flag lives on the heap, so its address stays fixed when m_threads
// reallocates.
void JoinQueue::startWhenWhole(Pending &pending)
{
    if (pending.started || pending.videoPath.isEmpty() || pending.audioPath.isEmpty())
        return;
    pending.started = true;
    std::erase_if(m_threads, [](Worker &worker) {
        if (!*worker.done)
            return false;
        worker.thread.join();
        return true;
    });
    auto done = std::make_unique<std::atomic<bool>>(false);
    std::atomic<bool> *flag = done.get();
    m_threads.push_back({std::thread(&JoinQueue::run, this, pending, flag), std::move(done)});
}

// Lock-free early return when no join is expected and no addition is under way, which is the
// common case since every complete download is reported.
void JoinQueue::complete(const QString &gid, const QString &path)
{
    // Each pass tells of every complete download: no join, no cost.
    if (m_waiting == 0 && m_adding == 0)
        return;
    std::lock_guard guard(m_lock);
    // The first unstarted pending join naming this gid takes the path.
    for (Pending &pending : m_pending) {
        if (pending.started)
            continue;
        if (gid == pending.videoGid)
            pending.videoPath = path;
        else if (gid == pending.audioGid)
            pending.audioPath = path;
        else
            continue;
        startWhenWhole(pending);
        return;
    }
    // Unclaimed reports go to m_seen: duplicates are ignored and only the latest 64 are kept,
    // oldest dropped first.
    for (const auto &seen : m_seen)
        if (seen.first == gid)
            return;
    if (m_seen.size() >= 64)
        m_seen.erase(m_seen.begin());
    m_seen.emplace_back(gid, path);
}

// Runs on the worker thread with its own copy of pending. The output goes beside the video part,
// and empty tool fields fall back to those on the PATH.
void JoinQueue::run(Pending pending, std::atomic<bool> *done)
{
    JoinJob job;
    job.ffmpeg = ffmpeg.isEmpty() ? JoinerExecutable() : ffmpeg;
    job.ffprobe = ffprobe.isEmpty() ? ProbeExecutable() : ffprobe;
    job.video = pending.videoPath;
    job.audio = pending.audioPath;
    job.output = QFileInfo(pending.videoPath).path() + QLatin1Char('/') + pending.name;
    job.container = pending.container;
    JoinOutcome outcome;
    try {
        if (job.ffmpeg.isEmpty() || job.ffprobe.isEmpty())
            outcome.error = MissingToolText(QStringLiteral("ffmpeg"));
        else
            outcome = JoinStreams(job, m_cancel);
    } catch (const std::exception &e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    if (!outcome.ok)
        outcome.error = QCoreApplication::translate("MediaJoin", "“%1”的视频和音频没有合并：%2")
                            .arg(pending.name, outcome.error);
    std::lock_guard guard(m_lock);
    // The finished entry is found again by its gid pair; once nothing is pending, m_seen is
    // cleared.
    std::erase_if(m_pending, [&](const Pending &p) { return p.videoGid == pending.videoGid && p.audioGid == pending.audioGid; });
    m_waiting = int(m_pending.size());
    if (m_pending.empty())
        m_seen.clear();
    m_ended.push_back(outcome);
    *done = true;
}

// Hands over the outcomes and leaves the queue's list empty.
std::vector<JoinOutcome> JoinQueue::takeEnded()
{
    std::lock_guard guard(m_lock);
    std::vector<JoinOutcome> ended;
    ended.swap(m_ended);
    return ended;
}

int JoinQueue::pending() const
{
    std::lock_guard guard(m_lock);
    return int(m_pending.size());
}

} // namespace media
