// Service control, the status report and the add dialog.
#include "ui/aindex.h"

#include "app/SettingsStore.h"
#include "engine/Exec.h"
#include "platform/System.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "sys/Items.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadRows.h"
#include "ui/Icons.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

void Tfrm_index::UpdateServiceButton()
{
    // A remote engine cannot be started or stopped from here, so the button only reflects the last
    // refresh.
    if (RemoteEngineInUse()) {
        // Nothing to start or stop here: the button tells whether the other
        // machine's engine answered the last refresh, and opens its settings.
        m_runExec.IsRuning = m_remoteLive;
        btn_admin->setIcon(IcoSam(m_remoteLive ? 0 : 1));
        btn_admin->setText(QStringLiteral("远程服务"));
        btn_admin->setToolTip(m_remoteLive ? QStringLiteral("远程服务: 已连接")
                                           : QStringLiteral("远程服务: 连接失败"));
        if (!m_remoteLive)
            txt_list->setText(QStringLiteral("远程服务连接失败"));
        return;
    }
    btn_admin->setToolTip(QString());
    // Locally, running is judged from the stored pid alone: non-zero shows the stop button, zero
    // shows the start button.
    m_runExec.IsRuning = m_runExec.QSett.Rpc_Pid() != 0;
    if (m_runExec.QSett.Rpc_Pid() != 0) {
        btn_admin->setIcon(IcoSam(1));
        btn_admin->setText(QStringLiteral("停止服务"));
        txt_list->clear();
    } else {
        btn_admin->setIcon(IcoSam(0));
        btn_admin->setText(QStringLiteral("启动服务"));
    }
}

// serviceClick disables the button and re-enables it only at its end; when it throws, that is
// skipped, so the button is re-enabled here unless the window is gone.
void Tfrm_index::btn_adminClick()
{
    if (!RunShowingErrors(QStringLiteral("进程启动失败:\r"), [this] { serviceClick(); }) && !m_destroyed)
        btn_admin->setEnabled(true);
}

// With a remote engine, opens its dialog. Locally, with no pid it removes an unfit engine and then
// starts one; otherwise, after confirmation, it stops the engine. Either way the error is shown
// and the button follows the new state.
void Tfrm_index::serviceClick()
{
    if (RemoteEngineInUse()) {
        ShowRemoteEngineDialog();
        return;
    }
    btn_admin->setEnabled(false);
    if (m_runExec.QSett.Rpc_Pid() == 0) {
        try {
            // The unfit engine is removed before the start, so the start does not run it.
            m_runExec.RemoveUnfitEngine();
            m_runExec.RPC_ForceStart();
        } catch (const std::exception &e) {
            ShowMessage(QStringLiteral("进程启动失败:\r") + QString::fromUtf8(e.what()));
        }
        UpdateServiceButton();
    } else if (AskYesNo(QStringLiteral("请确认是否需要手动停止服务?"))) {
        try {
            m_runExec.RPC_ForceShutdown();
        } catch (const std::exception &e) {
            ShowMessage(QStringLiteral("进程停止失败:\r") + QString::fromUtf8(e.what()));
        }
        UpdateServiceButton();
    }
    // The message boxes above run their own event loop, and the window may be gone when they
    // return.
    if (m_destroyed)
        return;
    // The old rows are dropped and the next refresh reads the new engine's full answer instead of
    // comparing with the last reply.
    downlistModel->setItemCount(0);
    m_fullPassWanted = true;
    btn_admin->setEnabled(true);
}

namespace {

// The engine's features, one a line, under their heading.
void appendEnabledFeatures(QString &report, const JsonNode &info)
{
    // The heading is written even when info has no enabledFeatures; then no lines follow it.
    report += QStringLiteral("已开启模块:") + QLatin1Char('\r');
    if (const JsonNode *features = info.find(QStringLiteral("enabledFeatures")))
        for (int i = 0; i < features->count(); ++i)
            report += QStringLiteral("  ") + features->at(i).text() + QLatin1Char('\r');
}

} // namespace

// Delegates to remoteStatusReport for a remote engine. Locally, a live engine is asked for version
// and session in one batch: on success the report lists session, process identity, version with
// the executable's bitness, then features; on failure the report is the formatted error alone. An
// engine that is not live gets only the identity lines.
QString Tfrm_index::StatusReport()
{
    if (const std::optional<RemoteEngine> remote = CurrentRemoteEngine())
        return remoteStatusReport(*remote);
    TVelmo2 client;
    TQSetting &settings = client.QSett;
    QString report;
    auto identity = [&] {
        const qint64 pid = settings.Rpc_Pid();
        report += QStringLiteral("ProcessExe:") + settings.ExecExe() + QLatin1Char('\r');
        report += QStringLiteral("ProcessPid:") + QString::number(pid) + QStringLiteral(", ProcessPort=") +
                  QString::number(settings.Rpc_Port()) + QLatin1Char('\r');
        // The secret is shown masked.
        report += QStringLiteral("ProcessToken:") + MaskSecret(settings.Rpc_Secret) + QLatin1Char('\r');
    };
    bool failed = false;
    if (settings.IsLive()) {
        client.Ac_getVersion();
        client.Ac_getSessionInfo();
        if (client.ExecList()) {
            const JsonNode &info = client.Q_Result();
            report += QStringLiteral("SessionId:") + info.valueText(QStringLiteral("sessionId")) + QLatin1Char('\r');
            identity();
            report += QStringLiteral("Aria2cVersion:") + info.valueText(QStringLiteral("version")) +
                      QStringLiteral(" x64:") +
                      (platform::is64BitExecutable(settings.ExecExe()) ? QStringLiteral("True")
                                                                        : QStringLiteral("False")) +
                      QLatin1Char('\r');
            report += QLatin1Char('\r');
            appendEnabledFeatures(report, info);
        } else {
            // Replaces the report; the failure case also skips the blank line below.
            report = client.Q_Error().toJson(JsonNode::Layout::Formatted) + QLatin1Char('\r');
            failed = true;
        }
    } else {
        identity();
    }
    if (!failed)
        report += QLatin1Char('\r');
    report += QStringLiteral("软件更新时间:") + QStringLiteral("2020-06-18");
    return report;
}

// Asks the engine on every call, since there is no local pid to check first. The address and
// masked secret appear on both paths; a failure adds the formatted error after them.
QString Tfrm_index::remoteStatusReport(const RemoteEngine &remote)
{
    // The process lines of the local report have no counterpart on another
    // machine; the address takes their place.
    TVelmo2 client;
    QString report;
    auto identity = [&] {
        report += QStringLiteral("RemoteUrl:") + remote.Url + QLatin1Char('\r');
        report +=
            QStringLiteral("ProcessToken:") + MaskRemoteSecret(remote.Secret) + QLatin1Char('\r');
    };
    client.Ac_getVersion();
    client.Ac_getSessionInfo();
    if (client.ExecList()) {
        const JsonNode &info = client.Q_Result();
        report += QStringLiteral("SessionId:") + info.valueText(QStringLiteral("sessionId")) +
                  QLatin1Char('\r');
        identity();
        report += QStringLiteral("Aria2cVersion:") + info.valueText(QStringLiteral("version")) +
                  QLatin1Char('\r');
        report += QLatin1Char('\r');
        appendEnabledFeatures(report, info);
        report += QLatin1Char('\r');
    } else {
        identity();
        report += client.Q_Error().toJson(JsonNode::Layout::Formatted) + QLatin1Char('\r');
    }
    report += QStringLiteral("软件更新时间:") + QStringLiteral("2020-06-18");
    return report;
}

// The report is shown only when building it did not throw; otherwise RunShowingErrors shows the
// error.
void Tfrm_index::btn1Click()
{
    QString report;
    if (RunShowingErrors(QStringLiteral("状态读取失败:\r"), [&] { report = StatusReport(); }))
        ShowMessage(report);
}

void Tfrm_index::btn_AddClick()
{
    RunShowingErrors(QStringLiteral("增加下载失败!\r"), [this] { addClick(); });
}

void Tfrm_index::addClick()
{
    const bool remote = RemoteEngineInUse();
    // A remote engine is checked with a call over the network; the local one by its settings.
    if (remote ? !TVelmo2().RPC_Live() : !m_runExec.QSett.IsLive()) {
        ShowMessage(QStringLiteral("请先启动服务!!!"), MsgError);
        return;
    }
    AddDownloadDialog dialog(downloadFolder(), this);
    // A folder on the other machine cannot be picked here: it is typed.
    if (remote)
        dialog.setRemoteFolder();
    if (dialog.exec() != QDialog::Accepted)
        return;
    AddDownloads(dialog.links(), dialog.torrent(), dialog.folder());
}

void Tfrm_index::AddDownloads(const QString &links, const QString &torrent, const QString &folder)
{
    try {
        addFromDialog(links, torrent, folder);
    } catch (const std::exception &e) {
        // The client could not be set up, or the program folder cannot be
        // written: the engine keeps whatever it accepted.
        ShowMessage(QStringLiteral("增加下载失败!") + QLatin1Char('\r') + QString::fromUtf8(e.what()));
    }
}

// Sends every link and the torrent or metalink in one batched call, all with the same dir option.
// After success, each gid the engine returned gets a history record with its source and folder,
// and the history is saved unless a torrent copy could not be kept.
void Tfrm_index::addFromDialog(const QString &links, const QString &torrent, const QString &folder)
{
    TVelmo2 client;
    QStringList linkList;
    client.Q_Option().addString(QStringLiteral("dir"), folder);
    rememberDownloadFolder(folder);
    // Asked before the engine can create the folder for its download. A
    // remote folder cannot be looked at from here; it is kept as typed.
    const bool recordFolder =
        RemoteEngineInUse() ? !folder.trimmed().isEmpty() : QFileInfo(folder).isDir();
    // Each line is trimmed, so CRLF input and blank lines are handled.
    for (const QString &line : links.split(QLatin1Char('\n'))) {
        const QString link = line.trimmed();
        if (link.isEmpty())
            continue;
        client.Ac_addUri(link, client.Q_Option(), 0);
        linkList << link;
    }
    QString torrentPath = torrent;
    // Quotes are removed so a pasted path like "D:\a b.torrent" is found.
    torrentPath.remove(QLatin1Char('"'));
    if (!torrentPath.isEmpty() && QFileInfo(torrentPath).isFile()) {
        if (IsMetalinkFile(torrentPath))
            client.Ac_addMetalink(torrentPath, client.Q_Option());
        else
            client.Ac_addTorrent(torrentPath, client.Q_Option());
    }
    if (!client.Exec()) {
        ShowMessage(QStringLiteral("ADDUri 失败:") + client.Q_Error().toJson());
        return;
    }
    QString failure;
    {
        std::lock_guard lock(m_runExec.HistoryLock);
        JsonNode &history = m_runExec.HistoryDownList();
        if (!history.isObject())
            history.setObject();
        const JsonNode &result = client.Q_Result();
        // Results come in call order; a link result takes the link with the same index k.
        for (int k = 0; k < result.count(); ++k) {
            const bool link = result.at(k).name() == QLatin1String("aria2.addUri");
            QStringList gids = gidsOf(result.at(k));
            // A value shorter than a gid is part of the engine's fault: nothing was added.
            gids.removeIf([](const QString &gid) { return gid.size() < 3; });
            if (gids.isEmpty())
                continue;
            QString url;
            if (link) {
                url = k < linkList.size() ? linkList[k] : QString();
            } else if ((url = keepTorrentCopy(torrentPath)).isEmpty()) {
                failure = m_runExec.QSett.BaseDir() + QStringLiteral("/Torrent");
                break;
            }
            for (const QString &gid : gids) {
                // One record per gid.
                JsonNode &record = history.add(gid);
                record.setObject();
                record.addString(QStringLiteral("url"), url);
                if (recordFolder)
                    record.addString(QStringLiteral("dir"), folder);
                // A metalink's file brings all its downloads back: remembered
                // once, under the first of them.
                if (!link && gid == gids.first())
                    m_runExec.RememberUpload(gid, QFileInfo::exists(url) ? url : torrentPath, folder);
            }
        }
    }
    // On failure the history is not saved.
    if (!failure.isEmpty()) {
        ShowMessage(QStringLiteral("ADDUri 失败:") + failure);
        return;
    }
    // What cannot be written now stays in memory for the next save.
    m_runExec.UpdateHistoryDownList();
}
