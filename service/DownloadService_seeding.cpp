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

#include <QCoreApplication>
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
    const bool wanted =
        client.Q_Result().valueText(QStringLiteral("force-save")) == QLatin1String("true");
    std::lock_guard lock(m_seedLock);
    m_seedWanted.insert(gid, wanted);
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
    if (!reader.ExecList())
        return {false, tr("无法读取这项下载：") + Refusals(reader, false, 1).value(0)};
    const JsonNode &status = reader.Q_Result();
    const QString state = status.valueText(QStringLiteral("status"));
    if (!status.find(QStringLiteral("bittorrent")))
        return {false, tr("只有种子下载可以做种。")};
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
