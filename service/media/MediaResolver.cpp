/*
 * Runs yt-dlp as a child in its own process group with fixed arguments and turns its JSON answer
 * into a Resolution, with ResolveJob wrapping that work on a thread of its own. Resolve rejects
 * non-page links, polls the child every 100 ms, stops it on too much output, cancel, the program
 * closing or timeout, and maps each ending to a Status; only a clean exit with a readable answer
 * gives Done. Small helpers locate yt-dlp, ffmpeg and ffprobe, ask the resolver for its version
 * and word the missing-tool message. ResolveJob runs Resolve and then ResolverVersion on a
 * std::thread and posts finished back through the event loop, guarded by a QPointer.
 */
#include "service/media/MediaResolver.h"

#include "platform/Processes.h"
#include "service/wayin/DoorRules.h"
#include "store/SettingsStore.h"
#include "sys/AppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace media {

namespace {


// Caps only the stored error output; the answer itself is bounded by Limits.maxOutputBytes.
constexpr qint64 MaxErrorBytes = 64 * 1024;

// The first line worth showing of what the resolver wrote on its error
// output: its "ERROR:" line when there is one, without the prefix.
QString firstErrorLine(const QByteArray &errors)
{
    QString first;
    for (const QByteArray &raw : errors.split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        line.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]")));
        if (line.isEmpty())
            continue;
        // For "WARNING: w", "oops", "ERROR: bad" the result is "bad"; without an ERROR line it
        // would be "oops". Warnings are never chosen.
        if (line.startsWith(QLatin1String("ERROR:")))
            return line.mid(6).trimmed().left(300);
        if (first.isEmpty() && !line.startsWith(QLatin1String("WARNING:")))
            first = line.left(300);
    }
    return first;
}

// Ends the process group the child leads (pid as it was at its start: a
// finished QProcess says 0, and kill(0) would hit our own group). yt-dlp
// may have started ffmpeg.
void killGroup(qint64 pid)
{
    if (pid > 1)
        ::kill(-pid_t(pid), SIGKILL);
}

// The group is killed first, then the process itself, and the call waits up to 2 s for it to end.
void endGroup(QProcess &process, qint64 pid)
{
    killGroup(pid);
    process.kill();
    process.waitForFinished(2000);
}

void startInGroup(QProcess &process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

} // namespace

// The page always comes last, after "--".
QStringList ResolverArguments(const QString &page)
{
    return {QStringLiteral("--ignore-config"), QStringLiteral("--no-warnings"),
            QStringLiteral("--no-color"),      QStringLiteral("--flat-playlist"),
            QStringLiteral("-J"),              QStringLiteral("--"),
            page};
}

Resolution Resolve(const QString &executable, const QString &page, const std::atomic<bool> &cancel,
                   const Limits &limits)
{
    Resolution result;
    if (!IsPageLink(page)) {
        result.status = Resolution::Status::NotAPage;
        result.error = QCoreApplication::translate("MediaResolver", "只能解析 http 或 https 网页链接");
        return result;
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(ResolverArguments(page));
    process.setProcessEnvironment(platform::untranslatedEnvironment());
    // Relative files the child writes land in the temporary directory.
    process.setWorkingDirectory(QDir::tempPath());
    process.setStandardInputFile(QProcess::nullDevice());
    startInGroup(process);
    process.start();
    if (!process.waitForStarted(10'000)) {
        result.status = Resolution::Status::NotStarted;
        result.error = QCoreApplication::translate("MediaResolver", "无法启动 %1：%2").arg(executable, process.errorString());
        return result;
    }
    const qint64 pid = process.processId();
    QByteArray output;
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    // Standard output is kept whole and checked just after against the limit; error output stops
    // at 64 KiB.
    const auto drain = [&] {
        output += process.readAllStandardOutput();
        const QByteArray more = process.readAllStandardError();
        if (errors.size() < MaxErrorBytes)
            errors += more.left(MaxErrorBytes - errors.size());
    };
    while (process.state() != QProcess::NotRunning) {
        // The 100 ms wait is what lets cancel and the program closing stop a run within a tenth of
        // a second.
        process.waitForReadyRead(100);
        drain();
        if (output.size() > limits.maxOutputBytes) {
            endGroup(process, pid);
            result.status = Resolution::Status::TooLarge;
            // Reported in whole MiB, for example 16 with the default limit.
            result.error = QCoreApplication::translate("MediaResolver", "解析程序的输出超过 %1 MiB，已停止").arg(limits.maxOutputBytes / (1024 * 1024));
            return result;
        }
        if (cancel || g_closing || ApplicationTerminating()) {
            endGroup(process, pid);
            result.status = Resolution::Status::Cancelled;
            result.error = QCoreApplication::translate("MediaResolver", "已取消");
            return result;
        }
        if (clock.elapsed() > limits.timeoutMs) {
            endGroup(process, pid);
            result.status = Resolution::Status::TimedOut;
            result.error = QCoreApplication::translate("MediaResolver", "解析程序在 %1 秒内未完成，已停止").arg(limits.timeoutMs / 1000);
            return result;
        }
    }
    // Picks up what arrived between the last poll and the exit; the size check is repeated because
    // this read can cross the limit.
    drain();
    // Children it left behind go with it.
    killGroup(pid);
    if (output.size() > limits.maxOutputBytes) {
        result.status = Resolution::Status::TooLarge;
        result.error = QCoreApplication::translate("MediaResolver", "解析程序的输出超过 %1 MiB，已停止").arg(limits.maxOutputBytes / (1024 * 1024));
        return result;
    }
    // A crash or non-zero exit shows the resolver's own error line, or the exit code when it wrote
    // none.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.status = Resolution::Status::Failed;
        result.error = firstErrorLine(errors);
        if (result.error.isEmpty())
            result.error = QCoreApplication::translate("MediaResolver", "解析程序出错（退出码 %1）").arg(process.exitCode());
        return result;
    }
    Reading reading = ReadResolverAnswer(output);
    if (!reading.ok) {
        result.status = Resolution::Status::Unreadable;
        result.error = reading.error;
        return result;
    }
    result.info = std::move(reading.info);
    result.status = Resolution::Status::Done;
    return result;
}

// The setting is used only when it names an absolute, existing, executable file; otherwise yt-dlp
// is looked up on the PATH.
QString ResolverExecutable()
{
    const QString chosen = ReadSetting(QStringLiteral("MediaResolver")).trimmed();
    if (!chosen.isEmpty()) {
        const QFileInfo file(chosen);
        if (file.isAbsolute() && file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
}

QString ResolverVersion(const QString &executable)
{
    if (executable.isEmpty())
        return QString();
    QProcess process;
    process.setProcessEnvironment(platform::untranslatedEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    startInGroup(process);
    process.start(executable, {QStringLiteral("--ignore-config"), QStringLiteral("--version")});
    if (!process.waitForStarted(5000))
        return QString();
    const qint64 pid = process.processId();
    if (!process.waitForFinished(10'000)) {
        endGroup(process, pid);
        return QString();
    }
    const QString version = QString::fromUtf8(process.readAllStandardOutput().left(100)).trimmed();
    // Accepted only after exit 0, and only when the first 100 bytes, trimmed, are 1 to 40 letters,
    // digits, '.', '+' or '-'; "2023.03.04" passes, text with spaces does not.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z.+-]{1,40}$"));
    return process.exitCode() == 0 && plain.match(version).hasMatch() ? version : QString();
}

QString JoinerExecutable()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString ProbeExecutable()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

QString MissingToolText(const QString &tool)
{
    // ffprobe is mapped to the ffmpeg package in the install hint; other tools are named as
    // themselves.
    const QString package = tool == QLatin1String("ffprobe") ? QStringLiteral("ffmpeg") : tool;
    return QCoreApplication::translate("MediaResolver", "找不到 %1，请用“sudo apt install %2”安装。")
        .arg(tool, package);
}

ResolveJob::ResolveJob(const QString &executable, const QString &page, const Limits &limits, QObject *parent)
    : QObject(parent), m_executable(executable), m_page(page), m_limits(limits)
{
    // Lets Resolution travel through queued signal connections.
    qRegisterMetaType<media::Resolution>();
}

// Resolve notices the cancel within one poll, so the join does not wait for a slow run.
ResolveJob::~ResolveJob()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ResolveJob::start()
{
    // The thread stays joinable until the destructor joins it, so start runs at most once per job.
    if (m_thread.joinable())
        return;
    QPointer<ResolveJob> self(this);
    // The run's thread: it catches everything, so the job always ends with a status.
    m_thread = std::thread([this, self] {
        Resolution resolution;
        try {
            resolution = Resolve(m_executable, m_page, m_cancel, m_limits);
            // After a cancel the version is not asked for, so no second process is started.
            if (!m_cancel)
                resolution.version = ResolverVersion(m_executable);
        } catch (const std::exception &e) {
            resolution.status = Resolution::Status::Failed;
            resolution.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            resolution.status = Resolution::Status::Failed;
            resolution.error = QCoreApplication::translate("MediaResolver", "解析网页时出错");
        }
        QMetaObject::invokeMethod(
            this, [this, self, resolution] {
                // The QPointer check skips the signal when the job has already been destroyed.
                if (self)
                    Q_EMIT finished(resolution);
            },
            Qt::QueuedConnection);
    });
}

} // namespace media
