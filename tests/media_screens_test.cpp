// Pictures of the media dialog (a page with several formats and subtitles)
// and of the download it makes in the list, on a real X server.
#include "support/ScreenWindow.h"

#include "store/SettingsStore.h"
#include "ui/MediaDialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using MediaScreens = ScreenWindow;

// Unlike the rules test, both codecs, the size and the http protocol are always set. Only height
// and fps are left out when zero.
QJsonObject format(const QString &id, const QString &ext, const QString &url, const QString &vcodec,
                   const QString &acodec, int height, int fps, qint64 size)
{
    QJsonObject f{{"format_id", id}, {"ext", ext},       {"url", url},   {"protocol", "http"},
                  {"vcodec", vcodec}, {"acodec", acodec}, {"filesize", size}};
    if (height)
        f["height"] = height;
    if (fps)
        f["fps"] = fps;
    return f;
}

TEST_F(MediaScreens, ChoiceAndRow)
{
    // A 3 MiB body at the 256 KiB/s limit takes about 12 seconds. So the row is still running when
    // it is pictured 2.5 seconds after it appears.
    const QByteArray clip(3 * 1024 * 1024, 'v');
    WriteFile(files.path() + "/clip-720.mp4", clip);
    WriteFile(files.path() + "/zh.vtt", "WEBVTT\n\n00:00.000 --> 00:05.000\n一分钟了解多连接下载\n");
    server->setRateLimit(256 * 1024);
    const QString page = QStringLiteral("https://video.example.org/watch?v=velmo2");
    QJsonObject answer{
        {"id", "velmo2"},
        {"title", QString::fromUtf8("Velmo2 演示：一分钟了解多连接下载")},
        {"duration", 61},
        {"webpage_url", page},
        {"formats",
         QJsonArray{format("18", "mp4", server->url("clip-360.mp4"), "avc1.42001E", "mp4a.40.2", 360, 25, 4'812'000),
                    format("43", "webm", server->url("clip-480.webm"), "vp8", "vorbis", 480, 30, 7'340'000),
                    format("22", "mp4", server->url("clip-720.mp4"), "avc1.64001F", "mp4a.40.2", 720, 30, clip.size()),
                    format("140", "m4a", server->url("a.m4a"), "none", "mp4a.40.2", 0, 0, 981'000),
                    format("251", "webm", server->url("a.webm"), "none", "opus", 0, 0, 1'020'000)}},
        {"subtitles", QJsonObject{{"en", QJsonArray{QJsonObject{{"ext", "vtt"}, {"url", server->url("en.vtt")}}}},
                                  {"zh-Hans", QJsonArray{QJsonObject{{"ext", "vtt"}, {"url", server->url("zh.vtt")}}}}}},
    };
    const QString json = sandbox.root() + "/answer.json";
    WriteFile(json, QJsonDocument(answer).toJson());
    const QString resolver = sandbox.root() + "/yt-dlp";
    WriteFile(resolver, "#!/bin/sh\ncase \"$*\" in *--version*) echo 2023.03.04; exit 0;; esac\ncat '" +
                            json.toUtf8() + "'\n");
    QFile::setPermissions(resolver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Points the program at the script; the last line of the test clears this setting again.
    GetOrSet("MediaResolver", resolver);

    bool pictured = false;
    QTimer poll;
    poll.setInterval(50);
    // Polls until the media dialog is the modal window, its OK button is enabled (the answer has
    // been read) and it is shown. It then fills the folder, ticks the second subtitle and takes
    // the picture.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<MediaDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->okButton->isEnabled() || !QTest::qWaitForWindowExposed(dialog))
            return;
        poll.stop();
        dialog->folderField->setText(folder);
        // Sets a fixed height so the picture does not depend on the list's length.
        dialog->resize(dialog->sizeHint().width(), 460);
        dialog->subtitleList->item(1)->setCheckState(Qt::Checked);
        // Gives the check mark and the resize time to paint before the picture.
        QTest::qWait(200);
        picture(dialog, QStringLiteral("velmo2-media-choice.png"));
        pictured = true;
        // The list starts at the best; the 720p row is the one the picture shows chosen.
        dialog->accept();
    });
    poll.start();
    // The pictured check right after this call relies on openMedia running the dialog's loop, with
    // the poll's accept, before it returns.
    window->openMedia(page);
    ASSERT_TRUE(pictured);
    // Waits up to 20 seconds for the download made by the dialog to show as an active row.
    ASSERT_TRUE(WaitFor([&] { return !rowIn("active").isEmpty(); }, 20'000));
    QTest::qWait(2500);
    picture(window.get(), QStringLiteral("velmo2-media-row.png"));
    GetOrSet("MediaResolver", "");
}

} // namespace
