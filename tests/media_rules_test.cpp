// The resolver's answer as the program reads it: formats it can fetch, the
// choices offered and the best of them, and the names of the files made.
#include "service/media/MediaInfo.h"
#include "service/media/MediaItems.h"
#include "sys_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace media;

namespace {

// Builds one format entry as the resolver would give it. A null codec and a zero height leave
// those keys out, so a test can act as an extractor that reports no codecs. The protocol defaults
// to https.
QJsonObject format(const char *id, const char *ext, const char *url, const char *vcodec,
                   const char *acodec, int height = 0, const char *protocol = "https")
{
    QJsonObject f{{"format_id", id}, {"ext", ext}, {"url", url}, {"protocol", protocol}};
    if (vcodec)
        f["vcodec"] = vcodec;
    if (acodec)
        f["acodec"] = acodec;
    if (height)
        f["height"] = height;
    return f;
}

// Wraps the formats in a single-video answer with a fixed id, a 12.5-second duration and a page
// URL, and returns it as the JSON bytes ReadResolverAnswer takes.
QByteArray answer(const QJsonArray &formats, const QString &title = QStringLiteral("Clip"))
{
    return QJsonDocument(QJsonObject{{"id", "x1"},
                                     {"title", title},
                                     {"duration", 12.5},
                                     {"webpage_url", "https://v.example/watch?v=1"},
                                     {"formats", formats}})
        .toJson();
}

// Gives the ids of the formats the reader kept, in its order, so a test can see which entries were
// dropped.
QStringList ids(const MediaInfo &info)
{
    QStringList out;
    for (const Format &f : info.formats)
        out << f.id;
    return out;
}

// Renders an option as kind, part ids and container. For example, video part 137 and audio part
// 140 in mp4 give "video:137+140.mp4". An index below zero means that part is absent; any other
// index points into info.formats.
QString describe(const MediaInfo &info, const Option &o)
{
    QString text = o.kind == Option::Kind::AudioOnly ? QStringLiteral("audio:") : QStringLiteral("video:");
    // An audio-only option has no video index, so its text is just "audio:" plus the audio id,
    // with no "+".
    if (o.video >= 0)
        text += info.formats[size_t(o.video)].id;
    if (o.audio >= 0)
        text += (o.video >= 0 ? QStringLiteral("+") : QString()) + info.formats[size_t(o.audio)].id;
    return text + QLatin1Char('.') + o.container;
}

// Lists every option in the order the reader ranked them, which is what the tests compare.
QStringList options(const MediaInfo &info)
{
    QStringList out;
    for (const Option &o : info.options)
        out << describe(info, o);
    return out;
}

TEST(MediaAnswer, AFileOfAPageIsOneChoiceOfVideoWithAudio)
{
    // What the generic extractor gives for <video src>: the codecs unknown.
    QJsonObject f = format("0", "mp4", "http://127.0.0.1:8000/v.mp4", nullptr, nullptr, 0, "http");
    // Both headers are expected to survive, as the size check below shows.
    f["http_headers"] = QJsonObject{{"User-Agent", "UA/1"}, {"Referer", "http://127.0.0.1:8000/index.html"}};
    const Reading r = ReadResolverAnswer(answer({f}));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.info.title, "Clip");
    EXPECT_DOUBLE_EQ(r.info.duration, 12.5);
    ASSERT_EQ(r.info.formats.size(), 1u);
    // The http protocol gives a plain transfer, unlike the m3u8_native case in the next test.
    EXPECT_EQ(r.info.formats[0].transfer, Transfer::Plain);
    EXPECT_EQ(r.info.formats[0].headers.size(), 2);
    // With no codecs given, the one format counts as video with audio, so it makes a single option
    // that needs no join.
    EXPECT_EQ(options(r.info), QStringList{"video:0.mp4"});
    EXPECT_EQ(r.info.preferred, 0);
}

TEST(MediaAnswer, SeparateVideoAndAudioAreJoinedAndTheBestIsPreferred)
{
    const QJsonArray formats{
        format("18", "mp4", "https://cdn.example/18", "avc1", "mp4a", 360),
        format("137", "mp4", "https://cdn.example/137", "avc1", "none", 1080),
        format("248", "webm", "https://cdn.example/248", "vp9", "none", 1080),
        format("140", "m4a", "https://cdn.example/140", "none", "mp4a"),
        [] {
            QJsonObject opus = format("251", "webm", "https://cdn.example/251", "none", "opus");
            opus["tbr"] = 160; // the higher rate, but not mp4's family
            return opus;
        }(),
        format("hls-720", "mp4", "https://cdn.example/720.m3u8", "avc1", "mp4a", 720, "m3u8_native"),
    };
    const Reading r = ReadResolverAnswer(answer(formats));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The mp4 video 137 is paired with the m4a audio 140, and the webm video 248 with the opus
    // audio 251, so neither pairing crosses families. The 1080 pairs come before the 720 HLS
    // stream and the 360 combined file. Audio-only choices come last, with 251 ahead of 140.
    EXPECT_EQ(options(r.info), (QStringList{"video:137+140.mp4", "video:248+251.webm", "video:hls-720.mp4",
                                            "video:18.mp4", "audio:251.webm", "audio:140.m4a"}));
    EXPECT_EQ(r.info.preferred, 0);
    // Option 0 has two parts and must be joined, while option 3 (the 360 file "18") is fetched as
    // it is.
    EXPECT_TRUE(r.info.options[0].needsJoin());
    EXPECT_FALSE(r.info.options[3].needsJoin());
    // Format 5 is the m3u8_native entry, which reads as a fragmented transfer.
    EXPECT_EQ(r.info.formats[5].transfer, Transfer::Fragments);
}

TEST(MediaAnswer, SizesAddUpOnlyWhenBothAreKnown)
{
    QJsonObject video = format("v", "mp4", "https://cdn.example/v", "avc1", "none", 720);
    QJsonObject audio = format("a", "m4a", "https://cdn.example/a", "none", "mp4a");
    video["filesize"] = 1000;
    audio["filesize_approx"] = 200;
    Reading r = ReadResolverAnswer(answer({video, audio}));
    ASSERT_TRUE(r.ok);
    // 1000 exact plus 200 approximate gives 1200, and it is marked approximate because one part is
    // only an estimate.
    EXPECT_EQ(r.info.options[0].size, 1200);
    EXPECT_TRUE(r.info.options[0].sizeApprox);
    audio.remove("filesize_approx");
    r = ReadResolverAnswer(answer({video, audio}));
    // Once the audio size is unknown, the total falls to 0 (unknown) rather than to the video's
    // 1000 alone.
    EXPECT_EQ(r.info.options[0].size, 0);
}

TEST(MediaAnswer, WhatThePageMustNotGetThroughIsLeftOut)
{
    QJsonObject drm = format("drm", "mp4", "https://cdn.example/d", "avc1", "mp4a", 2160);
    drm["has_drm"] = true;
    QJsonObject headers = format("h", "mp4", "https://cdn.example/h", "avc1", "mp4a", 480);
    headers["http_headers"] = QJsonObject{{"User-Agent", "UA/1"},
                                          {"X-Evil", "a\r\nHost: other.example"},
                                          {"Bad Name", "x"},
                                          {"Cookie", "sid=1"}};
    // Every entry here is expected to be dropped except "h". The entries are non-web schemes, a
    // URL with a space, an id starting with a dash, an extension holding a path, an rtmp protocol,
    // picture and storyboard entries with no codecs, and a DRM entry.
    const QJsonArray formats{
        format("file", "mp4", "file:///etc/passwd", "avc1", "mp4a", 720),
        format("js", "mp4", "javascript:alert(1)", "avc1", "mp4a", 720),
        format("space", "mp4", "https://cdn.example/a b", "avc1", "mp4a", 720),
        format("-o/tmp/x", "mp4", "https://cdn.example/o", "avc1", "mp4a", 720),
        format("ext", "../sh", "https://cdn.example/e", "avc1", "mp4a", 720),
        format("rtmp", "flv", "https://cdn.example/r", "h264", "aac", 720, "rtmp"),
        format("pic", "jpg", "https://cdn.example/p", "none", "none", 0, "mhtml"),
        format("sb", "mhtml", "https://cdn.example/s", "none", "none"),
        drm,
        headers,
    };
    const Reading r = ReadResolverAnswer(answer(formats));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(ids(r.info), QStringList{"h"});
    const Format &kept = r.info.formats[0];
    // Of the four headers, the one with a CR LF in its value and the one whose name has a space
    // are dropped. The Cookie header is moved out, leaving only User-Agent.
    ASSERT_EQ(kept.headers.size(), 1);
    EXPECT_EQ(kept.headers[0].first, "User-Agent");
    EXPECT_EQ(kept.cookies, "sid=1"); // apart from the headers, for its own host only
}

TEST(MediaAnswer, APlaylistListsItsPages)
{
    const QJsonArray entries{
        QJsonObject{{"url", "https://v.example/1"}, {"title", "One"}, {"duration", 3}},
        QJsonObject{{"url", "file:///etc/passwd"}, {"title", "Bad"}},
        QJsonObject{{"url", "-x"}, {"webpage_url", "https://v.example/3"}, {"title", "Three\u202E"}},
    };
    // The answer is a playlist with no formats, only entries, each read as a page of its own.
    const Reading r = ReadResolverAnswer(
        QJsonDocument(QJsonObject{{"_type", "playlist"}, {"title", "List"}, {"entries", entries}}).toJson());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.info.playlist);
    ASSERT_EQ(r.info.entries.size(), 2u);
    EXPECT_EQ(r.info.entries[0].title, "One");
    // The third entry's url "-x" is not taken. Its webpage_url is used in its place.
    EXPECT_EQ(r.info.entries[1].url, "https://v.example/3");
    EXPECT_EQ(r.info.entries[1].title, "Three");
}

TEST(MediaAnswer, AnAnswerThatIsNoObjectIsRefused)
{
    // The inputs are empty input, a JSON array, truncated JSON, plain resolver text and 20000
    // nested brackets. Each must fail with a message rather than an empty error.
    for (const QByteArray &bad : {QByteArray(), QByteArray("[1,2]"), QByteArray("{\"title\": "),
                                  QByteArray("ERROR: Unsupported URL"), QByteArray(20000, '[')}) {
        const Reading r = ReadResolverAnswer(bad);
        EXPECT_FALSE(r.ok) << bad.left(40).constData();
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST(MediaName, TheTitleIsCleanedByTheProgramsOwnRules)
{
    struct Case
    {
        QString title;
        QString ext;
        QString name;
    };
    // Slashes and control characters become underscores and leading dots are removed. For example,
    // "../../etc/passwd" becomes ".._.._etc_passwd", then "_.._etc_passwd". The title
    // "a\x01\x1b[31mb\tc" keeps "[31m" but turns the three controls into underscores. An empty
    // title falls back to "video", and so does one made only of a single such character. An
    // extension holding a path is not appended at all.
    const Case cases[] = {
        {"Clip", "mp4", "Clip.mp4"},
        {"../../etc/passwd", "mp4", "_.._etc_passwd.mp4"},
        {"/abs/path", "mkv", "_abs_path.mkv"},
        {QString::fromUtf8("a\x01\x1b[31mb\tc"), "mp4", "a__[31mb_c.mp4"},
        {QString::fromUtf8("evil\u202Egnp.exe"), "mp4", "evil_gnp.exe.mp4"},
        {QString::fromUtf8("zero\u200Bwidth"), "mp4", "zero_width.mp4"},
        {"...hidden", "mp4", "hidden.mp4"},
        {"", "mp4", "video.mp4"},
        {"\u202E", "webm", "video.webm"},
        {"name", "../sh", "name"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaFileName(c.title, c.ext), c.name) << c.title.toStdString();
}

TEST(MediaName, ALongTitleIsCutToTwoHundredBytesOnAWholeCharacter)
{
    // 150 characters of 3 bytes make 450 bytes. Leaving 4 bytes for ".mp4" gives 196 for the
    // title, which fits 65 whole characters (195 bytes).
    const QString chinese = QString(150, QChar(0x89C6)); // 3 bytes each
    const QString cut = MediaFileName(chinese, QStringLiteral("mp4"));
    EXPECT_LE(cut.toUtf8().size(), MaxNameBytes);
    EXPECT_EQ(cut, QString(65, QChar(0x89C6)) + ".mp4"); // 195 + 4 bytes
    // A character outside the basic plane is never split in two.
    QString emoji = QStringLiteral("a"); // so that the bound falls inside a character
    for (int i = 0; i < 60; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x8E\xAC"); // 4 bytes, two UTF-16 units
    const QString name = MediaFileName(emoji, QStringLiteral("mkv"));
    EXPECT_LE(name.toUtf8().size(), MaxNameBytes);
    EXPECT_EQ(name.toUtf8().size(), 1 + 48 * 4 + 4);
    // A round trip through UTF-8 gives back the same text only if no surrogate pair was cut in
    // half.
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
    // Exactly at the bound stays whole.
    const QString fits = QString(196, QLatin1Char('a'));
    EXPECT_EQ(MediaFileName(fits, QStringLiteral("mp4")), fits + ".mp4");
    EXPECT_EQ(MediaFileName(fits + "b", QStringLiteral("mp4")), fits + ".mp4");
}

TEST(MediaName, JoinedContainers)
{
    // Parts of one family keep that container, with mp4 video and m4a audio counting as one
    // family. A mix of mp4 and webm falls back to mkv.
    EXPECT_EQ(JoinedContainer("mp4", "m4a"), "mp4");
    EXPECT_EQ(JoinedContainer("webm", "webm"), "webm");
    EXPECT_EQ(JoinedContainer("mp4", "webm"), "mkv");
    EXPECT_EQ(JoinedContainer("webm", "m4a"), "mkv");
}

TEST(MediaItems, ACookieGoesOnlyToItsOwnHost)
{
    struct Case
    {
        const char *format;
        const char *cookies;
        const char *sent; // "" for no Cookie line
    };
    // A cookie with no Domain goes to the page's host v.example only. A Domain of .v.example also
    // reaches cdn.v.example, but a second cookie whose Domain names another host does not.
    // Attributes such as Path and Secure never appear in the Cookie line. evilv.example does not
    // match v.example, since only whole labels count.
    const Case cases[] = {
        {"https://v.example/a.mp4", "sid=1; lang=en", "sid=1; lang=en"},
        {"https://cdn.other.example/a.mp4", "sid=1", ""},
        {"https://cdn.v.example/a.mp4", "sid=1", ""}, // a plain header names no domain: the page's host only
        {"https://cdn.v.example/a.mp4", "sid=1; Domain=.v.example; Path=/; a=2; Domain=other.example", "sid=1"},
        {"https://v.example/a.mp4", "sid=1; Domain=v.example; Secure", "sid=1"},
        {"https://evilv.example/a.mp4", "sid=1; Domain=v.example", ""},
    };
    for (const Case &c : cases) {
        Format f;
        f.url = c.format;
        f.cookies = c.cookies;
        f.headers = {{"User-Agent", "UA/1"}};
        const QStringList lines = HeaderLinesFor(f, "https://v.example/watch?v=1");
        EXPECT_EQ(lines.first(), "User-Agent: UA/1");
        // An empty "sent" means the last line must not be a Cookie line. With only the User-Agent
        // line, the comparison is made against an empty string.
        const QString expected = *c.sent ? QString("Cookie: ") + c.sent : QString();
        EXPECT_EQ(lines.size() > 1 ? lines.last() : QString(), expected) << c.format << " " << c.cookies;
    }
}

TEST(MediaItems, OneFileNamedByTheProgramWithItsSubtitles)
{
    QJsonObject combined = format("18", "mp4", "https://cdn.example/18", "avc1", "mp4a", 360);
    combined["http_headers"] = QJsonObject{{"Referer", "https://v.example/watch?v=1"}};
    // The title "../Clip" becomes ".._Clip" and then "_Clip", which names every file below.
    QJsonObject root = QJsonDocument::fromJson(answer({combined, format("137", "mp4", "https://cdn.example/137", "avc1", "none", 1080),
                                                       format("140", "m4a", "https://cdn.example/140", "none", "mp4a")}, "../Clip"))
                           .object();
    root["subtitles"] = QJsonObject{{"en", QJsonArray{QJsonObject{{"ext", "vtt"}, {"url", "https://cdn.example/en.vtt"}}}},
                                    {"de", QJsonArray{QJsonObject{{"ext", "vtt"}, {"url", "https://cdn.example/de.vtt"}}}}};
    const Reading r = ReadResolverAnswer(QJsonDocument(root).toJson());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(options(r.info).first(), "video:137+140.mp4");
    // A join: the video part, then the audio part, each with its own link,
    // named beside the file they make; subtitles after them.
    const MediaItems joined = ItemsFor(r.info, 0, {"de"});
    ASSERT_TRUE(joined.error.isEmpty()) << joined.error.toStdString();
    ASSERT_EQ(joined.items.size(), 3u);
    EXPECT_EQ(joined.items[0].source, "https://cdn.example/137");
    EXPECT_EQ(joined.items[0].options.valueText("out"), "_Clip.f137.mp4");
    EXPECT_EQ(joined.items[1].source, "https://cdn.example/140");
    EXPECT_EQ(joined.items[1].options.valueText("out"), "_Clip.f140.m4a");
    EXPECT_EQ(joined.items[2].options.valueText("out"), "_Clip.de.vtt");
    EXPECT_EQ(joined.joinedName, "_Clip.mp4");
    EXPECT_EQ(joined.joinedContainer, "mp4");
    // An option index past the end gives an error instead of items.
    EXPECT_FALSE(ItemsFor(r.info, 99, {}).error.isEmpty());

    // Option 1 is the combined 360 file "18". It needs no join, so it is fetched straight to the
    // final name and joinedName stays empty.
    const MediaItems made = ItemsFor(r.info, 1, {"en"});
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    ASSERT_EQ(made.items.size(), 2u);
    EXPECT_TRUE(made.joinedName.isEmpty());
    EXPECT_EQ(made.items[0].source, "https://cdn.example/18");
    EXPECT_EQ(made.items[0].options.valueText("out"), "_Clip.mp4");
    // The format's Referer is passed on as a header line for that item.
    EXPECT_EQ(made.items[0].options.find("header")->at(0).text(), "Referer: https://v.example/watch?v=1");
    EXPECT_EQ(made.items[1].source, "https://cdn.example/en.vtt");
    EXPECT_EQ(made.items[1].options.valueText("out"), "_Clip.en.vtt");
}

} // namespace
