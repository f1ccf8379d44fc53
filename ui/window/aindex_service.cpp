// Service control, the status report and the add dialog.
#include "ui/window/aindex.h"

#include "engine/Exec.h"
#include "platform/Shell.h"
#include "ui/AddDownloadDialog.h"
#include "ui/MediaDialog.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/PresentQuestion.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

void Tfrm_index::UpdateServiceButton()
{
    const EngineInUse &engine = m_service.engine();
    if (!engine.canStartStop()) {
        // Nothing to start or stop here: the button tells whether the other
        // machine's engine answered the last refresh, and opens its settings.
        m_service.controller().IsRuning = m_remoteLive;
        // m_remoteLive is set by each refresh pass, so the button shows the last pass's result.
        // The connected tooltip text is also what the refresh compares against to decide whether
        // to call this again.
        btn_admin->setIcon(IcoSam(m_remoteLive ? 0 : 1));
        btn_admin->setText(tr("远程服务"));
        btn_admin->setToolTip(m_remoteLive ? tr("远程服务: 已连接") : tr("远程服务: 连接失败"));
        if (!m_remoteLive)
            txt_list->setText(tr("远程服务连接失败"));
        return;
    }
    // A local engine has no tooltip. The button's text and icon follow whether its process runs,
    // and IsRuning is kept in step with that.
    btn_admin->setToolTip(QString());
    const bool runs = engine.processRuns();
    m_service.controller().IsRuning = runs;
    if (runs) {
        btn_admin->setIcon(IcoSam(1));
        btn_admin->setText(tr("停止服务"));
        txt_list->clear();
    } else {
        btn_admin->setIcon(IcoSam(0));
        btn_admin->setText(tr("启动服务"));
    }
}

void Tfrm_index::btn_adminClick()
{
    // RunShowingErrors returns false when serviceClick failed. The button that serviceClick may
    // have disabled is then enabled again, unless the window is gone.
    if (!RunShowingErrors(tr("进程启动失败:\r"), [this] { serviceClick(); }) && !m_destroyed)
        btn_admin->setEnabled(true);
}

void Tfrm_index::serviceClick()
{
    // A remote engine cannot be started or stopped here, so the button opens its settings instead.
    if (!m_service.engine().canStartStop()) {
        ShowRemoteEngineDialog();
        return;
    }
    // Disabled while starting or stopping, so a second click cannot start another start or stop.
    btn_admin->setEnabled(false);
    if (!m_service.engine().processRuns()) {
        try {
            // A failed start is shown, and the button is updated either way.
            m_service.startEngine();
        } catch (const std::exception &e) {
            ShowMessage(tr("进程启动失败:\r") + QString::fromUtf8(e.what()));
        }
        UpdateServiceButton();
    } else if (AskYesNo(stopQuestion())) {
        // The list shows at once that nothing runs any more, while the
        // engine takes its time to save and end.
        m_stoppingEngine = true;
        // An empty record keeps the shown rows as stopped rows without adding any.
        showStoppedList(ListRows());
        showStopped();
        showStoppedCaption();
        try {
            m_service.stopEngine();
        } catch (const std::exception &e) {
            ShowMessage(tr("进程停止失败:\r") + QString::fromUtf8(e.what()));
        }
        // Cleared even when stopEngine threw, so later passes are shown again.
        m_stoppingEngine = false;
        // The window may be destroyed while the question and the stop run.
        if (m_destroyed)
            return;
        UpdateServiceButton();
        showStopped();
        showStoppedCaption();
    }
    // Also reached after the stop question is refused; the button is enabled again below.
    if (m_destroyed)
        return;
    // The rows stay until the next pass tells what the engine holds now.
    m_service.wantFullPass();
    btn_admin->setEnabled(true);
}

QString Tfrm_index::stopQuestion() const
{
    // m_runningDownloads is active plus waiting from the last live pass, and %n picks the plural
    // form. Example: 3 active and 2 waiting ask about 5 downloads.
    if (m_runningDownloads > 0)
        return tr("停止服务会停下正在进行和排队中的 %n 个下载，再次启动服务后它们会继续。\n"
                  "确定要停止服务吗？",
                  nullptr, m_runningDownloads);
    return tr("现在没有正在进行的下载。\n确定要停止服务吗？");
}

void Tfrm_index::btn1Click()
{
    QString report;
    // The report is shown only when StatusReport finished without an error.
    if (RunShowingErrors(tr("状态读取失败:\r"), [&] { report = StatusReport(); }))
        ShowMessage(report);
}

void Tfrm_index::btn_AddClick()
{
    RunShowingErrors(tr("增加下载失败!\r"), [this] { addClick(); });
}

void Tfrm_index::addClick(const QString &text)
{
    const EngineInUse &engine = m_service.engine();
    // Nothing opens while the engine is not live.
    if (!engine.isLive()) {
        ShowMessage(tr("请先启动服务!!!"), MsgError);
        return;
    }
    AddDownloadDialog dialog(engine.offeredFolder(), this);
    // A folder on the other machine cannot be picked here: it is typed.
    if (!engine.foldersCanBeBrowsed())
        dialog.setRemoteFolder();
    // Text that takePastedCommand does not take is put into the link box, trimmed. Blank text
    // leaves the dialog as it starts.
    if (!text.trimmed().isEmpty() && !dialog.takePastedCommand(text))
        dialog.linkBox->setPlainText(text.trimmed());
    const int answer = dialog.exec();
    // Its rules, their switch or the download folder may have changed there.
    m_service.categoriesChanged();
    // The media answer hands the dialog's page to openMedia instead of adding links.
    if (answer == AddDownloadDialog::MediaResult) {
        openMedia(dialog.mediaPage());
        return;
    }
    if (answer != QDialog::Accepted)
        return;
    // Every field the dialog offers is copied into one addition for the service.
    DownloadService::DialogAddition addition;
    addition.links = dialog.links();
    addition.torrent = dialog.torrent();
    addition.folder = dialog.folder();
    addition.selectFile = dialog.selectFile();
    addition.chooseMagnetFiles = dialog.chooseMagnetFiles();
    addition.options = dialog.options();
    addition.sortIntoCategories = dialog.sortIntoCategories();
    AddDownloads(addition);
}

void Tfrm_index::openMedia(const QString &page)
{
    // The page is resolved without the engine (a first start with
    // "--media=PAGE" opens this while the engine still starts); the files
    // need it.
    const EngineInUse &engine = m_service.engine();
    MediaDialog dialog(page, engine.offeredFolder(), this);
    dialog.folderBrowse->setVisible(engine.foldersCanBeBrowsed());
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!engine.isLive()) {
        ShowMessage(tr("请先启动服务!!!"), MsgError);
        return;
    }
    QStringList failures;
    // Each pick is added on its own. A failure, whether thrown or returned as text, is collected,
    // and the remaining picks are still tried; all failures are shown together, separated by '\r'.
    for (const MediaDialog::Pick &pick : dialog.picks()) {
        DownloadService::MediaAddition addition;
        addition.info = pick.info;
        addition.option = pick.option;
        addition.subtitles = pick.subtitles;
        addition.folder = dialog.folder();
        try {
            const DownloadService::Outcome outcome = m_service.addMedia(addition);
            if (!outcome.text.isEmpty())
                failures << outcome.text;
        } catch (const std::exception &e) {
            failures << QString::fromUtf8(e.what());
        }
    }
    if (!failures.isEmpty())
        ShowMessage(tr("增加下载失败!") + QLatin1Char('\r') + failures.join(QLatin1Char('\r')));
}

void Tfrm_index::AddDownloads(const QString &links, const QString &torrent, const QString &folder,
                              const QString &selectFile, bool chooseMagnetFiles)
{
    // Options and category sorting keep the defaults of DialogAddition.
    DownloadService::DialogAddition addition;
    addition.links = links;
    addition.torrent = torrent;
    addition.folder = folder;
    addition.selectFile = selectFile;
    addition.chooseMagnetFiles = chooseMagnetFiles;
    AddDownloads(addition);
}

void Tfrm_index::AddDownloads(const DownloadService::DialogAddition &addition)
{
    try {
        // The service's text is shown first, then a question about something already present, when
        // the outcome carries one.
        const DownloadService::Outcome outcome = m_service.addFromDialog(addition);
        if (!outcome.text.isEmpty())
            ShowMessage(outcome.text);
        if (outcome.present)
            askAboutPresent(*outcome.present);
    } catch (const std::exception &e) {
        // The client could not be set up, or the program folder cannot be
        // written: the engine keeps whatever it accepted.
        ShowMessage(tr("增加下载失败!") + QLatin1Char('\r') + QString::fromUtf8(e.what()));
    }
}

void Tfrm_index::askAboutPresent(const DownloadService::PresentQuestion &question)
{
    try {
        const DownloadService::Outcome outcome =
            AskAboutPresent(this, m_service, question, [this](const DownloadService::Present &p) {
                // A gid that is empty or not in the list has no row to show. The path is then
                // opened in the file manager when it is on disk; otherwise nothing happens.
                if (p.gid.isEmpty() || DatalistJson.indexOf(p.gid) < 0) {
                    if (p.onDisk)
                        platform::showInFileManager(p.path);
                    return;
                }
                showNormal();
                raise();
                activateWindow();
                reselect({p.gid}, p.gid);
                // The row is mapped to the proxy. When the proxy hides it, the index is invalid
                // and the view does not scroll.
                const QModelIndex index = downlistProxy->mapFromSource(
                    downlistModel->index(DatalistJson.indexOf(p.gid), 0));
                if (index.isValid())
                    lv_downlist->scrollTo(index);
            });
        if (!outcome.text.isEmpty())
            ShowMessage(outcome.text);
    } catch (const std::exception &e) {
        ShowMessage(tr("增加下载失败!") + QLatin1Char('\r') + QString::fromUtf8(e.what()));
    }
}
