#include "service/media/MediaInfo.h"

#include "service/wayin/DoorRules.h"
#include "sys/BrowserItem.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace media {

namespace {

bool isToken(const QString &text, int most)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]*$"));
    return !text.isEmpty() && text.size() <= most && token.match(text).hasMatch();
}

bool isWebLink(const QString &text)
{
    if (!IsSendableLink(text))
        return false;
    const QString scheme = QUrl(text).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A text from the site, for the user to read: control and hidden format
// characters dropped, at most most characters.
QString shownText(const QString &text, int most)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), most));
    for (const QChar c : text) {
        if (out.size() >= most)
            break;
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        out += c;
    }
    return out.simplified();
}

double number(const QJsonValue &value)
{
    const double n = value.toDouble(0);
    return std::isfinite(n) && n > 0 ? n : 0;
}

qint64 byteCount(const QJsonValue &value)
{
    const double n = number(value);
    return n > 0 && n < 9.0e18 ? qint64(n) : 0;
}

// "none" says the stream is absent; a missing or null codec is unknown.
bool present(const QJsonObject &format, const char *codec, QString &name)
{
    const QJsonValue value = format.value(QLatin1String(codec));
    if (!value.isString())
        return true;
    const QString text = value.toString();
    if (text == QLatin1String("none"))
        return false;
    name = isToken(text, 64) ? text : QString();
    return true;
}

bool fragmented(const QString &protocol)
{
    return protocol.startsWith(QLatin1String("m3u8")) ||
           protocol.startsWith(QLatin1String("http_dash_segments"));
}

bool readFormat(const QJsonObject &object, Format &format)
{
    if (object.value(QLatin1String("has_drm")).toBool(false))
        return false;
    format.id = object.value(QLatin1String("format_id")).toString();
    format.ext = object.value(QLatin1String("ext")).toString().toLower();
    format.protocol = object.value(QLatin1String("protocol")).toString();
    format.url = object.value(QLatin1String("url")).toString();
    if (!isToken(format.id, 100) || !isToken(format.ext, 10) || !isWebLink(format.url))
        return false;
    if (format.protocol == QLatin1String("http") || format.protocol == QLatin1String("https"))
        format.transfer = Transfer::Plain;
    else if (fragmented(format.protocol))
        format.transfer = Transfer::Fragments;
    else
        return false; // rtmp, websockets, storyboards: nothing the program fetches
    format.hasVideo = present(object, "vcodec", format.vcodec);
    format.hasAudio = present(object, "acodec", format.acodec);
    if (!format.hasVideo && !format.hasAudio)
        return false; // pictures, storyboards
    const double height = number(object.value(QLatin1String("height")));
    format.height = height < 100000 ? int(height) : 0;
    format.fps = std::min(number(object.value(QLatin1String("fps"))), 1000.0);
    format.tbr = number(object.value(QLatin1String("tbr")));
    format.size = byteCount(object.value(QLatin1String("filesize")));
    if (format.size == 0) {
        format.size = byteCount(object.value(QLatin1String("filesize_approx")));
        format.sizeApprox = format.size > 0;
    }
    const QString language = object.value(QLatin1String("language")).toString();
    format.language = isToken(language, 35) ? language : QString();
    const QJsonObject headers = object.value(QLatin1String("http_headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QString name = it.key();
        const QString value = it.value().toString();
        static const QRegularExpression headerName(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]{1,64}$"));
        if (!headerName.match(name).hasMatch() || !HasNoControlCharacters(value) ||
            value.size() > 4096)
            continue;
        if (name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0) {
            format.cookies = value; // goes only where its host's rules let it
            continue;
        }
        format.headers.append({name, value});
    }
    const QString cookies = object.value(QLatin1String("cookies")).toString();
    if (!cookies.isEmpty() && HasNoControlCharacters(cookies) && cookies.size() <= 8192)
        format.cookies = cookies;
    return true;
}

bool better(const Format &a, const Format &b)
{
    if (a.height != b.height)
        return a.height > b.height;
    if (a.fps != b.fps)
        return a.fps > b.fps;
    // A plain file goes to the engine's many connections.
    if (a.transfer != b.transfer)
        return a.transfer == Transfer::Plain;
    return a.tbr > b.tbr;
}

// The audio format that goes best with a video format: the same family of
// container first (m4a with mp4, webm with webm), then the higher rate.
int audioFor(const MediaInfo &info, const Format &video)
{
    const auto family = [](const QString &ext) {
        if (ext == QLatin1String("mp4") || ext == QLatin1String("m4a") || ext == QLatin1String("mov"))
            return 1;
        if (ext == QLatin1String("webm") || ext == QLatin1String("weba") || ext == QLatin1String("opus"))
            return 2;
        return 0;
    };
    int best = -1;
    for (int i = 0; i < int(info.formats.size()); ++i) {
        const Format &audio = info.formats[size_t(i)];
        if (audio.hasVideo || !audio.hasAudio)
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const Format &current = info.formats[size_t(best)];
        const bool matches = family(audio.ext) == family(video.ext);
        const bool currentMatches = family(current.ext) == family(video.ext);
        if (matches != currentMatches ? matches : audio.tbr > current.tbr)
            best = i;
    }
    return best;
}

void buildOptions(MediaInfo &info)
{
    std::vector<int> videos;
    std::vector<int> audios;
    for (int i = 0; i < int(info.formats.size()); ++i) {
        const Format &f = info.formats[size_t(i)];
        (f.hasVideo ? videos : audios).push_back(i);
    }
    const auto byQuality = [&info](int a, int b) { return better(info.formats[size_t(a)], info.formats[size_t(b)]); };
    std::stable_sort(videos.begin(), videos.end(), byQuality);
    std::stable_sort(audios.begin(), audios.end(), [&info](int a, int b) {
        return info.formats[size_t(a)].tbr > info.formats[size_t(b)].tbr;
    });
    for (const int v : videos) {
        const Format &video = info.formats[size_t(v)];
        Option option;
        option.video = v;
        option.size = video.size;
        option.sizeApprox = video.sizeApprox;
        option.container = video.ext;
        if (!video.hasAudio) {
            option.audio = audioFor(info, video);
            if (option.audio < 0)
                continue; // a picture without sound is not what was asked for
            const Format &audio = info.formats[size_t(option.audio)];
            option.container = JoinedContainer(video.ext, audio.ext);
            option.size = video.size > 0 && audio.size > 0 ? video.size + audio.size : 0;
            option.sizeApprox = video.sizeApprox || audio.sizeApprox;
        }
        info.options.push_back(option);
    }
    for (const int a : audios) {
        Option option;
        option.kind = Option::Kind::AudioOnly;
        option.audio = a;
        option.container = info.formats[size_t(a)].ext;
        option.size = info.formats[size_t(a)].size;
        option.sizeApprox = info.formats[size_t(a)].sizeApprox;
        info.options.push_back(option);
    }
    info.preferred = info.options.empty() ? -1 : 0;
}


} // namespace

QString JoinedContainer(const QString &videoExt, const QString &audioExt)
{
    if (videoExt == QLatin1String("mp4") && audioExt == QLatin1String("m4a"))
        return QStringLiteral("mp4");
    if (videoExt == QLatin1String("webm") && (audioExt == QLatin1String("webm") || audioExt == QLatin1String("weba")))
        return QStringLiteral("webm");
    return QStringLiteral("mkv");
}

QString MediaFileName(const QString &title, const QString &ext)
{
    const QString ending = isToken(ext, 10) ? QLatin1Char('.') + ext : QString();
    QString base = SafeOutputName(title.left(1000));
    // Nothing left but what stood for hidden characters.
    if (base.count(QLatin1Char('_')) == base.size())
        base = QStringLiteral("video");
    const qsizetype room = MaxNameBytes - ending.toUtf8().size();
    // Cut on a whole character: a surrogate pair stays together.
    while (base.toUtf8().size() > room) {
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("video");
    return base + ending;
}

Reading ReadResolverAnswer(const QByteArray &json)
{
    Reading reading;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reading.error = QCoreApplication::translate("MediaInfo", "无法读取解析程序返回的内容");
        return reading;
    }
    const QJsonObject root = document.object();
    MediaInfo &info = reading.info;
    const QString id = root.value(QLatin1String("id")).toString();
    info.id = shownText(id, 200);
    info.title = shownText(root.value(QLatin1String("title")).toString(), 1000);
    const QString page = root.value(QLatin1String("webpage_url")).toString();
    info.pageUrl = isWebLink(page) ? page : QString();
    info.duration = std::min(number(root.value(QLatin1String("duration"))), 1.0e7);
    if (root.value(QLatin1String("_type")).toString() == QLatin1String("playlist")) {
        info.playlist = true;
        const QJsonArray entries = root.value(QLatin1String("entries")).toArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject object = value.toObject();
            Entry entry;
            entry.url = object.value(QLatin1String("url")).toString();
            if (!isWebLink(entry.url))
                entry.url = object.value(QLatin1String("webpage_url")).toString();
            if (!isWebLink(entry.url))
                continue;
            if (int(info.entries.size()) >= MediaInfo::MaxEntries) {
                ++info.entriesLeftOut;
                continue;
            }
            entry.title = shownText(object.value(QLatin1String("title")).toString(), 1000);
            entry.duration = std::min(number(object.value(QLatin1String("duration"))), 1.0e7);
            info.entries.push_back(entry);
        }
        return reading.ok = true, reading;
    }
    const QJsonArray formats = root.value(QLatin1String("formats")).toArray();
    if (formats.isEmpty() && root.contains(QLatin1String("url"))) {
        // One format given at the top.
        Format format;
        if (readFormat(root, format))
            info.formats.push_back(format);
    }
    for (const QJsonValue &value : formats) {
        if (int(info.formats.size()) >= MediaInfo::MaxFormats)
            break;
        Format format;
        if (value.isObject() && readFormat(value.toObject(), format))
            info.formats.push_back(format);
    }
    const QJsonObject subtitles = root.value(QLatin1String("subtitles")).toObject();
    for (auto it = subtitles.begin(); it != subtitles.end(); ++it) {
        if (!isToken(it.key(), 35) || info.subtitles.size() >= 200)
            continue;
        // The first of a language's forms that the program can fetch.
        for (const QJsonValue &value : it.value().toArray()) {
            const QJsonObject object = value.toObject();
            Subtitle subtitle{it.key(), object.value(QLatin1String("ext")).toString(),
                              object.value(QLatin1String("url")).toString()};
            if (isToken(subtitle.ext, 10) && isWebLink(subtitle.url)) {
                info.subtitles.push_back(subtitle);
                break;
            }
        }
    }
    buildOptions(info);
    reading.ok = true;
    return reading;
}

} // namespace media
