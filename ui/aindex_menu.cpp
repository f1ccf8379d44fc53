// The download list's context menu and the commands of the shared menu.
#include "ui/aindex.h"

#include "platform/Shell.h"
#include "sys/Fun.h"
#include "ui/DownloadListModel.h"
#include "ui/MenuBuilder.h"
#include "ui/Messages.h"
#include "ui/OptionsTab.h"
#include "ui/ProcessTab.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QTableView>

QString Tfrm_index::selectedRowCell(int column) const
{
    // Only the first selected row is read; an empty string means nothing is selected.
    const QModelIndexList rows = lv_downlist->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return QString();
    return downlistModel->cellText(rows.first().row(), column);
}

void Tfrm_index::selectGidForMenu(const QString &gid, const QString &status)
{
    // The gid and status kept here are what runMenuCommand acts on, not the table's live
    // selection.
    m_selectedGid = gid;
    m_selectedStatus = status;
}

JsonNode Tfrm_index::DownloadMenuEntries(const QString &gid, const QString &status)
{
    JsonNode menu;
    menu.setObject();
    // An empty gid means no download is under the menu; then only add, remove-inactive and the
    // refresh entry appear.
    const bool selected = !gid.isEmpty();
    AddMenuEntry(menu, QStringLiteral("itemAdd"), QStringLiteral("添加新的下载"), true, 11);
    AddMenuEntry(menu, QStringLiteral("a1"), QStringLiteral("-"), true, -1);
    if (selected) {
        // Pause is offered only for active, continue only for paused, and the limit entry for
        // active, waiting or paused; any other status gets none of the three.
        if (status == QLatin1String("active"))
            AddMenuEntry(menu, QStringLiteral("itemStop"), QStringLiteral("暂停下载"), true, 2);
        if (status == QLatin1String("paused"))
            AddMenuEntry(menu, QStringLiteral("itemStart"), QStringLiteral("继续下载"), true, 0);
        if (m_service.isFavourite(gid))
            AddMenuEntry(menu, QStringLiteral("itemAddf"), QStringLiteral("移除收藏下载"), true, 5);
        else
            AddMenuEntry(menu, QStringLiteral("itemAddf"), QStringLiteral("加入收藏下载"), true, 6);
        if (status == QLatin1String("active") || status == QLatin1String("waiting") ||
            status == QLatin1String("paused"))
            AddMenuEntry(menu, QStringLiteral("itemLimit"), QStringLiteral("限制速度…"), true, -1);
        AddMenuEntry(menu, QStringLiteral("a2"), QStringLiteral("-"), true, -1);
        AddMenuEntry(menu, QStringLiteral("itemRemove"), QStringLiteral("彻底删除下载"), true, 1);
    }
    AddMenuEntry(menu, QStringLiteral("itemAllRemove"), QStringLiteral("彻底删除未活动的"), true,
                 7);
    if (selected) {
        AddMenuEntry(menu, QStringLiteral("a3"), QStringLiteral("-"), true, -1);
        AddMenuEntry(menu, QStringLiteral("itemView"), QStringLiteral("查看下载信息"), true, 10);
        AddMenuEntry(menu, QStringLiteral("itemDfile"), QStringLiteral("浏览文件"), true, 12);
        AddMenuEntry(menu, QStringLiteral("a4"), QStringLiteral("-"), true, -1);
    }
    // Before the first rebuild the time is the zero date, written without its time.
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // Before the first rebuild m_lastRefresh is invalid, so the zero date at 00:00 is used and
    // only its date is shown. A real refresh that lands exactly at midnight also shows as a date
    // alone.
    const QDateTime when = m_lastRefresh.isValid() ? m_lastRefresh : zero;
    const QLocale locale;
    const QString stamp = when.time() == QTime(0, 0)
                              ? locale.toString(when.date(), QLocale::ShortFormat)
                              : locale.toString(when, QLocale::ShortFormat);
    // Choosing this entry runs the Loops command, which empties the rows and asks for a full
    // refresh.
    AddMenuEntry(menu, QStringLiteral("Loops"), QStringLiteral("刷新-") + stamp, true, -1);
    return menu;
}

void Tfrm_index::ShowDownloadMenu(int row, const QPoint &globalPosition)
{
    // Cleared first so entries from the previous opening do not pile up.
    pmeun->clear();
    // The download under the pointer, whatever the refresh did to the selection meanwhile.
    selectGidForMenu(downlistModel->cellText(row, DownloadListModel::Gid),
                     downlistModel->cellText(row, DownloadListModel::Status));
    // Built from the gid and status just stored, so the entries shown and the command they run
    // refer to the same download.
    BuildMenu(*pmeun, DownloadMenuEntries(m_selectedGid, m_selectedStatus),
              [this](const QString &name) { PopupMenuCommand(name); });
    PopupMenuAt(*pmeun, globalPosition);
}

void Tfrm_index::ShowDownloadInfo(const QString &gid)
{
    const JsonNode *last = DownDataList.find(gid);
    // Both an empty gid and a gid with no status object from the last refresh end here.
    if (gid.isEmpty() || !last) {
        ShowMessage(QStringLiteral("信息无法读取!!"));
        return;
    }
    // Works on a copy, so removing members and reformatting sizes leave DownDataList unchanged.
    JsonNode info(*last);
    info.remove(QStringLiteral("bitfield"));
    info.remove(QStringLiteral("bittorrent"));
    // Each size becomes text through SizeText; a value that cannot be read as a number counts as
    // 0.
    for (const QString &member :
         {QStringLiteral("completedLength"), QStringLiteral("totalLength")}) {
        JsonNode &value = info.child(member);
        value.setString(SizeText(2, value.toInt64(0)));
    }
    QString text = info.toJson(JsonNode::Layout::Formatted);
    // The download's own limits are options, not part of its status.
    if (const std::optional<SpeedLimits> limits = m_service.speed().downloadLimits(gid))
        text += QStringLiteral("\r限速：下载 %1，上传 %2")
                    .arg(SpeedText(limits->download), SpeedText(limits->upload));
    // The same text, limits included, goes to the clipboard and into the message, whose lines are
    // separated by \r like the other messages here.
    platform::copyToClipboard(text);
    ShowMessage(text + QLatin1Char('\r') + QStringLiteral("已经复制文本"));
}

void Tfrm_index::PopupMenuCommand(const QString &name)
{
    // Each command's own failure text, for a client that cannot even be set up.
    QString prefix = QStringLiteral("操作失败:\r");
    // Only stop, start, remove and the two information commands get their own prefix, and only the
    // stop prefix names the gid; every other command uses the generic one.
    if (name == QLatin1String("itemStop"))
        prefix = m_selectedGid + QStringLiteral("下载停止失败:") + QLatin1Char('\r');
    else if (name == QLatin1String("itemStart"))
        prefix = QStringLiteral("开始下载失败:\r");
    else if (name == QLatin1String("itemRemove"))
        prefix = QStringLiteral("删除任务失败:\r");
    else if (name == QLatin1String("itemView") || name == QLatin1String("itemDfile"))
        prefix = QStringLiteral("信息无法读取!!\r");
    RunShowingErrors(prefix, [&] { runMenuCommand(name); });
}

void Tfrm_index::runMenuCommand(const QString &name)
{
    // Every branch uses the gid stored by selectGidForMenu, which is empty when the menu was
    // opened on no download; only the remove branch checks for that itself.
    const QString gid = m_selectedGid;
    if (name == QLatin1String("ProceRf")) {
        processTab->RefreshProcessList();
    } else if (name == QLatin1String("Loops")) {
        // Empties the rows and asks the service for a full pass, so the list is rebuilt even when
        // the engine's answer is unchanged.
        downlistModel->setItemCount(0);
        m_service.wantFullPass();
    } else if (name == QLatin1String("itemAddf")) {
        // NoRecord means the service found no record for this gid; any other outcome is reported
        // as success.
        if (m_service.toggleFavourite(gid) == DownloadService::FavouriteChange::NoRecord)
            ShowMessage(QStringLiteral("未找到历史记录?"), MsgError);
        else
            ShowMessage(QStringLiteral("收藏操作成功!"));
    } else if (name == QLatin1String("itemAdd")) {
        btn_AddClick();
    } else if (name == QLatin1String("confRf")) {
        optionsTab->RefreshOptionList();
    } else if (name == QLatin1String("itemStop")) {
        if (const DownloadService::Outcome outcome = m_service.pause(gid); !outcome.ok)
            ShowMessage(outcome.text);
    } else if (name == QLatin1String("itemStart")) {
        if (const DownloadService::Outcome outcome = m_service.resume(gid); !outcome.ok)
            ShowMessage(outcome.text);
    } else if (name == QLatin1String("itemRemove")) {
        if (gid.isEmpty())
            return;
        // The download the menu was opened on, whatever row the refresh has
        // put under the selection since.
        const JsonNode *row = DatalistJson.find(gid);
        const QString caption = row ? row->valueText(QStringLiteral("name")) : gid;
        // The question shown and the removal carried out come from the same plan, so the user
        // confirms exactly what is removed.
        const DownloadService::RemovalQuestion plan = m_service.planRemovalWithFiles(gid, caption);
        if (!AskYesNo(plan.question))
            return;
        if (const DownloadService::Outcome outcome = m_service.removeWithFiles(plan); !outcome.ok)
            ShowMessage(outcome.text);
    } else if (name == QLatin1String("itemAllRemove")) {
        // Acts on every download the service counts as inactive, regardless of the selection.
        if (const DownloadService::Outcome outcome = m_service.purge(); !outcome.ok)
            ShowMessage(outcome.text);
    } else if (name == QLatin1String("itemLimit")) {
        ShowDownloadLimitDialog(gid);
    } else if (name == QLatin1String("itemView")) {
        ShowDownloadInfo(gid);
    } else if (name == QLatin1String("itemDfile")) {
        // A failed lookup shows its text instead of opening the file manager.
        const DownloadService::Location location = m_service.locate(gid);
        if (!location.ok) {
            ShowMessage(location.text);
            return;
        }
        platform::showInFileManager(location.path);
    }
}
