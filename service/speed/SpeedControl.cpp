/*
 * Sets the engine's global and per-download speed limits, and pauses or resumes downloads. Each
 * call builds one batch of engine requests through TVelmo2, or goes through the controller for
 * global limits. The quick limit keeps three settings: the profile, the user's own limits saved
 * when it was switched on, and whether it is on. setLimited writes the switch only after the
 * engine took the change, so a failure leaves the stored state as it was. Numbers from the engine
 * pass through bytesOf, and numbers sent pass through number.
 */
#include "service/speed/SpeedControl.h"

#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "rpc/ZirorA.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace {

const QString DownloadLimit = QStringLiteral("max-overall-download-limit");
const QString UploadLimit = QStringLiteral("max-overall-upload-limit");
const QString OneDownloadLimit = QStringLiteral("max-download-limit");
const QString OneUploadLimit = QStringLiteral("max-upload-limit");

const QString ProfileDownload = QStringLiteral("SpeedProfileDownload");
const QString ProfileUpload = QStringLiteral("SpeedProfileUpload");
const QString OwnDownload = QStringLiteral("SpeedOwnDownload");
const QString OwnUpload = QStringLiteral("SpeedOwnUpload");
const QString Chosen = QStringLiteral("SpeedLimited");

// The engine answers limits in bytes; a value it wrote with a unit ("1M")
// comes from an option set elsewhere and is read the way the engine reads it.
qint64 bytesOf(const QString &text)
{
    // For example, "1M" gives 1048576 and "512k" gives 524288. A text that is not a whole number,
    // or is 0 or negative, gives 0, which means no limit.
    QString value = text.trimmed();
    qint64 unit = 1;
    if (value.endsWith(QLatin1Char('K'), Qt::CaseInsensitive))
        unit = 1024;
    else if (value.endsWith(QLatin1Char('M'), Qt::CaseInsensitive))
        unit = 1024 * 1024;
    if (unit != 1)
        value.chop(1);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok && number > 0 ? number * unit : 0;
}

QString number(qint64 value)
{
    // Negative values are sent as 0, which means no limit.
    return QString::number(std::max<qint64>(value, 0));
}

} // namespace

QString SpeedText(qint64 bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QCoreApplication::translate("SpeedControl", "不限");
    const QLocale c = QLocale::c();
    // The C locale keeps the decimal point a '.', and 'g' with 4 keeps four significant digits:
    // 1572864 gives "1.5 MiB/s" and 1000 gives "0.9766 KiB/s".
    if (bytesPerSecond >= 1024 * 1024)
        return c.toString(double(bytesPerSecond) / (1024 * 1024), 'g', 4) + QStringLiteral(" MiB/s");
    return c.toString(double(bytesPerSecond) / 1024, 'g', 4) + QStringLiteral(" KiB/s");
}

bool IsGid(const QString &text)
{
    // For example, "2089b05ecca3d829" passes; 15 or 17 characters, or any letter past f, fail.
    if (text.size() != 16)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

SpeedLimits SpeedControl::profile()
{
    return {ReadSettingAsInteger(ProfileDownload), ReadSettingAsInteger(ProfileUpload)};
}

void SpeedControl::setProfile(const SpeedLimits &limits)
{
    GetOrSet(ProfileDownload, number(limits.download));
    GetOrSet(ProfileUpload, number(limits.upload));
}

bool SpeedControl::limitChosen()
{
    return ReadSetting(Chosen) == QLatin1String("1");
}

bool SpeedControl::setLimited(bool on)
{
    // Already in the asked state: on sends the profile again, which can still fail, while off
    // needs no request.
    if (on == limitChosen())
        return on ? applyGlobal(profile()) : true;
    // On saves the engine's limits, then sends the profile. Off sends the saved own limits back.
    // Either failure returns before the switch is written.
    if (on) {
        // The engine's limits are read before the profile goes out. Read after it, the profile
        // itself would be saved as the user's own.
        const std::optional<SpeedLimits> own = globalLimits();
        if (!own)
            return false;
        GetOrSet(OwnDownload, number(own->download));
        GetOrSet(OwnUpload, number(own->upload));
        if (!applyGlobal(profile()))
            return false;
    } else if (!applyGlobal({ReadSettingAsInteger(OwnDownload), ReadSettingAsInteger(OwnUpload)})) {
        return false;
    }
    // Reached only when the engine took the change, so the stored switch follows the engine.
    GetOrSet(Chosen, on ? QStringLiteral("1") : QStringLiteral("0"));
    return true;
}

bool SpeedControl::reapply()
{
    // When the limit is not chosen, nothing is sent and the answer is true.
    return !limitChosen() || applyGlobal(profile());
}

std::optional<SpeedLimits> SpeedControl::globalLimits()
{
    TVelmo2 client;
    client.Ac_getGlobalOption();
    // A failed request, or an answer that is not an object, gives nullopt rather than limits of 0,
    // which would read as no limit.
    if (!client.ExecList() || !client.Q_Result().isObject())
        return std::nullopt;
    return SpeedLimits{bytesOf(client.Q_Result().valueText(DownloadLimit)),
                       bytesOf(client.Q_Result().valueText(UploadLimit))};
}

bool SpeedControl::applyGlobal(const SpeedLimits &limits)
{
    JsonNode change;
    change.setObject();
    change.addString(DownloadLimit, number(limits.download));
    change.addString(UploadLimit, number(limits.upload));
    // Through the controller, so that the options it keeps (and writes back
    // for the next start) agree with the engine.
    return m_controller.UpdateGlobalConf(change);
}

bool SpeedControl::setDownloadLimits(const QString &gid, const SpeedLimits &limits)
{
    // A text that is not a gid never reaches the engine.
    if (!IsGid(gid))
        return false;
    JsonNode change;
    change.setObject();
    change.addString(OneDownloadLimit, number(limits.download));
    change.addString(OneUploadLimit, number(limits.upload));
    TVelmo2 client;
    client.Ac_changeOption(gid, change);
    // Succeeds only when the engine answers with the text OK.
    return client.ExecList() && client.Q_Result().text() == QLatin1String("OK");
}

std::optional<SpeedLimits> SpeedControl::downloadLimits(const QString &gid)
{
    if (!IsGid(gid))
        return std::nullopt;
    TVelmo2 client;
    client.Ac_getOption(gid);
    if (!client.ExecList() || !client.Q_Result().isObject())
        return std::nullopt;
    return LimitsInOptions(client.Q_Result());
}

SpeedLimits SpeedControl::LimitsInOptions(const JsonNode &options)
{
    return SpeedLimits{bytesOf(options.valueText(OneDownloadLimit)),
                       bytesOf(options.valueText(OneUploadLimit))};
}

QStringList SpeedControl::pauseAll()
{
    TVelmo2 client;
    client.Ac_tellActive();
    // One batch asks for the active downloads and the first 1000 waiting ones, answered as a list
    // of two lists. Waiting downloads past those 1000 are not seen.
    client.Ac_tellWaiting(0, 1000);
    if (!client.Exec())
        return {};
    QStringList running;
    const JsonNode &lists = client.Q_Result();
    for (int l = 0; l < lists.count(); ++l) {
        const JsonNode &list = lists.at(l);
        for (int i = 0; i < list.count(); ++i) {
            const QString status = list.at(i).valueText(QStringLiteral("status"));
            const QString gid = list.at(i).valueText(QStringLiteral("gid"));
            if ((status == QLatin1String("active") || status == QLatin1String("waiting")) &&
                IsGid(gid))
                running << gid;
        }
    }
    // With nothing running, no second request is sent.
    if (running.isEmpty())
        return {};
    for (const QString &gid : running)
        client.Ac_forcePause(gid);
    client.Exec();
    // A paused download answers with its gid, one the engine refused with a fault.
    QStringList paused;
    const JsonNode &answers = client.Q_Result();
    // Answers line up with running by position, so answer i belongs to running[i]. Only those that
    // answer with their own gid count as paused.
    for (int i = 0; i < answers.count() && i < running.size(); ++i)
        if (answers.at(i).text() == running[i])
            paused << running[i];
    return paused;
}

QStringList SpeedControl::resume(const QStringList &gids)
{
    QStringList asked;
    for (const QString &gid : gids)
        if (IsGid(gid))
            asked << gid;
    // With no valid gid to resume, no request is sent.
    if (asked.isEmpty())
        return {};
    TVelmo2 client;
    for (const QString &gid : asked)
        client.Ac_unpause(gid);
    client.Exec();
    QStringList refused;
    const JsonNode &answers = client.Q_Result();
    // Example: asked a, b, c, with answers a, then a fault, then nothing, gives b and c as
    // refused. A missing answer counts as refused.
    for (int i = 0; i < asked.size(); ++i)
        if (i >= answers.count() || answers.at(i).text() != asked[i])
            refused << asked[i];
    return refused;
}
