// The download list's context menu and the commands of the shared menu.
#include "ui/HistoryWindow.h"
#include "ui/window/aindex.h"
#include "ui/window/WindowPlacement.h"

#include "platform/Shell.h"
#include "service/torrents/SeedGoal.h"
#include "sys/Fun.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "ui/FileSelectionTree.h"
#include "ui/MenuBuilder.h"
#include "ui/Messages.h"
#include "ui/OptionsTab.h"
#include "ui/ProcessTab.h"
#include "ui/ReplaceLinkDialog.h"
#include "ui/SeedingDialog.h"

#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QStorageInfo>
#include <QTableView>

// Gives the text of one cell from the first selected row, or an empty string when nothing is
// selected. The view's index is a proxy row, so it is mapped to the model's own row before the
// model is read.
QString Tfrm_index::selectedRowCell(int column) const
{
    const QModelIndexList rows = lv_downlist->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return QString();
    return downlistModel->cellText(downlistProxy->mapToSource(rows.first()).row(), column);
}

void Tfrm_index::selectGidForMenu(const QString &gid, const QString &status)
{
    // The name comes from the shown list. A gid that is not in it gives an empty name, and the
    // pick is made anyway.
    const ListRow *row = DatalistJson.find(gid);
    pickForMenu({{gid, row ? row->valueText(QStringLiteral("name")) : QString(), status}});
}

JsonNode Tfrm_index::DownloadMenuEntries(const QString &gid, const QString &status)
{
    // No gid gives an empty pick list, so the entries are those for no download. Otherwise there
    // is one pick with an empty name and the given status.
    if (gid.isEmpty())
        return DownloadMenuEntries(std::vector<ListPick>());
    return DownloadMenuEntries(std::vector<ListPick>{{gid, QString(), status}});
}

void Tfrm_index::ShowDownloadMenu(int row, const QPoint &globalPosition)
{
    // The entries of the last opening are dropped before this selection's entries are added.
    pmeun->clear();
    // A click outside the selection picks the row under the pointer alone,
    // as in a file manager; inside it, the menu acts on every selected row.
    QItemSelectionModel *selection = lv_downlist->selectionModel();
    // A negative row is a click on no row, so nothing stays selected and the menu is built for no
    // download.
    if (row < 0)
        selection->clear();
    else if (!selection->isRowSelected(row, QModelIndex()))
        selection->setCurrentIndex(downlistProxy->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // DownloadMenuEntries is given m_picks right after this, so the entries, and the commands
    // later run from them, follow this selection.
    pickForMenu(selectedPicks());
    BuildMenu(*pmeun, DownloadMenuEntries(m_picks),
              [this](const QString &name) { PopupMenuCommand(name); });
    PopupMenuAt(*pmeun, globalPosition);
}

void Tfrm_index::ShowDownloadInfo(const QString &gid)
{
    // A string that IsGid rejects opens no window, only the message.
    if (!IsGid(gid)) {
        ShowMessage(tr("信息无法读取!!"));
        return;
    }
    // Closed windows are gone by themselves; their places go here.
    m_detailWindows.removeIf([](const auto &entry) { return entry.value().isNull(); });
    // operator[] adds an empty QPointer for a gid seen for the first time, and the check below
    // fills it. An open window for the same gid is reused and brought forward instead of a second
    // one being made.
    QPointer<DownloadDetailsWindow> &window = m_detailWindows[gid];
    if (!window) {
        window = new DownloadDetailsWindow(m_service, gid, this);
        // A window that reports isGone right after it was made is not shown; the message is shown
        // instead.
        if (window->isGone()) {
            ShowMessage(tr("信息无法读取!!"));
            return;
        }
        // Over the list it was opened from, not wherever the desktop puts a new window.
        WindowPlacement::placeOver(*window, *this);
    }
    // Together, show, raise and activateWindow bring an existing window back from behind others,
    // as well as showing a new one.
    window->show();
    window->raise();
    window->activateWindow();
}

DownloadDetailsWindow *Tfrm_index::detailsWindow(const QString &gid) const
{
    // Null when no window was opened for the gid, or when the one opened has since been deleted,
    // because a QPointer goes null on deletion.
    return m_detailWindows.value(gid);
}

void Tfrm_index::ShowHistoryWindow()
{
    // The window is made on the first call. Later calls run search() on the existing window, so it
    // shows current data before it is brought forward.
    if (!historyWindow)
        historyWindow = new HistoryWindow(m_service, this);
    else
        historyWindow->search();
    historyWindow->show();
    historyWindow->raise();
    historyWindow->activateWindow();
}

void Tfrm_index::ChooseFiles(const QString &gid)
{
    // choice.ok false means there is nothing to choose; its text says why, and no dialog opens.
    const DownloadService::FileChoice choice = m_service.filesToChoose(gid);
    if (!choice.ok) {
        ShowMessage(choice.text);
        return;
    }
    ChooseFilesDialog dialog(choice.name, this);
    dialog.tree->setFiles(choice.files, !choice.waiting);
    // QStorageInfo reads this machine's disks, so free space is shown only when the engine's files
    // are local. An invalid folder shows no free space.
    if (m_service.engine().filesAreLocal()) {
        const QStorageInfo storage(choice.folder);
        if (storage.isValid())
            dialog.tree->setFreeSpace(storage.bytesAvailable());
    }
    // Cancelled, a download that waits for the choice goes on waiting.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The tree's files, as the user left them, go to the service; only a failure is reported.
    if (const DownloadService::Outcome outcome = m_service.chooseFiles(gid, dialog.tree->files());
        !outcome.ok)
        ShowMessage(outcome.text, MsgError);
}

void Tfrm_index::PopupMenuCommand(const QString &name)
{
    // Each command's own failure text, for a client that cannot even be set up.
    QString prefix = tr("操作失败:\r");
    // Example: itemStop with m_selectedGid "g1" gives "g1", then the stop-failure text and '\r'. A
    // command not named here keeps the general prefix.
    if (name == QLatin1String("itemStop"))
        prefix = m_selectedGid + tr("下载停止失败:") + QLatin1Char('\r');
    else if (name == QLatin1String("itemStart"))
        prefix = tr("开始下载失败:\r");
    else if (name == QLatin1String("itemRemove"))
        prefix = tr("删除任务失败:\r");
    else if (name == QLatin1String("itemView") || name == QLatin1String("itemDfile"))
        prefix = tr("信息无法读取!!\r");
    // The prefix goes in front of whatever error RunShowingErrors reports from runMenuCommand.
    RunShowingErrors(prefix, [&] { runMenuCommand(name); });
}

void Tfrm_index::ReplaceLink(const QString &gid, const QString &link, bool resume)
{
    QString readded;
    const DownloadService::Outcome outcome = m_service.replaceLink(gid, link, nullptr, &readded);
    QString text = outcome.text;
    // A paused download that took the link in place (no new download was
    // added for it) is still paused.
    if (outcome.ok && readded.isEmpty()) {
        // When not resuming, the service's text is replaced by a note that the download stays
        // paused. When resuming, a failed resume shows its own combined error and ends here; a
        // successful one falls through to the service's text.
        if (!resume) {
            text = tr("已更换链接。这项下载仍是暂停的，选“继续下载”后从新链接接着下载。");
        } else if (const DownloadService::Outcome resumed = m_service.resume(gid); !resumed.ok) {
            ShowMessage(tr("已更换链接，但无法继续下载:\r") + resumed.text, MsgError);
            return;
        }
    }
    // An empty text shows nothing. Otherwise the text is shown as information or as an error,
    // according to the replace outcome.
    if (!text.isEmpty())
        ShowMessage(text, outcome.ok ? MsgInfo : MsgError);
}

void Tfrm_index::runMenuCommand(const QString &name)
{
    // Copied once, so every branch below uses the same gid.
    const QString gid = m_selectedGid;
    static const QStringList BatchCommands = {
        QStringLiteral("itemStop"),     QStringLiteral("itemStart"),
        QStringLiteral("itemRemove"),   QStringLiteral("itemAddf"),
        QStringLiteral("itemDelete"),   QStringLiteral("itemRetry"),
        QStringLiteral("itemTop"),      QStringLiteral("itemUp"),
        QStringLiteral("itemDown"),     QStringLiteral("itemBottom"),
        QStringLiteral("itemPauseAll"), QStringLiteral("itemResumeAll")};
    // One download keeps the single commands' own questions and messages.
    const bool single = m_picks.size() == 1 && BatchCommands.indexOf(name) < 4;
    if (!single && BatchCommands.contains(name)) {
        runBatchCommand(name);
        return;
    }
    // A name that matches no branch below does nothing.
    if (name == QLatin1String("ProceRf")) {
        processTab->RefreshProcessList();
    } else if (name == QLatin1String("Loops")) {
        // Emptying the view first and then asking for a full pass makes the next refresh rebuild
        // every row from scratch.
        downlistModel->setItemCount(0);
        m_service.wantFullPass();
    } else if (name == QLatin1String("itemAddf")) {
        // Only the case with no history record is an error; any other result is reported as
        // success.
        if (m_service.toggleFavourite(gid) == DownloadService::FavouriteChange::NoRecord)
            ShowMessage(tr("未找到历史记录?"), MsgError);
        else
            ShowMessage(tr("收藏操作成功!"));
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
        // No gid means no download was under the menu, so nothing is asked.
        if (gid.isEmpty())
            return;
        // The download the menu was opened on, whatever row the refresh has
        // put under the selection since.
        const ListRow *row = DatalistJson.find(gid);
        const QString caption = row ? row->valueText(QStringLiteral("name")) : gid;
        const DownloadService::RemovalQuestion plan = m_service.planRemovalWithFiles(gid, caption);
        // Answering no keeps the download and its files.
        if (!AskYesNo(plan.question))
            return;
        if (const DownloadService::Outcome outcome = m_service.removeWithFiles(plan); !outcome.ok)
            ShowMessage(outcome.text);
    } else if (name == QLatin1String("itemAllRemove")) {
        // Not tied to the selected gid.
        if (const DownloadService::Outcome outcome = m_service.purge(); !outcome.ok)
            ShowMessage(outcome.text);
    } else if (name == QLatin1String("itemLimit")) {
        ShowDownloadLimitDialog(gid);
    } else if (name == QLatin1String("itemSeeding")) {
        // The goal it has, to change; empty fields for one without.
        const SeedGoal goal = ReadSeedGoal(gid);
        // The dialog starts from the goal read for this gid.
        SeedingDialog dialog(goal.ratio, goal.minutes, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (const DownloadService::Outcome outcome =
                m_service.setSeeding(gid, dialog.ratio(), dialog.minutes());
            !outcome.ok)
            ShowMessage(outcome.text, MsgError);
    } else if (name == QLatin1String("itemStopSeeding")) {
        if (const DownloadService::Outcome outcome = m_service.stopSeeding(gid); !outcome.ok)
            ShowMessage(outcome.text, MsgError);
    } else if (name == QLatin1String("itemFiles")) {
        ChooseFiles(gid);
    } else if (name == QLatin1String("itemCategory")) {
        const ListRow *row = DatalistJson.find(gid);
        // -1 when the gid is not in the list.
        const int current = row ? row->category : -1;
        bool accepted = false;
        // A category index outside m_categoryNames, including -1, preselects the first name. The
        // list cannot be edited, so only listed names come back. Example: category 4 with three
        // names preselects index 0.
        const QString category = QInputDialog::getItem(
            this, tr("设置分类"), tr("把这项下载连同已下载的文件移到分类的文件夹："), m_categoryNames,
            current >= 0 && current < m_categoryNames.size() ? current : 0, false, &accepted);
        // Cancelling, or an empty name, moves nothing.
        if (!accepted || category.isEmpty())
            return;
        if (const DownloadService::Outcome outcome = m_service.moveToCategory(gid, category);
            !outcome.ok)
            ShowMessage(outcome.text, MsgError);
    } else if (name == QLatin1String("itemReplaceLink")) {
        // True only for exactly one pick whose status is "paused" and for which isRemembered is
        // false. The dialog gets this value, and ReplaceLink gets the dialog's resumeAfter.
        const bool paused = m_picks.size() == 1 && m_picks.front().status == QLatin1String("paused") &&
                            !m_service.isRemembered(gid);
        ReplaceLinkDialog dialog(m_service.firstLinkOf(gid), paused, this);
        // An empty link counts as a cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.link().isEmpty())
            return;
        ReplaceLink(gid, dialog.link(), dialog.resumeAfter());
    } else if (name == QLatin1String("itemHistory")) {
        ShowHistoryWindow();
    } else if (name == QLatin1String("itemView")) {
        ShowDownloadInfo(gid);
    } else if (name == QLatin1String("itemDfile")) {
        // When locate fails, its text is shown and no file manager opens.
        const DownloadService::Location location = m_service.locate(gid);
        if (!location.ok) {
            ShowMessage(location.text);
            return;
        }
        platform::showInFileManager(location.path);
    }
}
