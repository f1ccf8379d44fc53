/*
 * Lets the user choose what to download from a web page that yt-dlp resolves. The constructor
 * builds the controls, hides the format, subtitle and playlist lists, and starts resolve at once;
 * resolved takes each job's answer and shows either one medium's fetchable formats and subtitles
 * or a playlist's entries. On accept, a single medium gives one pick at once, while a playlist
 * queues the checked entries' links and resolves them one by one through resolveNextEntry and
 * resolved before the dialog accepts. m_job holds the one running job: while it is set accept does
 * nothing, and reject drops it.
 */
#include "ui/MediaDialog.h"

#include "service/media/MediaItems.h"
#include "sys/Fun.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Rounds to whole seconds, then writes h:mm:ss from an hour up, else m:ss: 3725.4 gives 1:02:05
// and 65 gives 1:05.
QString durationText(double seconds)
{
    const qint64 s = qint64(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Gives indexes into info.options, in order, not the options themselves; these indexes are what
// the format rows and the picks carry.
std::vector<int> FetchableOptions(const media::MediaInfo &info)
{
    std::vector<int> out;
    for (int i = 0; i < int(info.options.size()); ++i)
        if (media::CanFetch(info, info.options[size_t(i)]))
            out.push_back(i);
    return out;
}

// The video part (height, rounded frame rate, codec name up to its first dot), or with no video
// the audio part, then container and size, joined by middle dots; 1080, 29.97 and avc1.640028 in
// mp4 give "1080p 30fps avc1 · mp4". With no video, option.audio must index info.formats.
QString OptionText(const media::MediaInfo &info, const media::Option &option)
{
    QStringList parts;
    if (option.video >= 0) {
        const media::Format &video = info.formats[size_t(option.video)];
        QString picture = video.height > 0 ? QStringLiteral("%1p").arg(video.height)
                                           : QCoreApplication::translate("MediaDialog", "视频");
        if (video.fps > 0)
            picture += QStringLiteral(" %1fps").arg(qRound(video.fps));
        if (!video.vcodec.isEmpty())
            picture += QLatin1Char(' ') + video.vcodec.section(QLatin1Char('.'), 0, 0);
        parts << picture;
    } else {
        const media::Format &audio = info.formats[size_t(option.audio)];
        QString sound = QCoreApplication::translate("MediaDialog", "仅音频");
        if (audio.tbr > 0)
            sound += QStringLiteral(" %1kbps").arg(qRound(audio.tbr));
        if (!audio.acodec.isEmpty())
            sound += QLatin1Char(' ') + audio.acodec.section(QLatin1Char('.'), 0, 0);
        parts << sound;
    }
    parts << option.container;
    if (option.size > 0)
        parts << (option.sizeApprox ? QStringLiteral("≈") : QString()) + SizeText(2, option.size);
    return parts.join(QStringLiteral(" · "));
}

MediaDialog::MediaDialog(const QString &page, const QString &folder, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("下载网页中的视频"));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);

    status = new QLabel;
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setTextFormat(Qt::PlainText); // it shows what a site and yt-dlp said
    status->setAccessibleName(tr("解析状态"));
    layout->addWidget(status);

    titleLabel = new QLabel;
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAccessibleName(tr("标题"));
    layout->addWidget(titleLabel);
    detailLabel = new QLabel;
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setAccessibleName(tr("时长"));
    layout->addWidget(detailLabel);

    formats = new QTreeWidget;
    formats->setHeaderHidden(true);
    formats->setRootIsDecorated(false);
    formats->setAccessibleName(tr("格式"));
    layout->addWidget(formats, 1);

    subtitleList = new QListWidget;
    subtitleList->setAccessibleName(tr("字幕"));
    subtitleList->setMaximumHeight(90);
    layout->addWidget(subtitleList);

    entries = new QListWidget;
    entries->setAccessibleName(tr("播放列表中的视频"));
    layout->addWidget(entries, 1);
    moreEntries = new QPushButton(tr("显示更多"));
    moreEntries->setAccessibleName(tr("显示更多视频"));
    connect(moreEntries, &QPushButton::clicked, this, &MediaDialog::showMoreEntries);
    layout->addWidget(moreEntries, 0, Qt::AlignLeft);

    auto *folderRow = new QHBoxLayout;
    auto *folderLabel = new QLabel(tr("保存到:"));
    folderRow->addWidget(folderLabel);
    folderField = new QLineEdit(folder);
    folderField->setAccessibleName(tr("下载文件夹"));
    folderLabel->setBuddy(folderField);
    folderRow->addWidget(folderField, 1);
    auto *browse = new QToolButton;
    browse->setText(QStringLiteral("…"));
    browse->setAccessibleName(tr("选择下载文件夹"));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, tr("选择下载文件夹"), folderField->text());
        if (!chosen.isEmpty())
            folderField->setText(chosen);
    });
    folderRow->addWidget(browse);
    folderBrowse = browse;
    layout->addLayout(folderRow);

    versionLabel = new QLabel;
    versionLabel->setAccessibleName(tr("解析程序版本"));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(versionLabel);

    // The row's second item is taken as the accept button, and okButton is relied on everywhere
    // below, so the row keeps that order.
    QHBoxLayout *buttons = AcceptCancelRow(this, tr("下载"));
    layout->addLayout(buttons);
    okButton = qobject_cast<QPushButton *>(buttons->itemAt(1)->widget());
    okButton->setAccessibleName(tr("下载所选"));

    // Until an answer says which apply, only the status, title, details, folder and version are
    // shown.
    for (QWidget *w : {static_cast<QWidget *>(formats), static_cast<QWidget *>(subtitleList),
                       static_cast<QWidget *>(entries), static_cast<QWidget *>(moreEntries)})
        w->hide();
    // Resolving starts from the constructor, so a missing yt-dlp or a bad link is reported before
    // the dialog is first seen.
    resolve(page);
}

MediaDialog::~MediaDialog() = default;

// Trimmed, so a folder of spaces counts as empty and accept refuses it.
QString MediaDialog::folder() const
{
    return folderField->text().trimmed();
}

// Disabling okButton makes accept return at once, so a failed page cannot be accepted.
void MediaDialog::fail(const QString &why)
{
    status->setText(why);
    status->show();
    okButton->setEnabled(false);
}

// The checks run in order, the tool first, then the link; each failure leaves okButton disabled.
// m_executable is kept for the version label and for each playlist entry's job.
void MediaDialog::resolve(const QString &page)
{
    okButton->setEnabled(false);
    m_executable = media::ResolverExecutable();
    if (m_executable.isEmpty()) {
        fail(media::MissingToolText(QStringLiteral("yt-dlp")));
        return;
    }
    if (!media::IsPageLink(page)) {
        fail(tr("只能解析 http 或 https 网页链接"));
        return;
    }
    // Only the first 300 characters of the link are shown, so a very long one cannot fill the
    // status.
    status->setText(tr("正在解析 %1 …").arg(page.left(300)));
    m_job = std::make_unique<media::ResolveJob>(m_executable, page);
    connect(m_job.get(), &media::ResolveJob::finished, this, &MediaDialog::resolved);
    m_job->start();
}

void MediaDialog::resolved(const media::Resolution &resolution)
{
    // A slot on the window's thread: it shows every failure in the dialog.
    // The job that answered goes once its signal has returned.
    if (m_job)
        m_job.release()->deleteLater();
    // The version is shown whenever an answer carries one, for playlist entries and failures too.
    if (!resolution.version.isEmpty())
        versionLabel->setText(tr("yt-dlp %1（%2）").arg(resolution.version, m_executable));
    // accept sets m_entryTotal and leaves it set until resolveNextEntry finds the queue empty, so
    // the last entry's answer, which arrives with the queue already empty, still lands here.
    if (!m_entryQueue.isEmpty() || m_entryTotal > 0) {
        // One entry of a playlist resolved.
        if (resolution.ok()) {
            // Each entry takes its first fetchable option and no subtitles; an entry with none, or
            // one that failed, adds a line to the failures, and the next entry goes on either way.
            const std::vector<int> fetchable = FetchableOptions(resolution.info);
            if (!fetchable.empty())
                m_picks.push_back({resolution.info, fetchable.front(), {}});
            else
                m_entryFailures << resolution.info.title + QStringLiteral(": ") + tr("没有可以下载的格式");
        } else {
            m_entryFailures << resolution.error;
        }
        resolveNextEntry();
        return;
    }
    // A Failed status gets the parse-failed prefix; any other status shows its error as given.
    if (!resolution.ok()) {
        fail(resolution.status == media::Resolution::Status::Failed
                 ? tr("解析失败：%1").arg(resolution.error)
                 : resolution.error);
        return;
    }
    // Kept for accept and showMoreEntries, which both read m_info.
    m_info = resolution.info;
    titleLabel->setText(m_info.title);
    if (m_info.playlist)
        showPlaylist(m_info);
    else
        showMedia(m_info);
}

void MediaDialog::showMedia(const media::MediaInfo &info)
{
    detailLabel->setText(info.duration > 0 ? tr("时长 %1").arg(durationText(info.duration)) : QString());
    const std::vector<int> fetchable = FetchableOptions(info);
    // When options exist but none can be fetched, the reason shown is the one ItemsFor gives for
    // the first option.
    if (fetchable.empty()) {
        fail(info.options.empty() ? tr("这个网页中没有可以下载的视频或音频")
                                  : media::ItemsFor(info, 0, {}).error);
        return;
    }
    status->hide();
    formats->show();
    // Each row keeps its index into info.options under Qt::UserRole, which accept reads back as
    // the pick's option.
    for (const int index : fetchable) {
        auto *row = new QTreeWidgetItem(formats, {OptionText(info, info.options[size_t(index)])});
        row->setData(0, Qt::UserRole, index);
    }
    // The first row is made current so accept always finds an item; focus goes there for the
    // keyboard.
    formats->setCurrentItem(formats->topLevelItem(0));
    formats->setFocus();
    subtitleList->setVisible(!info.subtitles.empty());
    for (const media::Subtitle &subtitle : info.subtitles) {
        auto *row = new QListWidgetItem(tr("字幕：%1（%2）").arg(subtitle.language, subtitle.ext), subtitleList);
        // The language is kept under Qt::UserRole, and accept collects it from every checked row.
        row->setData(Qt::UserRole, subtitle.language);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    okButton->setEnabled(true);
}

void MediaDialog::showPlaylist(const media::MediaInfo &info)
{
    if (info.entries.empty()) {
        fail(tr("这个播放列表是空的"));
        return;
    }
    // The count adds entriesLeftOut to the listed entries, so it can exceed the rows that can ever
    // be shown.
    status->setText(tr("播放列表，共 %n 个视频；每个视频下载最好的格式。", nullptr,
                       int(info.entries.size()) + info.entriesLeftOut));
    entries->show();
    showMoreEntries();
    okButton->setEnabled(true);
}

void MediaDialog::showMoreEntries()
{
    // Adds up to EntriesShown more rows after those already listed, all checked; row i always
    // matches m_info.entries[i], which accept relies on when it reads the check marks.
    const int from = entries->count();
    const int to = std::min<int>(from + EntriesShown, int(m_info.entries.size()));
    for (int i = from; i < to; ++i) {
        const media::Entry &entry = m_info.entries[size_t(i)];
        QString text = entry.title.isEmpty() ? entry.url : entry.title;
        if (entry.duration > 0)
            text += QStringLiteral(" (") + durationText(entry.duration) + QLatin1Char(')');
        auto *row = new QListWidgetItem(text, entries);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
    }
    moreEntries->setVisible(to < int(m_info.entries.size()));
}

void MediaDialog::accept()
{
    // Returns while okButton is disabled or a job is running, so Enter cannot start a second run.
    if (!okButton->isEnabled() || m_job)
        return;
    if (folder().isEmpty()) {
        status->setText(tr("请选择下载文件夹"));
        status->show();
        return;
    }
    // Cleared so that accepting again after a playlist run that added nothing starts from no
    // picks.
    m_picks.clear();
    if (!m_info.playlist) {
        const QTreeWidgetItem *current = formats->currentItem();
        if (!current)
            return;
        Pick pick{m_info, current->data(0, Qt::UserRole).toInt(), {}};
        for (int i = 0; i < subtitleList->count(); ++i)
            if (subtitleList->item(i)->checkState() == Qt::Checked)
                pick.subtitles << subtitleList->item(i)->data(Qt::UserRole).toString();
        m_picks.push_back(pick);
        QDialog::accept();
        return;
    }
    m_entryQueue.clear();
    // Only listed rows are read, so entries never shown by showMoreEntries are not queued.
    for (int i = 0; i < entries->count(); ++i)
        if (entries->item(i)->checkState() == Qt::Checked)
            m_entryQueue << m_info.entries[size_t(i)].url;
    if (m_entryQueue.isEmpty()) {
        status->setText(tr("请至少选择一个视频"));
        return;
    }
    // okButton stays disabled while the entries resolve; resolveNextEntry enables it again only if
    // nothing could be added.
    m_entryTotal = int(m_entryQueue.size());
    m_entryFailures.clear();
    okButton->setEnabled(false);
    resolveNextEntry();
}

void MediaDialog::resolveNextEntry()
{
    // An empty queue ends the run: the total goes back to 0 so a later answer is not taken for an
    // entry, at most 20 failures are reported, and the dialog accepts only if at least one pick
    // was made.
    if (m_entryQueue.isEmpty()) {
        m_entryTotal = 0;
        if (!m_entryFailures.isEmpty())
            ShowMessage(tr("以下视频没有添加:\r") + m_entryFailures.mid(0, 20).join(QLatin1Char('\r')));
        if (m_picks.empty()) {
            okButton->setEnabled(true);
            return;
        }
        QDialog::accept();
        return;
    }
    // The position is counted before the link is taken: with 5 queued of 5 it reads 1 of 5, and
    // after takeFirst leaves 4 the next reads 2 of 5.
    status->setText(tr("正在解析第 %1 个，共 %2 个…").arg(m_entryTotal - m_entryQueue.size() + 1).arg(m_entryTotal));
    const QString page = m_entryQueue.takeFirst();
    m_job = std::make_unique<media::ResolveJob>(m_executable, page);
    connect(m_job.get(), &media::ResolveJob::finished, this, &MediaDialog::resolved);
    m_job->start();
}

void MediaDialog::reject()
{
    // Stops a run under way: the job's end waits for its child to go.
    m_job.reset();
    QDialog::reject();
}
