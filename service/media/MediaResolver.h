#pragma once

#include "service/wayin/DoorRules.h"

#include "service/media/MediaInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

// The resolver: yt-dlp, run as a child process with a fixed argument list
// and no shell, asked for the media of one page. A run is bounded in time
// and in output and ends when it is cancelled or the program closes.
namespace media {

// Only http and https pages, without space, quote or control character,
// are given to the resolver (a rule of the ways in, shared with the browser host).
using ::IsPageLink;

// The arguments of a run: no configuration file is read, the answer is one
// JSON document, a playlist is listed without resolving each entry, and
// "--" keeps the page from being read as an option.
QStringList ResolverArguments(const QString &page);

struct Limits
{
    int timeoutMs = 60'000;
    qint64 maxOutputBytes = 16 * 1024 * 1024;
};

struct Resolution
{
    enum class Status { Done, NotAPage, NotStarted, Failed, TimedOut, TooLarge, Cancelled, Unreadable };
    Status status = Status::Failed;
    MediaInfo info; // with Done
    QString error;  // the resolver's first line of error, or why it did not run
    QString version; // of the resolver, asked by a job besides
    bool ok() const { return status == Status::Done; }
};

// Runs the resolver at executable on page in the calling thread (never the
// window's) and reads its answer. cancel, and the program closing, stop it
// within a tenth of a second; the child and its own children are ended.
Resolution Resolve(const QString &executable, const QString &page, const std::atomic<bool> &cancel,
                   const Limits &limits = Limits());

// The resolver in use: the executable the setting MediaResolver names when
// it is one, else yt-dlp on the PATH; empty when there is none.
QString ResolverExecutable();
// Its version ("2023.03.04"), asked with a bound of a few seconds; empty
// when it does not answer.
QString ResolverVersion(const QString &executable);
// ffmpeg and ffprobe on the PATH, empty when missing.
QString JoinerExecutable();
QString ProbeExecutable();
// What to tell the user when a tool is missing: its name and how to install it.
QString MissingToolText(const QString &tool);

// One run on a thread of its own; finished is emitted on the thread that
// made the job. Going away cancels the run and waits for the thread.
class ResolveJob : public QObject
{
    Q_OBJECT
public:
    ResolveJob(const QString &executable, const QString &page, const Limits &limits = Limits(),
               QObject *parent = nullptr);
    ~ResolveJob() override;
    void start();
    void cancel() { m_cancel = true; }

Q_SIGNALS:
    void finished(const media::Resolution &resolution);

private:
    QString m_executable;
    QString m_page;
    Limits m_limits;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

} // namespace media

Q_DECLARE_METATYPE(media::Resolution)
