/*
 * Shows one download in a tabbed window that asks the download service for its details every
 * second. refresh calls DownloadService::details, asking for peer and server data only while the
 * connections tab is current. showStatus then spreads the status over the overview labels, the
 * file tree, the connections and trackers tables and the piece bar, and the raw status is kept for
 * copying. Tables are updated in place cell by cell. PieceBar shades columns by the share of
 * pieces they hold, and ChooseFilesDialog accepts only when its file tree allows it.
 */
#include "ui/DownloadDetailsWindow.h"

#include "engine/Exec.h"
#include "platform/Shell.h"
#include "service/rows/DownloadRows.h"
#include "service/DownloadService.h"
#include "service/speed/SpeedControl.h"
#include "service/torrents/TrackerList.h"
#include "sys/Fun.h"
#include "ui/DownloadListModel.h"
#include "ui/FileSelectionTree.h"
#include "ui/Messages.h"
#include "ui/graph/SpeedGraph.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>

namespace {

// The captions are also the keys of the overview's labels; they are shown translated.
const char *const OverviewCaptions[] = {QT_TRANSLATE_NOOP("DownloadDetailsWindow", "名称"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "状态"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "大小"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "已完成"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "下载速度"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "上传速度"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "剩余时间"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "限速"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "文件夹"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "链接"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "信息哈希"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "连接"),
                                        QT_TRANSLATE_NOOP("DownloadDetailsWindow", "错误")};

// A seeding torrent's state: how far toward its goal, when the list has told.
QString seedingState(const QString &progress)
{
    return progress.isEmpty() ? QCoreApplication::translate("DownloadDetailsWindow", "做种中")
                              : progress;
}

// A speed as it is now (SpeedText is for limits, where 0 means none).
QString rateText(qint64 bytesPerSecond)
{
    // Zero or a negative speed is written directly as 0 B/s and never goes through SizeText.
    return bytesPerSecond > 0 ? SizeText(2, bytesPerSecond) + QStringLiteral("/s")
                              : QStringLiteral("0 B/s");
}

qint64 number(const JsonNode &node, const QString &name)
{
    // Text that is not a number reads as 0, because toLongLong returns 0 when it fails; later code
    // treats 0 as an unknown size or as no error.
    return node.valueText(name).toLongLong();
}

QTableWidget *table(const QStringList &headers, const QString &objectName)
{
    // Builds a read-only table with whole-row selection; the first column stretches and every
    // other column defaults to 96 pixels.
    auto *t = new QTableWidget(0, int(headers.size()));
    t->setObjectName(objectName);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(false);
    t->horizontalHeader()->setDefaultSectionSize(96);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return t;
}

// Creates items only where none exist and sets text only where it differs. Existing items are
// kept, so a refresh each second neither drops the user's selection nor rewrites unchanged cells.
void setRow(QTableWidget *t, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        QTableWidgetItem *item = t->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            t->setItem(row, c, item);
        }
        if (item->text() != cells[c])
            item->setText(cells[c]);
    }
}

// The share of a peer's pieces, from its bitfield.
QString shareOf(const QString &bitfield, qint64 pieceCount)
{
    // Without a known piece count there is nothing to measure against, so the share is left blank.
    if (pieceCount <= 0)
        return QString();
    const std::vector<bool> pieces = PiecesOfBitfield(bitfield, int(pieceCount));
    const auto have = std::count(pieces.begin(), pieces.end(), true);
    // Counts the pieces the peer has against the total; for example, 150 of 200 pieces gives
    // 75.0%.
    return QStringLiteral("%1%").arg(double(have) * 100.0 / double(pieceCount), 0, 'f', 1);
}

QString torrentName(const JsonNode &status)
{
    // The torrent's own name comes first. Otherwise the name is the file name of the first file,
    // or empty when there are no files.
    const JsonNode *name = status.findPath(QStringLiteral("bittorrent/info/name"));
    if (name && !name->text().isEmpty())
        return name->text();
    const std::vector<DownloadFile> files = FilesOfStatus(status);
    return files.empty() ? QString() : QFileInfo(files.front().path).fileName();
}

} // namespace

PieceBar::PieceBar(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PieceBar::setPieces(std::vector<bool> pieces)
{
    // Skips the repaint when every piece is as it was at the last refresh.
    if (pieces == m_pieces)
        return;
    m_pieces = std::move(pieces);
    update();
}

void PieceBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Shrunk by one pixel so that the outline drawn at the end falls inside the widget.
    const QRect area = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(area, palette().color(QPalette::Midlight));
    const int count = int(m_pieces.size());
    if (count > 0) {
        // Many pieces share a column: it is as dark as the share it has.
        const int width = area.width();
        for (int x = 0; x < width; ++x) {
            // Column x covers pieces x*count/width up to (x+1)*count/width, and always at least
            // one piece. With 1000 pieces over 250 columns, column 3 covers pieces 12 to 15. With
            // fewer pieces than columns, neighbouring columns repeat the same piece.
            const int first = int(qint64(x) * count / width);
            const int last = std::max(first + 1, int(qint64(x + 1) * count / width));
            int have = 0;
            for (int p = first; p < last && p < count; ++p)
                have += m_pieces[size_t(p)];
            // Columns holding no pieces keep the background colour.
            if (have == 0)
                continue;
            // Opacity grows with the share: 2 of 4 pieces gives 0.35 + 0.65 × 0.5 = 0.675, and a
            // full column is opaque.
            const double share = double(have) / double(last - first);
            QColor colour = palette().color(QPalette::Link);
            colour.setAlphaF(0.35 + 0.65 * share);
            painter.fillRect(QRect(area.left() + x, area.top(), 1, area.height()), colour);
        }
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area);
}

DownloadDetailsWindow::DownloadDetailsWindow(DownloadService &service, const QString &gid,
                                             QWidget *parent)
    : QWidget(parent, Qt::Window), m_service(service), m_gid(gid)
{
    // Deleted on close, which also ends the timer this window owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("downloadDetails"));
    setWindowTitle(tr("下载信息"));
    resize(620, 440);
    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("detailTabs"));
    tabs->setAccessibleName(tr("下载信息"));
    // The window's skin shapes its tabs for the side of the main window;
    // these sit on top.
    tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { min-height: 0px; margin-bottom: 0px; margin-right: 2px; padding: 5px 14px;"
        " border: 1px solid palette(mid); border-bottom: none; border-radius: 0px;"
        " border-top-left-radius: 4px; border-top-right-radius: 4px; }"
        "QTabBar::tab:selected { border-top: 3px solid palette(link); }"
        "QTabWidget::pane { top: -1px; left: 0px; }"));
    layout->addWidget(tabs, 1);

    auto *overviewPage = new QWidget;
    auto *form = new QFormLayout(overviewPage);
    form->setLabelAlignment(Qt::AlignRight);
    // Each caption's untranslated source text keys m_overview, so showOverview and overview() find
    // labels by that text while the form shows tr(caption).
    for (const char *caption : OverviewCaptions) {
        auto *value = new QLabel;
        // Names, links, folders and the engine's words are text, never markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(tr("%1：").arg(tr(caption)), value);
        m_overview.insert(QString::fromUtf8(caption), value);
    }
    // The speeds of the last minutes, moving only while the window is open.
    speedGraph = new SpeedGraph;
    speedGraph->setObjectName(QStringLiteral("detailsSpeedGraph"));
    speedGraph->setMinimumHeight(70);
    form->addRow(tr("最近速度："), speedGraph);
    tabs->addTab(overviewPage, tr("概况"));

    auto *filesPage = new QWidget;
    auto *filesLayout = new QVBoxLayout(filesPage);
    files = new FileSelectionTree;
    filesLayout->addWidget(files, 1);
    auto *filesRow = new QHBoxLayout;
    filesNote = new QLabel;
    filesRow->addWidget(filesNote, 1);
    applyFiles = new QPushButton(tr("应用选择"));
    applyFiles->setObjectName(QStringLiteral("applyFiles"));
    applyFiles->setEnabled(false);
    filesRow->addWidget(applyFiles);
    filesLayout->addLayout(filesRow);
    connect(files, &FileSelectionTree::selectionChanged, this,
            [this] { applyFiles->setEnabled(m_choosable && files->changed()); });
    connect(applyFiles, &QPushButton::clicked, this, [this] { applySelection(); });
    tabs->addTab(filesPage, tr("文件"));

    connections = table({tr("地址"), tr("下载速度"), tr("上传速度"), tr("做种"), tr("进度")},
                        QStringLiteral("connections"));
    tabs->addTab(connections, tr("连接"));
    trackers = table({tr("地址"), tr("层级")}, QStringLiteral("trackers"));
    tabs->addTab(trackers, QStringLiteral("Tracker"));

    auto *piecesPage = new QWidget;
    auto *piecesLayout = new QVBoxLayout(piecesPage);
    pieceBar = new PieceBar;
    pieceBar->setObjectName(QStringLiteral("pieceBar"));
    piecesLayout->addWidget(pieceBar);
    piecesSummary = new QLabel;
    piecesLayout->addWidget(piecesSummary);
    piecesLayout->addStretch(1);
    tabs->addTab(piecesPage, tr("分块"));
    // The connections are asked for only while they are looked at.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { refresh(); });

    auto *bottom = new QHBoxLayout;
    note = new QLabel;
    note->setTextFormat(Qt::PlainText);
    bottom->addWidget(note, 1);
    copyRaw = new QPushButton(tr("复制原始信息"));
    copyRaw->setObjectName(QStringLiteral("copyRaw"));
    connect(copyRaw, &QPushButton::clicked, this, [this] {
        // Copies the status from the last successful refresh, formatted.
        platform::copyToClipboard(m_raw.toJson(JsonNode::Layout::Formatted));
        note->setText(tr("已复制原始信息"));
    });
    bottom->addWidget(copyRaw);
    auto *close = new QPushButton(tr("关闭"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start();
    // Fills the window at once instead of one interval later.
    refresh();
}

QString DownloadDetailsWindow::overview(const QString &caption) const
{
    const QLabel *label = m_overview.value(caption);
    return label ? label->text() : QString();
}

void DownloadDetailsWindow::refresh()
{
    // Guards against re-entry while details() is still running; a nested call simply returns.
    if (m_refreshing)
        return;
    m_refreshing = true;
    try {
        const bool wantConnections = tabs->currentWidget() == connections;
        DownloadService::Details details = m_service.details(m_gid, wantConnections);
        // Cleared as soon as details() returns, before any early return, so the next tick is not
        // blocked; the catch clears it too.
        m_refreshing = false;
        // A download the engine no longer knows stops the timer and closes the window; m_gone
        // answers isGone().
        if (details.gone) {
            m_gone = true;
            m_timer->stop();
            close();
            return;
        }
        if (!details.reached) {
            note->setText(tr("无法连接下载服务，稍后再试"));
            return;
        }
        // Only the unreachable note is cleared once the service answers again, so other notes such
        // as 已复制原始信息 stay.
        if (note->text() == tr("无法连接下载服务，稍后再试"))
            note->clear();
        showStatus(details);
        // The status moves into m_raw only after showStatus has used it, and it is kept for the
        // copy button.
        m_raw.swapValue(details.status);
    } catch (const std::exception &e) {
        m_refreshing = false;
        note->setText(QString::fromUtf8(e.what()));
    }
}

void DownloadDetailsWindow::showStatus(const DownloadService::Details &details)
{
    const JsonNode &status = details.status;
    const QString name = torrentName(status);
    setWindowTitle(tr("下载信息 - %1").arg(name.isEmpty() ? m_gid : name));
    showOverview(status, details.limits);
    showFiles(status);
    // Peers and servers are fetched only for the connections tab, so on other tabs the table is
    // left as it was.
    if (tabs->currentWidget() == connections)
        showConnections(status, details.peers, details.servers);
    showTrackers(status);
    showPieces(status);
}

void DownloadDetailsWindow::showOverview(const JsonNode &status,
                                         const std::optional<SpeedLimits> &limits)
{
    const qint64 total = number(status, QStringLiteral("totalLength"));
    const qint64 done = number(status, QStringLiteral("completedLength"));
    const qint64 down = number(status, QStringLiteral("downloadSpeed"));
    const qint64 up = number(status, QStringLiteral("uploadSpeed"));
    const QString state = status.valueText(QStringLiteral("status"));
    const bool running = state == QLatin1String("active");
    // Downloads that are not active feed zeros to the graph.
    speedGraph->addSpeeds(running ? down : 0, running ? up : 0);
    QStringList links;
    // Collects up to five distinct URIs of the first file, in order; a repeated URI counts once.
    if (const JsonNode *list = status.find(QStringLiteral("files")); list && list->count() > 0)
        if (const JsonNode *uris = list->at(0).find(QStringLiteral("uris")))
            for (int i = 0; i < uris->count() && links.size() < 5; ++i)
                if (const QString uri = uris->at(i).valueText(QStringLiteral("uri"));
                    !links.contains(uri))
                    links << uri;
    QString connectionsText = status.valueText(QStringLiteral("connections"), QStringLiteral("0"));
    // The seeder count is added only for a torrent that reports one.
    if (status.find(QStringLiteral("numSeeders")) && status.find(QStringLiteral("bittorrent")))
        connectionsText +=
            tr("（其中做种 %1）").arg(status.valueText(QStringLiteral("numSeeders")));
    QString error;
    // A non-zero errorCode uses the service's own reason for this gid first and falls back to the
    // text for the engine's code.
    if (const qint64 code = number(status, QStringLiteral("errorCode")); code != 0) {
        error = m_service.failureReason(m_gid);
        if (error.isEmpty())
            error = EngineErrorText(int(code));
    }
    // Each key must be one of OverviewCaptions, because the loop below uses its label without a
    // null check. The state is chosen in order: paused while waiting for a file choice, short of
    // disk space, an error waiting for retry, an active seeder with its progress, or else the
    // list's word. For 已完成, 50 bytes done of 200 gives 25.0%; with an unknown total only the size
    // done is shown.
    const QList<QPair<const char *, QString>> values{
        {"名称", torrentName(status)},
        {"状态", m_service.waitsForChoice(m_gid) && state == QLatin1String("paused")
                     ? tr("等待选择文件")
                 : m_service.waitsForSpace(m_gid) ? tr("磁盘空间不足")
                 : state == QLatin1String("error") && m_service.recovery().waitsForRetry(m_gid)
                     ? tr("等待重试")
                 : state == QLatin1String("active") &&
                         status.valueText(QStringLiteral("seeder")) == QLatin1String("true")
                     ? seedingState(m_service.seedingText(m_gid))
                     : DownloadListModel::stateWord(state)},
        {"大小", SizeText(2, total)},
        {"已完成", total > 0 ? QStringLiteral("%1（%2%）")
                                   .arg(SizeText(2, done))
                                   .arg(double(done) * 100.0 / double(total), 0, 'f', 1)
                             : SizeText(2, done)},
        // Only a running download has a speed and a time left, as in the list.
        {"下载速度", running ? rateText(down) : QStringLiteral("—")},
        {"上传速度", running ? rateText(up) : QStringLiteral("—")},
        {"剩余时间", running && down > 0 && total > 0 ? TimeLeftText(total, done, down)
                                                    : QStringLiteral("—")},
        {"限速",
         limits ? tr("下载 %1，上传 %2").arg(SpeedText(limits->download), SpeedText(limits->upload))
                : QString()},
        {"文件夹", status.valueText(QStringLiteral("dir"))},
        {"链接", links.join(QLatin1Char('\n'))},
        {"信息哈希", status.valueText(QStringLiteral("infoHash"))},
        {"连接", connectionsText},
        {"错误", error},
    };
    // Setting only changed text keeps any text the user has selected in a label across refreshes.
    for (const auto &[caption, value] : values) {
        QLabel *label = m_overview.value(QString::fromUtf8(caption));
        if (label->text() != value)
            label->setText(value);
    }
    // The error line's tooltip carries the engine's own errorMessage.
    if (QLabel *label = m_overview.value(QStringLiteral("错误")))
        label->setToolTip(PlainTextTip(status.valueText(QStringLiteral("errorMessage"))));
}

void DownloadDetailsWindow::showFiles(const JsonNode &status)
{
    const std::vector<DownloadFile> list = FilesOfStatus(status);
    const JsonNode *info = status.findPath(QStringLiteral("bittorrent/info"));
    // Files can be chosen only for a torrent whose info is present and that lists files.
    m_choosable = info != nullptr && !list.empty();
    // Built once; then only the progress moves, and the boxes stay as the
    // user is setting them.
    if (!m_filesShown) {
        files->setFiles(list, true);
        m_filesShown = true;
        // Free space is read only when the engine's files are on this machine, from the download
        // folder; an invalid storage gives no figure.
        if (m_service.engine().filesAreLocal()) {
            const QStorageInfo storage(status.valueText(QStringLiteral("dir")));
            files->setFreeSpace(storage.isValid() ? std::optional<qint64>(storage.bytesAvailable())
                                                  : std::nullopt);
        }
    } else {
        files->updateProgress(list);
    }
    // Other downloads get an explanation and no apply button.
    filesNote->setText(m_choosable ? QString() : tr("只有种子下载可以选择文件"));
    applyFiles->setVisible(m_choosable);
    applyFiles->setEnabled(m_choosable && files->changed());
}

void DownloadDetailsWindow::applySelection()
{
    const DownloadService::Outcome outcome = m_service.chooseFiles(m_gid, files->files());
    if (!outcome.ok) {
        ShowMessage(outcome.text, MsgError);
        return;
    }
    note->setText(tr("已应用文件选择"));
    // Clearing m_filesShown makes the refresh rebuild the tree from the engine's new selection
    // instead of only moving progress.
    m_filesShown = false;
    refresh();
}

void DownloadDetailsWindow::showConnections(const JsonNode &status, const JsonNode &peers,
                                            const JsonNode &servers)
{
    QList<QStringList> rows;
    // A torrent lists its peers in five columns. Other downloads list each file's servers, with
    // the last two headers blank, so the column count stays five.
    if (status.find(QStringLiteral("bittorrent"))) {
        connections->setHorizontalHeaderLabels(
            {tr("地址"), tr("下载速度"), tr("上传速度"), tr("做种"), tr("进度")});
        const qint64 pieces = number(status, QStringLiteral("numPieces"));
        for (int i = 0; i < peers.count(); ++i) {
            const JsonNode &peer = peers.at(i);
            QString address = peer.valueText(QStringLiteral("ip"));
            // IPv6 addresses are bracketed so the port stays readable, as in [::1]:6881.
            if (address.contains(QLatin1Char(':')))
                address = QLatin1Char('[') + address + QLatin1Char(']');
            rows << QStringList{address + QLatin1Char(':') + peer.valueText(QStringLiteral("port")),
                                rateText(number(peer, QStringLiteral("downloadSpeed"))),
                                rateText(number(peer, QStringLiteral("uploadSpeed"))),
                                peer.valueText(QStringLiteral("seeder")) == QLatin1String("true")
                                    ? tr("是")
                                    : tr("否"),
                                shareOf(peer.valueText(QStringLiteral("bitfield")), pieces)};
        }
    } else {
        connections->setHorizontalHeaderLabels(
            {tr("地址"), tr("下载速度"), tr("文件"), QString(), QString()});
        for (int i = 0; i < servers.count(); ++i) {
            const JsonNode &file = servers.at(i);
            const JsonNode *list = file.find(QStringLiteral("servers"));
            // A file entry without a servers list adds no rows.
            for (int s = 0; list && s < list->count(); ++s) {
                const JsonNode &server = list->at(s);
                rows << QStringList{server.valueText(QStringLiteral("currentUri")),
                                    rateText(number(server, QStringLiteral("downloadSpeed"))),
                                    file.valueText(QStringLiteral("index")), QString(), QString()};
            }
        }
    }
    // Setting the row count first drops extra rows and adds empty ones, which setRow then fills.
    connections->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        setRow(connections, r, rows[r]);
}

QStringList DownloadDetailsWindow::subscribedTrackers()
{
    // Read again only when the file changed.
    const QString path = TrackersPath(m_service.controller().QSett.BaseDir());
    // The trackers file's last-modified time decides whether to read it again. A missing file
    // gives a null time, equal to the starting m_trackersReadAt, so nothing is loaded and the list
    // stays empty.
    const QDateTime changed = QFileInfo(path).lastModified();
    if (changed != m_trackersReadAt) {
        m_trackersReadAt = changed;
        m_subscribed = LoadTrackers(path).trackers;
    }
    return m_subscribed;
}

void DownloadDetailsWindow::showTrackers(const JsonNode &status)
{
    QList<QStringList> rows;
    const JsonNode *tiers = status.findPath(QStringLiteral("bittorrent/announceList"));
    // Downloads that are not torrents have no trackers, so the table is emptied.
    if (!status.find(QStringLiteral("bittorrent"))) {
        trackers->setRowCount(0);
        return;
    }
    // The subscribed ones every torrent is given, marked as such.
    const QStringList subscribed = subscribedTrackers();
    QStringList listed;
    if (tiers)
        for (int t = 0; t < tiers->count(); ++t)
            for (int u = 0; u < tiers->at(t).count(); ++u) {
                const QString url = tiers->at(t).at(u).text();
                listed << url;
                // Tiers are numbered from 1, and a URL that is also subscribed is marked, as in
                // 2（订阅） for the second tier.
                rows << QStringList{url, subscribed.contains(url) ? tr("%1（订阅）").arg(t + 1)
                                                                  : QString::number(t + 1)};
            }
    // Subscribed trackers missing from the announce list are appended with 订阅 in place of a tier.
    for (const QString &url : subscribed)
        if (!listed.contains(url))
            rows << QStringList{url, tr("订阅")};
    trackers->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        setRow(trackers, r, rows[r]);
}

void DownloadDetailsWindow::showPieces(const JsonNode &status)
{
    // The piece count is capped at 1 << 24, which is 16777216, before it narrows to int. This
    // bounds the bitfield decode and the bar.
    const qint64 count = std::min<qint64>(number(status, QStringLiteral("numPieces")), 1 << 24);
    const std::vector<bool> pieces =
        PiecesOfBitfield(status.valueText(QStringLiteral("bitfield")), int(count));
    const auto have = std::count(pieces.begin(), pieces.end(), true);
    pieceBar->setPieces(pieces);
    // A zero count means the size is not yet known, so no piece figures are shown.
    piecesSummary->setText(
        count > 0 ? tr("共 %1 块，每块 %2，已有 %3 块")
                        .arg(count)
                        .arg(SizeText(2, number(status, QStringLiteral("pieceLength"))))
                        .arg(have)
                  : tr("大小未知，还没有分块"));
}

ChooseFilesDialog::ChooseFilesDialog(const QString &name, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("选择文件 - %1").arg(name));
    setObjectName(QStringLiteral("chooseFiles"));
    resize(600, 420);
    auto *layout = new QVBoxLayout(this);
    tree = new FileSelectionTree;
    layout->addWidget(tree, 1);
    layout->addLayout(AcceptCancelRow(this, tr("确定")));
}

void ChooseFilesDialog::accept()
{
    // requireSelection decides whether the dialog may close; when it refuses, the dialog stays
    // open.
    if (tree->requireSelection())
        QDialog::accept();
}
