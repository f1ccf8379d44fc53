// The resolver run for real: yt-dlp on pages a local server holds, with media
// made by ffmpeg at test time, and stand-ins that hang, flood, fail or report
// what they were given.
#include "service/media/MediaJoin.h"
#include "service/media/MediaResolver.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace media;

namespace {

// Tells whether a process still exists. kill with signal 0 only checks the pid without signalling
// it, and the /proc exe link is checked too, so a pid of zero or less, or one that failed to
// parse, counts as gone.
bool Alive(qint64 pid)
{
    // A zombie has no /proc/<pid>/exe target any more; count it as gone.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0 &&
           QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).exists();
}

qint64 PidIn(const QString &path)
{
    // A missing or empty file reads as 0, and Alive treats 0 as not alive, so waiting on the value
    // is fine before the script has written it.
    return ReadFile(path).trimmed().toLongLong();
}

// A stand-in resolver: a shell script with body.
QString StandIn(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    // The script gets owner-only read, write and execute permissions, so it can run as the
    // resolver.
    const QString path = dir.filePath(name);
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Only http or https links with a host and no spaces count as pages. Option-like text, other
// schemes, magnet links and the empty string must all be refused before any process is started.
TEST(MediaResolver, OnlyWebPagesAreGivenToIt)
{
    struct Case
    {
        const char *link;
        bool page;
    };
    const Case cases[] = {
        {"https://v.example/watch?v=1", true},
        {"http://127.0.0.1:8080/index.html", true},
        {"-o/tmp/x", false},
        {"--exec=touch /tmp/x", false},
        {"ftp://v.example/a.mp4", false},
        {"file:///etc/passwd", false},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", false},
        {"https://v.example/a b", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPageLink(QString::fromUtf8(c.link)), c.page) << c.link;
}

TEST(MediaResolver, ItGetsAFixedArgumentListWithTheLinkAfterTheEndOfOptions)
{
    QTemporaryDir dir;
    const QString args = dir.filePath("args");
    const QString resolver = StandIn(dir, "yt-dlp",
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args.toUtf8() + "'; done\n"
        "printf '{\"title\":\"t\",\"formats\":[]}'");
    const std::atomic<bool> cancel{false};
    const QString page = QStringLiteral("https://v.example/watch?v=1&list=2");
    const Resolution done = Resolve(resolver, page, cancel);
    EXPECT_TRUE(done.ok()) << done.error.toStdString();
    // The arguments the process received must be exactly the list ResolverArguments builds, in
    // that order, and the list ends with "--" followed by the page.
    EXPECT_EQ(QString::fromUtf8(ReadFile(args)).split('\n', Qt::SkipEmptyParts), ResolverArguments(page));
    EXPECT_TRUE(ResolverArguments(page).contains("--ignore-config"));
    EXPECT_EQ(ResolverArguments(page).mid(ResolverArguments(page).size() - 2), (QStringList{"--", page}));

    // A link that would read as an option never reaches it.
    QFile::remove(args);
    const Resolution refused = Resolve(resolver, QStringLiteral("--exec=touch /tmp/x"), cancel);
    EXPECT_EQ(refused.status, Resolution::Status::NotAPage);
    EXPECT_FALSE(QFile::exists(args));
}

TEST(MediaResolver, ARunThatNeverEndsIsStoppedWithItsChildren)
{
    QTemporaryDir dir;
    // The script starts a background sleep and records that child's pid, records its own pid, and
    // then waits on the child, so neither ever exits by itself.
    const QString resolver = StandIn(dir, "yt-dlp",
        "sleep 1000 & echo $! > '" + dir.filePath("child").toUtf8() + "'\n"
        "echo $$ > '" + dir.filePath("self").toUtf8() + "'\nwait");
    const std::atomic<bool> cancel{false};
    QElapsedTimer clock;
    clock.start();
    // Limits{1500} gives this run a short bound. A TimedOut result must come well before the
    // elapsed bound, and both the script and its child must be gone afterwards.
    const Resolution r = Resolve(resolver, QStringLiteral("https://v.example/1"), cancel, Limits{1500});
    EXPECT_EQ(r.status, Resolution::Status::TimedOut);
    EXPECT_LT(clock.elapsed(), Scaled(6000));
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return !Alive(PidIn(dir.filePath("self"))); }, 3000));
    EXPECT_TRUE(WaitFor([&] { return !Alive(PidIn(dir.filePath("child"))); }, 3000));
}

TEST(MediaResolver, AFloodOfOutputIsCutAtItsBound)
{
    QTemporaryDir dir;
    // 100 MiB of one endless JSON string.
    const QString resolver = StandIn(dir, "yt-dlp",
        "printf '{\"title\":\"'; head -c 104857600 /dev/zero | tr '\\0' a; printf '\"}'");
    const std::atomic<bool> cancel{false};
    const Resolution r = Resolve(resolver, QStringLiteral("https://v.example/1"), cancel);
    EXPECT_EQ(r.status, Resolution::Status::TooLarge);
    // Just under the bound is read.
    const QString small = StandIn(dir, "small",
        "printf '{\"title\":\"'; head -c 1000000 /dev/zero | tr '\\0' a; printf '\",\"formats\":[]}'");
    // A bound of 1,000,100 holds all 1,000,025 bytes, so the result parses.
    const Resolution fits = Resolve(small, QStringLiteral("https://v.example/1"), cancel, Limits{60'000, 1000100});
    EXPECT_TRUE(fits.ok()) << fits.error.toStdString();
    // A bound of 999,999 is below even the 1,000,000 'a's, so the same output is refused as
    // TooLarge.
    const Resolution over = Resolve(small, QStringLiteral("https://v.example/1"), cancel, Limits{60'000, 999'999});
    EXPECT_EQ(over.status, Resolution::Status::TooLarge);
}

TEST(MediaResolver, AFailureShowsTheFirstLineOfItsError)
{
    QTemporaryDir dir;
    // Stderr holds a warning first, then the ERROR line, then a traceback line. Only the ERROR
    // line, without its "ERROR: " prefix, may become the reported error.
    const QString resolver = StandIn(dir, "yt-dlp",
        "echo 'WARNING: falling back' >&2\n"
        "printf 'ERROR: [generic] Unsupported URL: https://v.example/1\\nTraceback (most recent call last):\\n' >&2\n"
        "exit 1");
    const std::atomic<bool> cancel{false};
    const Resolution r = Resolve(resolver, QStringLiteral("https://v.example/1"), cancel);
    EXPECT_EQ(r.status, Resolution::Status::Failed);
    EXPECT_EQ(r.error, "[generic] Unsupported URL: https://v.example/1");

    // A run that exits normally but prints text that is not JSON is Unreadable. A path with no
    // program behind it is NotStarted.
    const QString garbage = StandIn(dir, "garbage", "echo 'not json'");
    EXPECT_EQ(Resolve(garbage, QStringLiteral("https://v.example/1"), cancel).status,
              Resolution::Status::Unreadable);
    EXPECT_EQ(Resolve(dir.filePath("missing"), QStringLiteral("https://v.example/1"), cancel).status,
              Resolution::Status::NotStarted);
}

TEST(MediaResolver, ACancelledRunEndsAtOnce)
{
    QTemporaryDir dir;
    // exec replaces the shell with sleep, so there is one process to stop and it never ends by
    // itself.
    const QString resolver = StandIn(dir, "yt-dlp", "exec sleep 1000");
    std::atomic<bool> cancel{false};
    // The flag is set from another thread after 300 ms. It is atomic because Resolve reads it on
    // the test thread while this thread writes it.
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const Resolution r = Resolve(resolver, QStringLiteral("https://v.example/1"), cancel);
    // Join the canceller before checking, so the thread has ended whatever the result.
    canceller.join();
    EXPECT_EQ(r.status, Resolution::Status::Cancelled);
    EXPECT_LT(clock.elapsed(), Scaled(3000));
}

TEST(MediaResolver, AJobAnswersOnItsOwnThreadAndGoingAwayStopsIt)
{
    QTemporaryDir dir;
    const QString quick = StandIn(dir, "quick", "printf '{\"title\":\"Quick\",\"formats\":[]}'");
    ResolveJob job(quick, QStringLiteral("https://v.example/1"));
    std::optional<Resolution> got;
    // The finished handler must run on the application's main thread, whichever thread did the
    // work.
    QObject::connect(&job, &ResolveJob::finished, [&got](const Resolution &r) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        got = r;
    });
    job.start();
    ASSERT_TRUE(WaitFor([&] { return got.has_value(); }, 10'000));
    EXPECT_EQ(got->info.title, "Quick");

    // echo $$ writes the shell's pid, and exec keeps that pid for sleep, so the recorded pid is
    // the hung process itself.
    const QString hung = StandIn(dir, "hung", "echo $$ > '" + dir.filePath("pid").toUtf8() + "'; exec sleep 1000");
    QElapsedTimer clock;
    {
        ResolveJob going(hung, QStringLiteral("https://v.example/1"));
        going.start();
        ASSERT_TRUE(WaitFor([&] { return PidIn(dir.filePath("pid")) > 0; }, 5000));
        // The clock starts just before the job leaves scope. Its destruction must stop the hung
        // process quickly, and the process must be gone right after.
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), Scaled(3000));
    EXPECT_FALSE(Alive(PidIn(dir.filePath("pid"))));
}

// Media made once for the cases below, on a local server.
class RealResolver : public ::testing::Test
{
protected:
    // Media is built once for the whole suite and kept in static pointers, because gtest runs this
    // before any case and the cases share it.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is needed (scripts/deps.sh)";
        // Each ffmpeg call runs inside the suite's folder, with -y to overwrite and only errors
        // logged. A non-zero exit fails setup and shows ffmpeg's stderr.
        const auto make = [&](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(s_dir->path());
            p.start(ffmpeg, QStringList{"-loglevel", "error", "-y"} + args);
            ASSERT_TRUE(p.waitForFinished(60'000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        };
        // Produces a 2-second 160x120, 25 fps test pattern with a sine tone as H.264 and AAC.
        // -shortest ends it with the shorter input.
        make({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-f", "lavfi", "-i",
              "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest", "clip.mp4"});
        // The same clip is copied into 1-second HLS segments under a VOD playlist, with no
        // re-encoding.
        make({"-i", "clip.mp4", "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
              "stream.m3u8"});
        // -an drops the audio and -vn drops the video, which gives the two separate streams that
        // the DASH manifest below points to.
        make({"-i", "clip.mp4", "-an", "-c", "copy", "video.mp4"});
        make({"-i", "clip.mp4", "-vn", "-c", "copy", "audio.m4a"});
        // The page title carries non-ASCII UTF-8 text, which the first case expects to find in the
        // resolved title.
        WriteFile(s_dir->filePath("page.html"),
                  "<html><head><title>A \xe6\xb5\x8b\xe8\xaf\x95 clip</title></head><body>"
                  "<video src=\"clip.mp4\"></video></body></html>");
        // A static DASH manifest with one video representation (height 120) at video.mp4 and one
        // audio representation at audio.m4a.
        WriteFile(s_dir->filePath("split.mpd"), R"(<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT2S" minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period>
  <AdaptationSet mimeType="video/mp4" contentType="video">
   <Representation id="v1" codecs="avc1.4d400d" width="160" height="120" frameRate="25" bandwidth="100000"><BaseURL>video.mp4</BaseURL></Representation>
  </AdaptationSet>
  <AdaptationSet mimeType="audio/mp4" contentType="audio" lang="en">
   <Representation id="a1" codecs="mp4a.40.2" audioSamplingRate="44100" bandwidth="64000"><BaseURL>audio.m4a</BaseURL></Representation>
  </AdaptationSet>
 </Period>
</MPD>
)");
        s_server = new HttpServer(s_dir->path());
    }
    static void TearDownTestSuite()
    {
        // The server is deleted before the folder it serves.
        delete s_server;
        delete s_dir;
    }
    void SetUp() override
    {
        m_resolver = QStandardPaths::findExecutable("yt-dlp");
        ASSERT_FALSE(m_resolver.isEmpty()) << "yt-dlp is needed (scripts/deps.sh)";
    }
    // Resolves a file of the local server with a flag that is never set and the default limits.
    Resolution resolve(const QString &path)
    {
        const std::atomic<bool> cancel{false};
        return Resolve(m_resolver, s_server->url(path), cancel);
    }
    static QTemporaryDir *s_dir;
    static HttpServer *s_server;
    QString m_resolver;
};
QTemporaryDir *RealResolver::s_dir = nullptr;
HttpServer *RealResolver::s_server = nullptr;

TEST_F(RealResolver, AVideoOfAPageIsOnePlainFormatWithItsHeaders)
{
    const Resolution r = resolve("page.html");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.info.options.size(), 1u);
    // An option's video field is an index into formats.
    const Format &f = r.info.formats[size_t(r.info.options[0].video)];
    EXPECT_EQ(f.url, s_server->url("clip.mp4"));
    EXPECT_EQ(f.transfer, Transfer::Plain);
    EXPECT_FALSE(r.info.options[0].needsJoin());
    EXPECT_TRUE(r.info.title.contains(QString::fromUtf8("测试"))) << r.info.title.toStdString();
    bool referer = false;
    // The format must carry a Referer header equal to the page it was found on.
    for (const auto &[name, value] : f.headers)
        referer |= name == "Referer" && value == s_server->url("page.html");
    EXPECT_TRUE(referer);
}

TEST_F(RealResolver, AnHlsStreamIsFetchedAsFragments)
{
    const Resolution r = resolve("stream.m3u8");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_FALSE(r.info.options.empty());
    // The preferred option's index picks the option, whose video index picks the format, which
    // must be fetched as fragments.
    EXPECT_EQ(r.info.formats[size_t(r.info.options[size_t(r.info.preferred)].video)].transfer,
              Transfer::Fragments);
}

TEST_F(RealResolver, SeparateVideoAndAudioAreOneChoiceToJoin)
{
    const Resolution r = resolve("split.mpd");
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // preferred must be at least 0 before it is used as an index.
    ASSERT_GE(r.info.preferred, 0);
    const Option &best = r.info.options[size_t(r.info.preferred)];
    ASSERT_TRUE(best.needsJoin());
    EXPECT_EQ(r.info.formats[size_t(best.video)].url, s_server->url("video.mp4"));
    EXPECT_EQ(r.info.formats[size_t(best.audio)].url, s_server->url("audio.m4a"));
    EXPECT_EQ(best.container, "mp4");
    // 120 comes from the height given in the manifest.
    EXPECT_EQ(r.info.formats[size_t(best.video)].height, 120);
}

TEST_F(RealResolver, APageWithoutMediaSaysSoAndTheVersionIsRead)
{
    WriteFile(s_dir->filePath("empty.html"), "<html><head><title>Nothing</title></head><body>text</body></html>");
    const Resolution r = resolve("empty.html");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());
    // A failure on a page without media reads as one non-empty line.
    EXPECT_FALSE(r.error.contains('\n'));
    EXPECT_FALSE(ResolverVersion(m_resolver).isEmpty());
}

} // namespace

namespace {

// Separate parts of one title, made by ffmpeg, joined without re-encoding.
class MediaJoinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each case gets fresh parts in its own temporary folder, because a successful join
        // removes them.
        ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        ffprobe = QStandardPaths::findExecutable("ffprobe");
        ASSERT_FALSE(ffmpeg.isEmpty() || ffprobe.isEmpty()) << "ffmpeg is needed (scripts/deps.sh)";
        // The video part's name contains a colon and a space, so its path must never be read as
        // anything but a file.
        make({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264", "v: part.mp4"});
        make({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", "a.m4a"});
    }
    void make(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QStringList all{"-loglevel", "error", "-y"};
        for (const QString &a : args)
            all << (a.contains('.') ? "file:" + dir.filePath(a) : a);
        p.start(ffmpeg, all);
        ASSERT_TRUE(p.waitForFinished(60'000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    QStringList streams(const QString &file)
    {
        QProcess p;
        // csv=p=0 prints one codec_type per stream with no section name, for example "video" then
        // "audio".
        p.start(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", "file:" + file});
        p.waitForFinished(30'000);
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    JoinJob job(const QString &output)
    {
        // Builds the join of the two parts into output in the case's folder, as an mp4.
        return JoinJob{ffmpeg, ffprobe, dir.filePath("v: part.mp4"), dir.filePath("a.m4a"), dir.filePath(output), "mp4"};
    }
    QTemporaryDir dir;
    QString ffmpeg, ffprobe;
    const std::atomic<bool> cancel{false};
};

TEST_F(MediaJoinTest, TheJoinedFileHasOneVideoAndOneAudioAndThePartsGo)
{
    // A file already at the target name belongs to someone else, so the result must be written
    // beside it.
    WriteFile(dir.filePath("Clip.mp4"), "someone else's file");
    const JoinOutcome joined = JoinStreams(job("Clip.mp4"), cancel);
    ASSERT_TRUE(joined.ok) << joined.error.toStdString();
    EXPECT_EQ(joined.file, dir.filePath("Clip (2).mp4")); // the file there is left alone
    EXPECT_EQ(ReadFile(dir.filePath("Clip.mp4")), "someone else's file");
    EXPECT_EQ(streams(joined.file), (QStringList{"video", "audio"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("v: part.mp4")));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.m4a")));
    // Counting hidden files too, only Clip.mp4 and Clip (2).mp4 remain, so no temporary file is
    // left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(MediaJoinTest, AFailedJoinKeepsThePartsAndSaysWhy)
{
    // An "audio" part that is no media at all.
    WriteFile(dir.filePath("a.m4a"), QByteArray(4096, 'x'));
    const JoinOutcome failed = JoinStreams(job("Clip.mp4"), cancel);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.error.contains("ffmpeg")) << failed.error.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("v: part.mp4")));
    EXPECT_TRUE(QFile::exists(dir.filePath("a.m4a")));
    // The two files are the kept parts, so neither an output nor a partial file remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // nothing half-made left

    // A result whose streams read back without the audio is refused, parts
    // kept: here a probe that finds only the video.
    WriteFile(dir.filePath("a.m4a"), QByteArray());
    make({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", "a.m4a"});
    const QString probe = dir.filePath("probe");
    // This probe always reports a single video stream, so the joined result appears to lack audio.
    WriteFile(probe, "#!/bin/sh\necho video\n");
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    JoinJob checked = job("Clip.mp4");
    checked.ffprobe = probe;
    const JoinOutcome refused = JoinStreams(checked, cancel);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath("a.m4a")));
    EXPECT_TRUE(QFile::exists(dir.filePath("v: part.mp4")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Clip.mp4")));
    // The three files are the two parts and the probe script, and no Clip.mp4.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // the parts and the probe
}

// The queue joins a title once both its parts are complete, in whichever
// order they complete and also when one was complete before the join was
// expected; a failed join keeps the parts and names the title.
TEST_F(MediaJoinTest, TheQueueJoinsOnceBothPartsAreCompleteInEitherOrder)
{
    // Polls takeEnded up to 600 times, 50 ms apart (about 30 seconds), and returns the first
    // non-empty batch.
    const auto ended = [](JoinQueue &queue) {
        std::vector<JoinOutcome> all;
        for (int i = 0; i < 600 && all.empty(); ++i) {
            all = queue.takeEnded();
            if (all.empty())
                QThread::msleep(50);
        }
        return all;
    };
    {
        JoinQueue queue;
        queue.expect("v1", "a1", "Clip.mp4", "mp4");
        // The audio completes first, and a completion with an unknown gid must be ignored.
        queue.complete("a1", dir.filePath("a.m4a"));
        queue.complete("other", dir.filePath("elsewhere"));
        // With one part missing, nothing has ended and one title is still pending.
        EXPECT_TRUE(queue.takeEnded().empty()); // the video is not there yet
        EXPECT_EQ(queue.pending(), 1);
        // The second part completes, which starts the join.
        queue.complete("v1", dir.filePath("v: part.mp4"));
        const std::vector<JoinOutcome> joined = ended(queue);
        ASSERT_EQ(joined.size(), 1u);
        ASSERT_TRUE(joined[0].ok) << joined[0].error.toStdString();
        EXPECT_EQ(joined[0].file, dir.filePath("Clip.mp4"));
        EXPECT_EQ(streams(joined[0].file), (QStringList{"video", "audio"}));
        EXPECT_EQ(queue.pending(), 0);
    }
    // The first join removed both parts, so they are made again for the second block.
    make({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264", "v: part.mp4"});
    make({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", "a.m4a"});
    {
        // Both complete before the join is expected; ffmpeg fails.
        JoinQueue queue;
        // Held on the queue for the whole block.
        const JoinQueue::Adding adding(queue);
        const QString failing = dir.filePath("failing");
        WriteFile(failing, "#!/bin/sh\necho 'Invalid data found' >&2\nexit 1\n");
        QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        queue.ffmpeg = failing;
        // Both parts, and one unrelated gid, complete before expect is called. expect must still
        // find the parts and start the join.
        queue.complete("v2", dir.filePath("v: part.mp4"));
        queue.complete("a2", dir.filePath("a.m4a"));
        queue.complete("done before", dir.filePath("x"));
        queue.expect("v2", "a2", "Other.mp4", "mp4");
        const std::vector<JoinOutcome> failed = ended(queue);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_FALSE(failed[0].ok);
        // The failure names the title and carries ffmpeg's stderr text.
        EXPECT_TRUE(failed[0].error.contains("Other.mp4")) << failed[0].error.toStdString();
        EXPECT_TRUE(failed[0].error.contains("Invalid data found")) << failed[0].error.toStdString();
        // Both parts are kept, and no output file exists under the title's name.
        EXPECT_TRUE(QFile::exists(dir.filePath("v: part.mp4")));
        EXPECT_TRUE(QFile::exists(dir.filePath("a.m4a")));
        EXPECT_FALSE(QFile::exists(dir.filePath("Other.mp4")));
    }
}

} // namespace
