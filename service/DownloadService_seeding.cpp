// Seeding under the user's control. A torrent seeds after its download only
// when the user set it a goal (a share ratio or a time, in the add dialog or
// from the list's menu); otherwise it is paused as done once every byte is
// there. The goal travels with the download's own options: "force-save"
// marks it, so that the engine's session keeps a seeding torrent, and
// "check-integrity" lets the engine take the finished files up again after
// a restart (they are checked, then seeded). A torrent the program handed
// over as a file comes back through its upload record, which carries the
// goal too. "停止做种" ends the seeding: the engine lets the download go
// as finished, its files and record stay.
#include "service/DownloadService.h"

#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "service/rows/DownloadRows.h"
#include "service/rows/EngineReplies.h"
#include "service/torrents/SeedGoal.h"
#include "service/wayin/AgainSource.h"
#include "sys/Items.h"

#include "sys/Fun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <optional>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadService", text);
}

} // namespace

bool DownloadService::wantsSeeding(const QString &gid)
{
    {
        std::lock_guard lock(m_seedLock);
        if (const auto it = m_seedWanted.constFind(gid); it != m_seedWanted.constEnd())
            return *it;
    }
    TVelmo2 client;
    client.AbortWhenClosing = true;
    client.Ac_getOption(gid);
    // Not known now: paused as done would end the seeding; asked again next pass.
    if (!client.ExecList())
        return true;
    const JsonNode &options = client.Q_Result();
    const bool wanted = options.valueText(QStringLiteral("force-save")) == QLatin1String("true");
    std::lock_guard lock(m_seedLock);
    m_seedWanted.insert(gid, wanted);
    if (wanted)
        m_seedGoals.insert(gid, {options.valueText(QStringLiteral("seed-ratio")),
                                 options.valueText(QStringLiteral("seed-time"))});
    return wanted;
}

DownloadService::Outcome DownloadService::setSeeding(const QString &gid, const QString &ratio,
                                                     const QString &minutes)
{
    DownloadOptions values;
    values.seedRatio = ratio.trimmed();
    values.seedTime = minutes.trimmed();
    if (values.seedRatio.isEmpty() && values.seedTime.isEmpty())
        return {false, tr("请填写做种分享率或做种时间。")};
    const DownloadOptions::Checked checked = values.check(1, true);
    if (!checked.ok)
        return {false, checked.error};

    TVelmo2 reader;
    reader.Ac_tellStatus(gid, {QStringLiteral("status"), QStringLiteral("bittorrent"),
                               QStringLiteral("totalLength"), QStringLiteral("completedLength")});
    // One the engine has let go (its goal met, or only the record keeps it)
    // seeds again from the program's own copy of its torrent.
    if (!reader.ExecList())
        return isRemembered(gid) ? seedAgain(gid, checked.engine, values)
                                 : Outcome{false, tr("无法读取这项下载：") +
                                                      Refusals(reader, false, 1).value(0)};
    const JsonNode &status = reader.Q_Result();
    const QString state = status.valueText(QStringLiteral("status"));
    if (!status.find(QStringLiteral("bittorrent")))
        return {false, tr("只有种子下载可以做种。")};
    if (state == QLatin1String("complete"))
        return seedAgain(gid, checked.engine, values);
    if (state != QLatin1String("active") && state != QLatin1String("waiting") &&
        state != QLatin1String("paused"))
        return {false, tr("这项下载已经结束，无法再设置做种。")};

    // The goal's options carry the marks that keep it seeding (see check()).
    TVelmo2 writer;
    writer.Ac_changeOption(gid, checked.engine);
    // A torrent the program paused as done seeds now.
    const bool done =
        state == QLatin1String("paused") &&
        AllBytesPresent(status.valueText(QStringLiteral("totalLength")).toLongLong(),
                        status.valueText(QStringLiteral("completedLength")).toLongLong());
    if (done)
        writer.Ac_unpause(gid);
    writer.Ac_getVersion(); // always a multicall: each answer read on its own
    // Marked before the engine is asked, so that a pass that sees it
    // seeding meanwhile does not pause it as done.
    std::optional<bool> before;
    {
        std::lock_guard lock(m_seedLock);
        if (const auto it = m_seedWanted.constFind(gid); it != m_seedWanted.constEnd())
            before = *it;
        m_seedWanted.insert(gid, true);
        m_seedGoals.insert(gid, {values.seedRatio, values.seedTime});
    }
    const bool sent = writer.Exec();
    const QStringList refused = Refusals(writer, sent, done ? 3 : 2);
    if (!refused.value(0).isEmpty()) {
        {
            std::lock_guard lock(m_seedLock);
            if (before)
                m_seedWanted.insert(gid, *before);
            else
                m_seedWanted.remove(gid); // asked of the engine again
        }
        return {false, tr("下载服务没有接受做种设置：") + refused.value(0)};
    }
    m_controller.SeedUpload(gid, values.seedRatio, values.seedTime);
    wantFullPass();
    if (done && !refused.value(1).isEmpty())
        return {false, tr("做种设置已保存，但未能开始做种：") + refused.value(1)};
    return {};
}

DownloadService::Outcome DownloadService::stopSeeding(const QString &gid)
{
    // Without the mark the engine's session no longer keeps it; taken from
    // the engine while every byte is there, it ends as finished.
    TVelmo2 client;
    JsonNode options;
    options.setObject();
    options.addString(QStringLiteral("force-save"), QStringLiteral("false"));
    client.Ac_changeOption(gid, options);
    client.Ac_forceremove(gid);
    const bool sent = client.Exec();
    const QStringList refused = Refusals(client, sent, 2);
    // Without the mark taken off, the engine's session would bring it back
    // seeding at the next start.
    for (const QString &why : refused)
        if (!why.isEmpty())
            return {false, tr("停止做种失败：") + why};
    {
        std::lock_guard lock(m_seedLock);
        m_seedWanted.insert(gid, false);
        m_seedingSince.remove(gid);
        m_seedText.remove(gid);
    }
    m_controller.ForgetUpload(gid);
    wantFullPass();
    return {};
}

void DownloadService::seedingEnded(const QString &gid)
{
    {
        std::lock_guard lock(m_seedLock);
        const auto it = m_seedWanted.constFind(gid);
        if (it == m_seedWanted.constEnd())
            return;
        if (!*it) {
            m_seedWanted.erase(it);
            return;
        }
    }
    // Its goal met: the engine's session would take it up again at the next
    // start (it is marked to be kept); its record shows it finished. Should
    // the engine not let it go, the next pass asks again.
    TVelmo2 client;
    client.AbortWhenClosing = true;
    client.Ac_removeDownloadResult(gid);
    if (!client.Exec())
        return;
    std::lock_guard lock(m_seedLock);
    m_seedWanted.remove(gid);
    m_seedGoals.remove(gid);
    m_seedingSince.remove(gid);
    m_seedText.remove(gid);
}

QString DownloadService::seedingProgress(const QString &gid, qint64 completed, qint64 uploaded)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard lock(m_seedLock);
    auto since = m_seedingSince.find(gid);
    if (since == m_seedingSince.end())
        since = m_seedingSince.insert(gid, now);
    const SeedGoal goal = m_seedGoals.value(gid);
    const double ratio = completed > 0 ? double(uploaded) / double(completed) : 0.0;
    const qint64 minutes = std::max<qint64>(0, now - *since) / 60000;
    // The first goal met ends the seeding: the nearer one is the progress.
    double share = 0;
    bool ratioSet = false, timeSet = false;
    const double ratioGoal = goal.ratio.toDouble(&ratioSet);
    const qint64 minutesGoal = goal.minutes.toLongLong(&timeSet);
    ratioSet = ratioSet && ratioGoal > 0;
    timeSet = timeSet && minutesGoal > 0;
    if (ratioSet)
        share = std::max(share, ratio / ratioGoal);
    if (timeSet)
        share = std::max(share, double(std::max<qint64>(0, now - *since)) /
                                    double(minutesGoal * 60000));
    QStringList parts;
    parts << (ratioSet ? tr("分享率 %1 / %2").arg(ratio, 0, 'f', 2).arg(ratioGoal, 0, 'f', 2)
                       : tr("分享率 %1").arg(ratio, 0, 'f', 2));
    parts << tr("已上传 %1").arg(SizeText(2, uploaded));
    parts << (timeSet ? tr("已做种 %1 / %2 分钟").arg(minutes).arg(minutesGoal)
                      : tr("已做种 %1 分钟").arg(minutes));
    const QString text =
        tr("做种 %1%：%2")
            .arg(int(std::clamp(share, 0.0, 1.0) * 100))
            .arg(parts.join(QCoreApplication::translate("DownloadService", "，")));
    m_seedText.insert(gid, text);
    return text;
}

QString DownloadService::seedingText(const QString &gid) const
{
    std::lock_guard lock(m_seedLock);
    return m_seedText.value(gid);
}

SeedGoal ReadSeedGoal(const QString &gid)
{
    TVelmo2 client;
    client.Ac_getOption(gid);
    if (!client.ExecList())
        return {};
    const JsonNode &options = client.Q_Result();
    if (options.valueText(QStringLiteral("force-save")) != QLatin1String("true"))
        return {};
    return {options.valueText(QStringLiteral("seed-ratio")),
            options.valueText(QStringLiteral("seed-time"))};
}

bool DownloadService::canSeedAgain(const QString &gid) const
{
    std::lock_guard lock(m_controller.HistoryLock);
    const JsonNode *record = m_controller.HistoryDownList().find(gid);
    return record &&
           IsOwnTorrentCopy(record->valueText(QStringLiteral("url")),
                            m_controller.QSett.BaseDir() + QStringLiteral("/Torrent")) &&
           !IsMetalinkFile(record->valueText(QStringLiteral("url")));
}

DownloadService::Outcome DownloadService::seedAgain(const QString &gid, const JsonNode &goal,
                                                    const DownloadOptions &values)
{
    QString source, folder;
    {
        std::lock_guard lock(m_controller.HistoryLock);
        if (const JsonNode *record = m_controller.HistoryDownList().find(gid)) {
            source = record->valueText(QStringLiteral("url"));
            folder = record->valueText(QStringLiteral("dir"));
        }
    }
    if (folder.isEmpty())
        if (const std::optional<DownloadRecord> record = m_records.rememberedRecord(gid))
            folder = record->folder;
    if (!canSeedAgain(gid))
        return {false, tr("找不到程序保存的种子副本，无法再次做种。")};
    const AgainSource again =
        SourceToAddAgain(source, true, m_controller.QSett.BaseDir() + QStringLiteral("/Torrent"));
    if (!again.accepted || again.item.kind != AddRequest::Kind::Torrent)
        return {false, again.refusal.isEmpty() ? tr("找不到程序保存的种子副本，无法再次做种。")
                                               : again.refusal};
    // Its files are checked (check-integrity, one of the goal's marks), then seeded.
    AddRequest request;
    request.appendToQueue = true;
    request.sortIntoCategories = false;
    request.folderFrom = AddRequest::FolderFrom::Own;
    if (!folder.isEmpty())
        request.folder = folder;
    request.options = goal;
    request.items.push_back(again.item);
    const AddResult result = add(request);
    if (!result.sent || !result.storeFailure.isEmpty() || result.gids.isEmpty())
        return {false, tr("未能再次做种：") + (result.storeFailure.isEmpty()
                                                   ? result.engineError
                                                   : result.storeFailure)};
    {
        std::lock_guard lock(m_seedLock);
        for (const QString &added : result.gids) {
            m_seedWanted.insert(added, true);
            m_seedGoals.insert(added, {values.seedRatio, values.seedTime});
        }
    }
    // The finished row it came from gives way to the one that seeds.
    TVelmo2 client;
    client.AbortWhenClosing = true;
    client.Ac_removeDownloadResult(gid);
    client.Exec();
    m_records.unlist(m_engine.identity(), {gid});
    wantFullPass();
    return {};
}

bool DownloadService::isPrivateTorrent(const QString &gid) const
{
    std::lock_guard lock(m_controller.HistoryLock);
    const JsonNode *record = m_controller.HistoryDownList().find(gid);
    const JsonNode *mark = record ? record->find(PrivateMark) : nullptr;
    return mark && mark->toBool();
}
