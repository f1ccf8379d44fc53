// The media dialog with the real resolver and the real engine: a video of a
// page chosen with Return arrives whole under the program's own name inside
// the chosen folder; what can go wrong is said in the dialog.
#include "app/Startup.h"
#include "service/wayin/Forwarding.h"
#include "store/SettingsStore.h"
#include "support/LiveWindow.h"
#include "sys_printers.h"
#include "ui/AddDownloadDialog.h"
#include "ui/MediaDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fixture for driving the media dialog: pages and media are served from files.path(), downloads
// are checked in folder, and the base class supplies window, server, sandbox and messages.
class MediaWindowTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        // The resolver must be on PATH before anything else is made; a fatal assertion here ends
        // SetUp, so the test body does not run.
        ASSERT_FALSE(QStandardPaths::findExecutable("yt-dlp").isEmpty()) << "yt-dlp is needed (scripts/deps.sh)";
        // Builds the shared source clip, clip.mp4, in the served directory: two seconds of a
        // 160x120, 25 fps test picture with a sine tone, as H.264 and AAC. -shortest ends it at
        // the shorter input, so pages can link it by relative name.
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(files.path());
        ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=duration=2:size=160x120:rate=25", "-f", "lavfi", "-i",
                                "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", "-shortest", "clip.mp4"});
        // A minute is allowed for the encode; a timeout or a non-zero exit fails SetUp with
        // ffmpeg's own error text.
        ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
        LiveWindow::SetUp();
    }
    // Writes a minimal HTML page with the given title element and body, and returns its URL on the
    // test server. The tests later read the title the dialog shows in its title label.
    QString page(const QString &name, const QByteArray &title, const QByteArray &body)
    {
        WriteFile(files.path() + '/' + name,
                  "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>");
        return server->url(name);
    }
    // Opens the media dialog as the window does and answers it with
    // answer once it has something to show; what the dialog said.
    QString openAndAnswer(const QString &link, const std::function<void(MediaDialog &)> &answer)
    {
        // Stays empty if no ready dialog was seen before openMedia returned.
        QString said;
        QTimer poll;
        poll.setInterval(50);
        // Each 50 ms tick looks for an active modal MediaDialog; ticks before it opens, or while
        // some other modal widget is on top, do nothing.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<MediaDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Ready means resolving is over either way: OK is enabled after success, or the status
            // no longer begins with the fixed prefix checked here, which covers failures where OK
            // stays off.
            const bool ready = dialog->okButton->isEnabled() || !dialog->status->text().startsWith(QString::fromUtf8("正在解析"));
            if (!ready)
                return;
            // Stopped before answering, so answer runs exactly once even if it spins the event
            // loop or leaves the dialog open for further ticks.
            poll.stop();
            // The status is copied before answer can close the dialog.
            said = dialog->status->text();
            answer(*dialog);
        });
        // Started before openMedia because the dialog is answered from inside that call; said is
        // returned only after it comes back.
        poll.start();
        window->openMedia(link);
        return said;
    }
    QString find(const QString &name) { return folder + '/' + name; }
};

TEST_F(MediaWindowTest, AVideoOfAPageChosenWithReturnArrivesWhole)
{
    // The video is linked as the relative clip.mp4, so it is fetched from the same server with
    // this page as Referer.
    const QString link = page("watch.html", "A clip", "<video src=\"clip.mp4\"></video>");
    QString title;
    openAndAnswer(link, [&](MediaDialog &dialog) {
        title = dialog.titleLabel->text();
        EXPECT_TRUE(dialog.formats->isVisible());
        EXPECT_NE(dialog.formats->currentItem(), nullptr); // the best, chosen already
        EXPECT_TRUE(dialog.versionLabel->text().contains("yt-dlp"));
        // The folder is set before Return, because Return on the format list is what starts the
        // download.
        dialog.folderField->setText(folder);
        QTest::keyClick(dialog.formats, Qt::Key_Return);
    });
    // An empty title would make the expected name just ".mp4", so the test stops here.
    ASSERT_FALSE(title.isEmpty());
    // With a title T the expected file is folder + "/T.mp4".
    const QString file = find(title + ".mp4");
    // Done means the bytes equal the source clip and the .aria2 control file is gone, since aria2
    // keeps that file beside a download until it completes; up to 30 s.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(file) && ReadFile(file) == ReadFile(files.path() + "/clip.mp4") &&
                                     !QFile::exists(file + ".aria2"); }, 30'000))
        << file.toStdString();
    // It was fetched with the page's Referer, as the resolver said.
    bool referer = false;
    // Scans every request the server logged for a fetch of /clip.mp4 whose Referer is exactly the
    // page URL.
    for (const HttpServer::Request &r : server->requests())
        referer |= r.target == "/clip.mp4" && r.header("Referer") == link.toUtf8();
    EXPECT_TRUE(referer);
}

// Separate video and audio of one title (a DASH manifest whose parts are
// single files): both fetched by the engine with the resolver's headers, then
// joined into one file with one video and one audio stream; the parts go.
// A join that fails keeps the parts and the window says why.
TEST_F(MediaWindowTest, SeparateVideoAndAudioAreFetchedAndJoined)
{
    // Splits clip.mp4 by stream copy into a video-only file (-an) and an audio-only one (-vn). The
    // first element of each pair is the flag and the rest the output, so the first run is "ffmpeg
    // ... -i clip.mp4 -an -c copy video.mp4".
    for (const QStringList &split : {QStringList{"-an", "video.mp4"}, QStringList{"-vn", "audio.m4a"}}) {
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(files.path());
        ffmpeg.start("ffmpeg", QStringList{"-loglevel", "error", "-y", "-i", "clip.mp4"} + split.mid(0, 1) +
                                   QStringList{"-c", "copy"} + split.mid(1));
        ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
    }
    // Static on-demand manifest with one video representation (id v1) and one audio representation
    // (id a1), each a single file named by BaseURL relative to the manifest's own URL.
    WriteFile(files.path() + "/split.mpd", R"(<?xml version="1.0" encoding="UTF-8"?>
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
    // Each case a title of its own: the first joined by ffmpeg, the second
    // by one that fails, which keeps the parts and says why in the window.
    const QString failing = files.path() + "/failing-ffmpeg";
    // A script that prints an ffmpeg-style error on stderr and exits 1; being owner-executable is
    // enough for the window to run it.
    WriteFile(failing, "#!/bin/sh\necho 'Invalid data found when processing input' >&2\nexit 1\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const bool joins : {true, false}) {
        SCOPED_TRACE(joins ? "ffmpeg joins" : "ffmpeg fails");
        // The joining case gets an empty path and the failing case the script's path; the value
        // stays on the window's service until changed.
        window->service().mediaJoins().ffmpeg = joins ? QString() : failing;
        // Separate subfolders keep the two cases apart, since both use the same title and part
        // names.
        const QString sub = folder + (joins ? "/joined" : "/failed");
        QDir().mkpath(sub);
        QString title;
        openAndAnswer(server->url("split.mpd"), [&](MediaDialog &dialog) {
            title = dialog.titleLabel->text();
            dialog.folderField->setText(sub);
            QTest::keyClick(dialog.formats, Qt::Key_Return);
        });
        ASSERT_FALSE(title.isEmpty());
        const QString file = sub + '/' + title + ".mp4";
        // Part names carry the manifest's representation ids: with title T they are T.fv1.mp4 and
        // T.fa1.m4a.
        const QString videoPart = sub + '/' + title + ".fv1.mp4", audioPart = sub + '/' + title + ".fa1.m4a";
        if (joins) {
            // Only the joined file's appearance is waited for, up to a minute; its streams are
            // checked next.
            ASSERT_TRUE(WaitFor([&] { return QFile::exists(file); }, 60'000)) << file.toStdString();
            QProcess p;
            // The "file:" prefix makes ffprobe take the title-based name as a local path. csv=p=0
            // prints one codec_type per line, so a good join prints exactly "video" then "audio".
            p.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", "file:" + file});
            p.waitForFinished(30'000);
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                      (QStringList{"video", "audio"}));
            // The parts are removed only after a successful join.
            EXPECT_FALSE(QFile::exists(videoPart));
            EXPECT_FALSE(QFile::exists(audioPart));
        } else {
            // Waits for the script's stderr text to reach the window's messages; the latest
            // message must then name the file that was to be made.
            ASSERT_TRUE(WaitFor([&] { return messages.contains("Invalid data found"); }, 60'000))
                << messages.texts.join('|').toStdString();
            EXPECT_TRUE(messages.last().contains(title + ".mp4")) << messages.last().toStdString();
            EXPECT_TRUE(QFile::exists(videoPart));
            EXPECT_TRUE(QFile::exists(audioPart));
            EXPECT_FALSE(QFile::exists(file));
        }
    }
    // Counts part fetches whose User-Agent starts with "Mozilla". Each of the two cases fetches
    // both parts, hence at least four.
    int parts = 0;
    for (const HttpServer::Request &r : server->requests())
        parts += (r.target == "/video.mp4" || r.target == "/audio.m4a") && r.header("User-Agent").startsWith("Mozilla");
    EXPECT_GE(parts, 4); // with the resolver's User-Agent, not the engine's
}

TEST_F(MediaWindowTest, AHostileTitleNamesAFileInsideTheFolder)
{
    // The title holds "../" steps, '/' separators and non-printing characters; the checks below
    // show what the saved name keeps of it.
    const QString link = page("evil.html", "../../x\xe2\x80\xae" "4pm.exe\x01 name", "<video src=\"clip.mp4\"></video>");
    openAndAnswer(link, [&](MediaDialog &dialog) {
        dialog.folderField->setText(folder);
        // accept() is called directly instead of Return, taking whatever format the dialog had
        // chosen.
        dialog.accept();
    });
    // Exactly one regular file and no .aria2 left means the download ended and nothing else was
    // written in the folder.
    ASSERT_TRUE(WaitFor([&] { return QDir(folder).entryList(QDir::Files).size() == 1 &&
                                     QDir(folder).entryList({"*.aria2"}, QDir::Files).isEmpty(); }, 30'000));
    const QString name = QDir(folder).entryList(QDir::Files).first();
    EXPECT_TRUE(name.endsWith(".mp4")) << name.toStdString();
    EXPECT_FALSE(name.contains(QChar(0x202E)));
    EXPECT_FALSE(name.startsWith('.'));
    // The title's "../" steps must not have put a file starting with "x" in the sandbox root.
    EXPECT_TRUE(QDir(sandbox.root()).entryList({"x*"}).isEmpty());
    // yt-dlp drops some of those characters itself; the "/" are the program's to replace.
    EXPECT_TRUE(name.startsWith("_.._x")) << name.toStdString();
}

TEST_F(MediaWindowTest, APageWithNothingAndAMissingResolverSaySo)
{
    // A page with no media: resolving fails, so OK must stay disabled and the status must say
    // something.
    const QString empty = page("text.html", "Words", "<p>nothing to watch</p>");
    const QString said = openAndAnswer(empty, [](MediaDialog &dialog) {
        EXPECT_FALSE(dialog.okButton->isEnabled());
        dialog.reject();
    });
    EXPECT_FALSE(said.isEmpty());

    // No yt-dlp anywhere: the dialog says which is missing and how to install it.
    const QByteArray path = qgetenv("PATH");
    // With PATH holding only the sandbox root, yt-dlp cannot be found by name. PATH is restored
    // right after, so later lookups in this process see the usual one.
    qputenv("PATH", QFile::encodeName(sandbox.root()));
    const QString missing = openAndAnswer(empty, [](MediaDialog &dialog) { dialog.reject(); });
    qputenv("PATH", path);
    EXPECT_TRUE(missing.contains("yt-dlp")) << missing.toStdString();
    EXPECT_TRUE(missing.contains("apt install yt-dlp")) << missing.toStdString();
}

TEST_F(MediaWindowTest, TheSettingNamesAnotherResolver)
{
    const QString other = sandbox.root() + "/newer-yt-dlp";
    // A script that answers --version with a version and fails every other call with an error on
    // stderr, so both the version label and the error status can be checked.
    WriteFile(other, "#!/bin/sh\n"
                     "case \"$*\" in *--version*) echo 2099.01.01; exit 0;; esac\n"
                     "echo 'ERROR: [custom] this site changed' >&2; exit 1\n");
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Points the MediaResolver setting at the script; it is reset to "" after the dialog closes,
    // so later tests are not affected.
    GetOrSet("MediaResolver", other);
    QString version;
    // The page's content does not matter, because the script never reads its URL.
    const QString said = openAndAnswer(page("p.html", "P", ""), [&](MediaDialog &dialog) {
        version = dialog.versionLabel->text();
        dialog.reject();
    });
    GetOrSet("MediaResolver", "");
    EXPECT_TRUE(said.contains("[custom] this site changed")) << said.toStdString();
    EXPECT_TRUE(version.contains("2099.01.01")) << version.toStdString();
}

TEST_F(MediaWindowTest, APlaylistShowsTwoHundredEntriesAndMoreOnRequest)
{
    QByteArray entries;
    for (int i = 1; i <= 250; ++i)
        entries += (i > 1 ? "," : "") + QStringLiteral(R"({"url":"https://v.example/%1","title":"Part %1","duration":%1})").arg(i).toUtf8();
    const QString answer = sandbox.root() + "/playlist.json";
    WriteFile(answer, R"({"_type":"playlist","title":"A list","entries":[)" + entries + "]}");
    const QString resolver = sandbox.root() + "/list-yt-dlp";
    // Prints the playlist JSON for every call except --version, so the list URL needs no server.
    WriteFile(resolver, "#!/bin/sh\ncase \"$*\" in *--version*) echo 1; exit 0;; esac\ncat '" + answer.toUtf8() + "'\n");
    QFile::setPermissions(resolver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GetOrSet("MediaResolver", resolver);
    int shown = 0, more = 0;
    bool moreVisible = true;
    // Counts are read inside the answer while the dialog still exists. The list should start with
    // 200 rows; the button should then reveal the other 50 and hide itself.
    openAndAnswer("https://v.example/list", [&](MediaDialog &dialog) {
        shown = dialog.entries->count();
        EXPECT_TRUE(dialog.moreEntries->isVisible());
        EXPECT_EQ(dialog.entries->item(0)->checkState(), Qt::Checked);
        dialog.moreEntries->click();
        more = dialog.entries->count();
        moreVisible = dialog.moreEntries->isVisible();
        dialog.reject();
    });
    GetOrSet("MediaResolver", "");
    EXPECT_EQ(shown, 200);
    EXPECT_EQ(more, 250);
    EXPECT_FALSE(moreVisible);
}

TEST_F(MediaWindowTest, ThePlaylistsChosenEntriesAreEachResolvedAndAdded)
{
    const QString one = page("one.html", "First part", "<video src=\"clip.mp4\"></video>");
    const QString two = page("two.html", "Second part", "<video src=\"clip.mp4\"></video>");
    const QString skipped = page("three.html", "Third part", "<video src=\"clip.mp4\"></video>");
    const QString answer = sandbox.root() + "/playlist.json";
    // Entries are in the order one, skipped, two, so row 1 of the list is the third page, the one
    // unchecked below.
    WriteFile(answer, QStringLiteral(R"({"_type":"playlist","title":"L","entries":[{"url":"%1"},{"url":"%2"},{"url":"%3"}]})")
                          .arg(one, skipped, two).toUtf8());
    // The list's page is answered from the file; its entries by yt-dlp itself.
    const QString resolver = sandbox.root() + "/list-yt-dlp";
    // Calls whose arguments mention list.html print the playlist; every other call is handed
    // through exec to the yt-dlp on PATH with the same arguments.
    WriteFile(resolver, "#!/bin/sh\ncase \"$*\" in *list.html*) cat '" + answer.toUtf8() +
                            "'; exit 0;; esac\nexec yt-dlp \"$@\"\n");
    QFile::setPermissions(resolver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    GetOrSet("MediaResolver", resolver);
    openAndAnswer(server->url("list.html"), [&](MediaDialog &dialog) {
        ASSERT_EQ(dialog.entries->count(), 3);
        dialog.entries->item(1)->setCheckState(Qt::Unchecked);
        dialog.folderField->setText(folder);
        dialog.accept();
    });
    GetOrSet("MediaResolver", "");
    // Two .mp4 files and no .aria2 means both chosen entries finished; their names then show which
    // ones were fetched.
    ASSERT_TRUE(WaitFor([&] { return QDir(folder).entryList({"*.mp4"}, QDir::Files).size() == 2 &&
                                     QDir(folder).entryList({"*.aria2"}, QDir::Files).isEmpty(); }, 60'000))
        << QDir(folder).entryList().join(' ').toStdString();
    const QString names = QDir(folder).entryList({"*.mp4"}, QDir::Files).join('|');
    EXPECT_TRUE(names.contains("First part")) << names.toStdString();
    EXPECT_TRUE(names.contains("Second part")) << names.toStdString();
    EXPECT_FALSE(names.contains("Third part")) << names.toStdString();
}

TEST_F(MediaWindowTest, TheAddDialogAndASecondStartOfferTheChoice)
{
    // The add dialog's action is there for one page link and not for a list.
    AddDownloadDialog add(folder, window.get());
    // A single http link enables the media action; two lines or a magnet link disable it.
    add.linkBox->setPlainText("https://v.example/watch?v=1");
    EXPECT_TRUE(add.mediaButton->isEnabled());
    EXPECT_FALSE(add.mediaButton->accessibleName().isEmpty());
    add.linkBox->setPlainText("https://v.example/a\nhttps://v.example/b");
    EXPECT_FALSE(add.mediaButton->isEnabled());
    add.linkBox->setPlainText("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    EXPECT_FALSE(add.mediaButton->isEnabled());

    // "velmo2 --media=PAGE" forwarded: the window opens the choice for that page.
    QStringList arguments{"velmo2", "--media=https://v.example/1", "https://f.example/a.iso"};
    // Removes each "--media=PAGE" argument and returns its page, leaving the other arguments in
    // their order.
    const QStringList pages = TakeMediaPages(arguments);
    EXPECT_EQ(pages, QStringList{"https://v.example/1"});
    EXPECT_EQ(arguments, (QStringList{"velmo2", "https://f.example/a.iso"}));

    const QString link = page("fwd.html", "Forwarded", "<video src=\"clip.mp4\"></video>");
    // Builds the record {"Media": [link]} that the window receives as forwarded.
    JsonNode record;
    record.setObject();
    record.add("Media").setArray();
    record.child("Media").appendString(link);
    QString title;
    QTimer poll;
    poll.setInterval(50);
    // This poll is never stopped: it records the title of any ready dialog and closes it, so it
    // answers both forwarded records below.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<MediaDialog *>(QApplication::activeModalWidget());
        // Waiting for OK means the title label already holds the resolved title.
        if (dialog && dialog->okButton->isEnabled()) {
            title = dialog->titleLabel->text();
            dialog->reject();
        }
    });
    poll.start();
    window->ReceiveForwardedRecord(ForwardingRecord(record.toJson()));
    EXPECT_TRUE(WaitFor([&] { return !title.isEmpty(); }, 30'000));
    EXPECT_TRUE(title.contains("Forwarded")) << title.toStdString();

    // The browser's page menu: an item {"media": PAGE} opens the same choice
    // and adds nothing by itself.
    const int before = historyCount();
    // Cleared so the next wait needs the second dialog's title; start() on the running timer just
    // restarts it.
    title.clear();
    poll.start();
    JsonNode fromBrowser;
    fromBrowser.setObject();
    fromBrowser.add("0").setObject();
    fromBrowser.child("0").addString("media", page("browser.html", "From the browser", "<video src=\"clip.mp4\"></video>"));
    window->ReceiveForwardedRecord(ForwardingRecord(fromBrowser.toJson()));
    EXPECT_TRUE(WaitFor([&] { return !title.isEmpty(); }, 30'000));
    EXPECT_TRUE(title.contains("From the browser")) << title.toStdString();
    IdleFor(1500);
    EXPECT_EQ(historyCount(), before);
}

} // namespace
