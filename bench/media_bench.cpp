// The media download against yt-dlp alone on the same page, side by side in
// one run: a video of about 64 MiB and its audio as separate files of a DASH
// manifest, served by a local server that gives each connection 2 MiB/s.
// The program's run counts from opening the page to the joined file; the
// resolver's own run (yt-dlp -J) is timed apart. Figures only.
#include "service/media/MediaResolver.h"
#include "support/LiveWindow.h"
#include "ui/MediaDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

constexpr qint64 PerConnection = 2 * 1024 * 1024;

class MediaBench : public LiveWindow
{
protected:
    static bool run(const QString &program, const QStringList &arguments, const QString &where, int timeoutMs)
    {
        QProcess p;
        p.setWorkingDirectory(where);
        p.start(program, arguments);
        if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
            return false;
        }
        return true;
    }
};

TEST_F(MediaBench, SeparateVideoAndAudio)
{
    const QString dir = files.path();
    // Noise compresses badly: a short clip makes a large file quickly.
    ASSERT_TRUE(run("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "nullsrc=s=640x360:r=25,geq=random(1)*255:128:128", "-t", "17",
                               "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "33M", "-maxrate", "33M",
                               "-bufsize", "8M", "video.mp4"}, dir, 600'000));
    ASSERT_TRUE(run("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=17",
                               "-c:a", "aac", "-b:a", "128k", "audio.m4a"}, dir, 60'000));
    const qint64 videoSize = QFileInfo(dir + "/video.mp4").size();
    const qint64 audioSize = QFileInfo(dir + "/audio.m4a").size();
    WriteFile(dir + "/page.mpd", R"(<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT17S" minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period>
  <AdaptationSet mimeType="video/mp4" contentType="video">
   <Representation id="v1" codecs="avc1.4d401e" width="640" height="360" frameRate="25" bandwidth="33000000"><BaseURL>video.mp4</BaseURL></Representation>
  </AdaptationSet>
  <AdaptationSet mimeType="audio/mp4" contentType="audio">
   <Representation id="a1" codecs="mp4a.40.2" audioSamplingRate="44100" bandwidth="128000"><BaseURL>audio.m4a</BaseURL></Representation>
  </AdaptationSet>
 </Period>
</MPD>
)");
    server->setRateLimit(PerConnection);
    const QString page = server->url("page.mpd");
    const QString resolver = media::ResolverExecutable();

    // The resolver's own run.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(run(resolver, {"--ignore-config", "-J", "--", page}, dir, 120'000));
    const qint64 resolveMs = clock.elapsed();

    // yt-dlp alone: its own downloader, one connection for each part, joined by it.
    const QString alone = sandbox.root() + "/alone";
    QDir().mkpath(alone);
    clock.restart();
    ASSERT_TRUE(run(resolver, {"--ignore-config", "-q", "-f", "v1+a1", "-o", alone + "/out.%(ext)s", "--", page},
                    alone, 900'000));
    const qint64 aloneMs = clock.elapsed();

    // The program: the page opened, the preselected choice taken with Return,
    // the engine fetching both parts with the connections its options say,
    // the parts joined and checked.
    for (const auto &[name, value] : {std::pair{"max-connection-per-server", "16"}, {"split", "16"},
                                      {"min-split-size", "1048576"}})
        ASSERT_TRUE(window->service().changeGlobalOption(name, value));
    QString title;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<MediaDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->okButton->isEnabled())
            return;
        poll.stop();
        title = dialog->titleLabel->text();
        dialog->folderField->setText(folder);
        QTest::keyClick(dialog->formats, Qt::Key_Return);
    });
    clock.restart();
    poll.start();
    window->openMedia(page);
    ASSERT_FALSE(title.isEmpty());
    const QString joined = folder + '/' + title + ".mp4";
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(joined); }, 900'000));
    const qint64 programMs = clock.elapsed();

    std::printf("media: video %.1f MiB + audio %.1f MiB, %lld KiB/s per connection\n",
                videoSize / 1048576.0, audioSize / 1048576.0, PerConnection / 1024);
    std::printf("media: resolver alone (yt-dlp -J)      %7.2f s\n", resolveMs / 1000.0);
    std::printf("media: yt-dlp alone (download + join)  %7.2f s\n", aloneMs / 1000.0);
    std::printf("media: Velmo2 (resolve, fetch, join)   %7.2f s\n", programMs / 1000.0);
    std::printf("media: speed-up                        %7.2f x\n", double(aloneMs) / double(programMs));
    std::fflush(stdout);
}

} // namespace
