#include "ui/window/aindex.h"
#include "ui/PlainHeaderView.h"

#include "store/BrowserHosts.h"
#include "store/SendTo.h"
#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "service/wayin/Forwarding.h"
#include "sys/AppState.h"
#include "sys/BrowserItem.h"
#include "sys/Fun.h"
#include "sys/Items.h"
#include "ui/ClipboardWatch.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "ui/FavouritesTab.h"
#include "ui/Icons.h"
#include "ui/KeyboardMenus.h"
#include "ui/LinkPanel.h"
#include "ui/Messages.h"
#include "ui/OptionsTab.h"
#include "ui/ProcessTab.h"
#include "ui/RefreshJob.h"
#include "ui/SideTabBar.h"
#include "ui/Translations.h"
#include "ui/delegates/ProgressDelegate.h"
#include "ui/graph/SpeedGraph.h"
#include "ui/tray/TrayIcon.h"
#include "ui/window/ClosingChoice.h"
#include "ui/window/WindowPlacement.h"

#include <QButtonGroup>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace {

// The designed size of a page; controls keep their distance to the edges
// they are anchored to when the page is larger.
constexpr QSize DesignedPage(658, 396);
// How long closing waits for a refresh run in progress.
constexpr int RefreshStopLimitMs = 5000;

enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

// The top line of the list: the filters, the search and the buttons beside
// it. Where the counts leave too little room, the search shrinks to its least
// and then one button that is reachable elsewhere (a menu, a key) gives way.
class FindRow : public QWidget
{
public:
    FindRow(QWidget *search, int leastSearch) : m_search(search), m_leastSearch(leastSearch) {}
    void setGivesWay(QWidget *widget) { m_givesWay = widget; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            fit();
        return QWidget::event(event);
    }

private:
    void fit()
    {
        QLayout *row = layout();
        if (!row || !m_givesWay)
            return;
        int needed = m_givesWay->sizeHint().width();
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem *item = row->itemAt(i);
            QWidget *w = item->widget();
            if (!w) {
                needed += item->sizeHint().width();
                continue;
            }
            if (w == m_givesWay || w->isHidden())
                continue;
            needed += (w == m_search ? m_leastSearch
                                     : std::max(w->sizeHint().width(), w->minimumWidth())) +
                      row->spacing();
        }
        const bool room = width() >= needed;
        if (m_givesWay->isHidden() == room) {
            m_givesWay->setVisible(room);
            // The layout already ran for this request: laid out again now.
            row->invalidate();
            row->activate();
        }
    }

    QWidget *m_search;
    int m_leastSearch;
    QWidget *m_givesWay = nullptr;
};

class AnchoredPage : public QWidget
{
public:
    using QWidget::QWidget;
    void place(QWidget *w, QRect designed, int anchors)
    {
        w->setParent(this);
        m_items.push_back({w, designed, anchors});
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int dw = width() - DesignedPage.width();
        const int dh = height() - DesignedPage.height();
        for (const Item &item : m_items) {
            QRect r = item.designed;
            if ((item.anchors & Right) && (item.anchors & Left))
                r.setWidth(r.width() + dw);
            else if (item.anchors & Right)
                r.translate(dw, 0);
            if ((item.anchors & Bottom) && (item.anchors & Top))
                r.setHeight(r.height() + dh);
            else if (item.anchors & Bottom)
                r.translate(0, dh);
            item.widget->setGeometry(r);
        }
    }

private:
    struct Item
    {
        QWidget *widget;
        QRect designed;
        int anchors;
    };
    std::vector<Item> m_items;
};

QFont tahoma(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

QString clockText()
{
    // In the window's language whatever the user's locale: "12-13 周日 05:29:55".
    return WindowLocale().toString(QDateTime::currentDateTime(),
                                   QStringLiteral("MM-dd ddd HH:mm:ss"));
}

} // namespace

Tfrm_index::Tfrm_index(DownloadService &service, const QStringList &arguments, QWidget *parent)
    : QWidget(parent), m_service(service)
{
    ClearApplicationEnd();
    buildControls();
    FormCreate(arguments);
}

Tfrm_index::~Tfrm_index()
{
    FormDestroy();
}

void Tfrm_index::buildControls()
{
    setWindowTitle(QStringLiteral("Velmo2"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app/velmo2.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(tahoma(11));

    cxpg_index = new SideTabWidget(100, this);
    cxpg_index->setObjectName(QStringLiteral("cxpg_index"));
    cxpg_index->setAccessibleName(tr("页面"));
    cxpg_index->setDocumentMode(true);

    auto *downPage = new AnchoredPage;
    cst_downlist = downPage;
    cst_downlist->setObjectName(QStringLiteral("cst_downlist"));

    lv_downlist = new QTableView;
    lv_downlist->setObjectName(QStringLiteral("lv_downlist"));
    lv_downlist->setAccessibleName(tr("下载列表"));
    downlistModel = new DownloadListModel(DatalistJson, this);
    downlistModel->setBaseFont(tahoma(11));
    downlistProxy = new DownloadListProxy(*downlistModel, this);
    lv_downlist->setHorizontalHeader(new PlainHeaderView(lv_downlist));
    lv_downlist->setModel(downlistProxy);
    lv_downlist->setFont(tahoma(11));
    lv_downlist->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_downlist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv_downlist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv_downlist->setShowGrid(true);
    lv_downlist->setMouseTracking(true);
    lv_downlist->setWordWrap(false);
    lv_downlist->setIconSize(QSize(16, 16));
    lv_downlist->verticalHeader()->hide();
    lv_downlist->verticalHeader()->setDefaultSectionSize(20);
    lv_downlist->horizontalHeader()->setHighlightSections(false);
    lv_downlist->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The sizes and the speed are wide enough for "1023.99 MiB" and
    // "999.99 KiB/s", the state for its longest word, "等待选择文件".
    const int widths[] = {264, 78, 78, 90, 86, 70};
    for (int c = 0; c < 6; ++c)
        lv_downlist->setColumnWidth(c, widths[c]);
    lv_downlist->setColumnHidden(DownloadListModel::Dir, true);
    lv_downlist->setColumnHidden(DownloadListModel::Gid, true);
    // The bar of the share done, after the two sizes it is made of.
    lv_downlist->setItemDelegateForColumn(DownloadListModel::Progress,
                                          new ProgressDelegate(lv_downlist));
    lv_downlist->setColumnWidth(DownloadListModel::Progress, 90);
    lv_downlist->horizontalHeader()->moveSection(
        lv_downlist->horizontalHeader()->visualIndex(DownloadListModel::Progress),
        DownloadListModel::Speed);
    // The state shares the room with the name: a failed row says why there.
    auto *growing = new GrowingColumn(*lv_downlist, DownloadListModel::Name, 160);
    growing->shareWith(DownloadListModel::Status, widths[DownloadListModel::Status], 0.35);
    buildListSorting();
    lv_downlist->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lv_downlist, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ShowDownloadMenu(lv_downlist->indexAt(pos).row(),
                         lv_downlist->viewport()->mapToGlobal(pos));
    });
    connect(lv_downlist, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        OpenDownload(downlistProxy->sourceRow(index.row()));
    });
    buildListFinding();
    buildQueueDragging();
    buildEmptyHint();
    // The filter on the left of the top line, the search filling the rest.
    // The buttons are as wide as their text (a count of thousands, a longer
    // word in another language): the search gives way, never a count.
    auto *findRow = new FindRow(txt_search, 60);
    auto *findLayout = new QHBoxLayout(findRow);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(2);
    for (int f = 0; f < StateCounts::FilterCount; ++f) {
        QAbstractButton *button = stateFilter->button(f);
        button->setMinimumWidth(70);
        findLayout->addWidget(button);
    }
    findLayout->addSpacing(2);
    findLayout->addWidget(categoryFilter);
    findLayout->addWidget(txt_search, 1);
    btn_history = new QPushButton(tr("下载历史"));
    btn_history->setObjectName(QStringLiteral("btn_history"));
    btn_history->setToolTip(tr("所有下载过的文件，包括已从列表中删除的 (Ctrl+H)"));
    btn_history->setFocusPolicy(Qt::TabFocus);
    connect(btn_history, &QPushButton::clicked, this, &Tfrm_index::ShowHistoryWindow);
    findLayout->addWidget(btn_history);
    // Also in the "更多" menu and under Ctrl+H: it gives way to the counts.
    findRow->setGivesWay(btn_history);
    auto *historyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(historyKey, &QShortcut::activated, this, &Tfrm_index::ShowHistoryWindow);
    downPage->place(findRow, QRect(3, 3, 649, 22), Left | Top | Right);
    buildListKeys();
    downPage->place(lv_downlist, QRect(3, 29, 649, 322), Left | Top | Right | Bottom);

    btn_Add = new QPushButton(tr("下载新资源"));
    btn_Add->setObjectName(QStringLiteral("btn_Add"));
    btn_Add->setIcon(IcoSam(11));
    connect(btn_Add, &QPushButton::clicked, this, &Tfrm_index::btn_AddClick);
    downPage->place(btn_Add, QRect(0, 357, 90, 25), Left | Bottom);

    rzclcksts1 = new QLabel(clockText());
    rzclcksts1->setObjectName(QStringLiteral("rzclcksts1"));
    downPage->place(rzclcksts1, QRect(96, 359, 113, 20), Left | Bottom);
    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, [this] { rzclcksts1->setText(clockText()); });
    clock->start(1000);

    // The program's speed of the last minutes, drawn faintly behind the totals.
    speedGraph = new SpeedGraph;
    speedGraph->setObjectName(QStringLiteral("speedGraph"));
    speedGraph->setBare(true);
    downPage->place(speedGraph, QRect(214, 357, 218, 25), Left | Right | Bottom);
    txt_list = new QLabel(tr("统计数据"));
    txt_list->setObjectName(QStringLiteral("txt_list"));
    // The pointer reaches the graph behind: its speeds, and a click opens it large.
    txt_list->setAttribute(Qt::WA_TransparentForMouseEvents);
    downPage->place(txt_list, QRect(218, 362, 213, 17), Left | Right | Bottom);

    btn_admin = new QPushButton(tr("启动服务"));
    btn_admin->setObjectName(QStringLiteral("btn_admin"));
    btn_admin->setIcon(IcoSam(0));
    // Reached by Tab, not taken by a click: the list keeps the focus.
    btn_admin->setFocusPolicy(Qt::TabFocus);
    connect(btn_admin, &QPushButton::clicked, this, &Tfrm_index::btn_adminClick);
    downPage->place(btn_admin, QRect(436, 357, 110, 25), Right | Bottom);

    btn1 = new QPushButton(tr("服务状态"));
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setIcon(IcoSam(10));
    connect(btn1, &QPushButton::clicked, this, &Tfrm_index::btn1Click);
    statusMenu = new QMenu(this);
    statusMenu->setObjectName(QStringLiteral("statusMenu"));
    for (QPushButton *button : {btn1, btn_admin}) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button](const QPoint &pos) { ShowStatusMenu(button->mapToGlobal(pos)); });
    }
    downPage->place(btn1, QRect(549, 357, 106, 25), Right | Bottom);
    btn_more = new QToolButton;
    btn_more->setObjectName(QStringLiteral("btn_more"));
    btn_more->setText(tr("更多"));
    btn_more->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btn_more->setPopupMode(QToolButton::InstantPopup);
    btn_more->setMenu(statusMenu);
    connect(statusMenu, &QMenu::aboutToShow, this, &Tfrm_index::FillStatusMenu);
    findRow->layout()->addWidget(btn_more);

    pmeun = new QMenu(this);
    pmeun->setObjectName(QStringLiteral("pmeun"));
    auto command = [this](const QString &name) { PopupMenuCommand(name); };

    optionsTab = new OptionsTab(m_service, *pmeun, command);
    cst_conf = optionsTab;
    processTab = new ProcessTab(ProcelistJson, *pmeun, command,
                                [this] { return m_service.controller().QSett.ExecExe(); });
    cst_presslist = processTab;
    processTab->remoteEngineHost = [this] { return m_service.engine().remoteHost(); };
    favouritesTab = new FavouritesTab(m_service, *pmeun, command);
    cst_Histlist = favouritesTab;

    cxpg_index->addTab(cst_downlist, IcoBit(3), tr("下载列表"));
    cxpg_index->addTab(cst_conf, IcoBit(2), tr("配置管理"));
    cxpg_index->addTab(cst_presslist, IcoBit(0), tr("进程管理"));
    cxpg_index->addTab(cst_Histlist, IcoBit(1), tr("收藏历史"));
    connect(cxpg_index, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0 && !m_downlistShown && isVisible())
            cst_downlistShow();
    });

    pnl1 = new LinkPanel(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));

    m_notifications = new platform::DesktopNotifications(this);
    buildSpeedControls();
    buildTray();
}

void Tfrm_index::buildEmptyHint()
{
    emptyHint = new QLabel(lv_downlist->viewport());
    emptyHint->setObjectName(QStringLiteral("emptyHint"));
    emptyHint->setTextFormat(Qt::RichText);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    emptyHint->setForegroundRole(QPalette::PlaceholderText);
    // Clicks, drops and the menu still reach the list under it.
    emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString lines[] = {
        tr("把链接或种子文件拖到这里，或者复制链接后在列表里按 Ctrl+V"),
        tr("点左下角的“下载新资源”，输入链接或选择种子文件"),
        tr("装上浏览器扩展后，浏览器里的下载会自动交给 Velmo2（见帮助）"),
    };
    QString html = QStringLiteral("<p style=\"font-size:large\"><b>%1</b></p><p>")
                       .arg(tr("还没有下载。可以这样开始：").toHtmlEscaped());
    for (const QString &line : lines)
        html += QStringLiteral("• ") + line.toHtmlEscaped() + QStringLiteral("<br>");
    emptyHint->setText(html + QStringLiteral("</p>"));
    auto *layout = new QVBoxLayout(lv_downlist->viewport());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(emptyHint, 0, Qt::AlignCenter);
    auto update = [this] { emptyHint->setVisible(downlistModel->rowCount() == 0); };
    connect(downlistModel, &QAbstractItemModel::rowsInserted, this, update);
    connect(downlistModel, &QAbstractItemModel::rowsRemoved, this, update);
    connect(downlistModel, &QAbstractItemModel::modelReset, this, update);
    update();
}

void Tfrm_index::FormCreate(const QStringList &arguments)
{
    // Before anything can reach an engine: the start job must not start the
    // local one when a remote one is in use.
    m_service.engine().restoreChoice();
    // The start job runs once the event loop dispatches, after creation.
    QTimer::singleShot(0, this, [this] { startJob(); });

    {
        JsonNode items;
        items.setObject();
        const int first = FirstItemArgument(arguments);
        for (int i = first; i < arguments.size(); ++i)
            items.add(QString::number(i - first), arguments[i]);
        if (items.count() > 0) {
            m_service.queueItems(items);
            GetOrSet(QStringLiteral("SendFile"), items.toJson(JsonNode::Layout::Formatted));
        }
    }

    QFile skin(QStringLiteral(":/skin.qss"));
    if (skin.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(skin.readAll()));

    // The designed size is the smallest; the window is centred at it unless
    // the last run left it elsewhere.
    setMinimumSize(860, 860 / 2 + 80);
    resize(minimumSize());
    // Centred; on a screen smaller than the window its title bar stays in reach.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(std::max(area.left(), area.center().x() - width() / 2),
             std::max(area.top(), area.center().y() - height() / 2));
    }
    WindowPlacement::restore(*this, *lv_downlist);
    layOutPages();
    cxpg_index->setCurrentIndex(0);

    m_handle = quint64(winId());
    if (m_handle == 0)
        m_handle = quint64(platform::currentProcessId());
    startForwardChannel();
    GetOrSet(QStringLiteral("AppHandle"), QString::number(m_handle));
    GetOrSet(QStringLiteral("AppPID"), QString::number(platform::currentProcessId()));

    EnsureSendToEntry(platform::ownExecutable());
    EnsureBrowserHostManifests(platform::ownExecutable());
    m_clipboardWatch =
        new ClipboardWatch([this](const QStringList &links) { DropFiles(links); }, this);
    setAcceptDrops(true);
}

void Tfrm_index::startForwardChannel()
{
    m_forwardReceiver = new ForwardingReceiver(
        m_handle,
        [this](const QByteArray &record) {
            // The sender waits for the answer: no box may hold it up.
            try {
                ReceiveForwardedRecord(record);
            } catch (const std::exception &e) {
                ShowMessageLater(tr("ADDUri 失败:") + QString::fromUtf8(e.what()));
            }
        },
        this);
}

void Tfrm_index::ReceiveForwardedRecord(const QByteArray &record)
{
    std::optional<JsonNode> read = ReadForwardingRecord(record);
    if (!read)
        return;
    JsonNode &list = *read;
    // "--local" or "--remote=URL" of the later start, before its items, so
    // they go to the engine it chose.
    if (const JsonNode *engine = list.find(QStringLiteral("Engine"))) {
        const QString choice = engine->text();
        list.remove(QStringLiteral("Engine"));
        bringToFront();
        RunShowingErrors(tr("远程服务设置失败:\r"), [&] { ApplyEngineChoice(choice); });
        if (list.count() == 0)
            return;
    }
    // "--media=PAGE" of the later start: the choice opens once the sender has its answer.
    if (const JsonNode *media = list.find(QStringLiteral("Media"))) {
        QStringList pages;
        for (int i = 0; i < media->count() && i < 20; ++i)
            pages << media->at(i).text();
        list.remove(QStringLiteral("Media"));
        bringToFront();
        for (const QString &page : pages)
            QTimer::singleShot(0, this, [this, page] { openMedia(page); });
        if (list.count() == 0)
            return;
    }
    // The browser's "用 Velmo2 下载此页的视频": a page, not a file.
    for (int i = list.count() - 1; i >= 0; --i) {
        const JsonNode &item = list.at(i);
        if (!item.isObject() || !item.find(QStringLiteral("media")))
            continue;
        const QString page = item.valueText(QStringLiteral("media"));
        list.remove(i);
        bringToFront();
        QTimer::singleShot(0, this, [this, page] { openMedia(page); });
        if (list.count() == 0)
            return;
    }
    if (list.count() == 0) {
        // A start with nothing to add: the user wants the window.
        bringToFront();
        return;
    }
    // A download the browser hands over may be one the list holds already.
    offerNewLinks(list);
    if (list.count() == 0)
        return;
    // Lists that arrive before the next refresh wait together, in order.
    m_service.queueItems(list);
    // A browser's cookie is not for the settings file.
    const JsonNode recorded = ItemListWithoutHeaders(list);
    GetOrSet(QStringLiteral("RetAddjson"), recorded.toJson(JsonNode::Layout::Compact));
    GetOrSet(QStringLiteral("SendFile"), recorded.toJson(JsonNode::Layout::Formatted));
}

void Tfrm_index::bringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void Tfrm_index::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void Tfrm_index::dropEvent(QDropEvent *event)
{
    // Files from a file manager; links dragged from a web page come as
    // text/uri-list, or as text alone.
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
        else
            paths << LinksInText(url.toString(QUrl::FullyEncoded));
    if (paths.isEmpty() && event->mimeData()->hasText())
        paths = LinksInText(event->mimeData()->text());
    event->acceptProposedAction();
    if (paths.isEmpty())
        return;
    // The file manager waits for the drop to return; it must not wait behind
    // the engine and the result box.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            try {
                DropFiles(paths);
            } catch (const std::exception &e) {
                ShowMessage(tr("ADDUri 失败:") + QString::fromUtf8(e.what()));
            }
        },
        Qt::QueuedConnection);
}

void Tfrm_index::DropFiles(const QStringList &paths)
{
    JsonNode items;
    items.setObject();
    for (int i = 0; i < paths.size(); ++i)
        items.addString(QString::number(i), paths[i]);
    AddForwardedItems(items);
}

void Tfrm_index::offerNewLinks(JsonNode &list)
{
    for (int i = list.count() - 1; i >= 0; --i) {
        const JsonNode &item = list.at(i);
        if (!item.isObject() || item.valueText(QStringLiteral("from")) != QLatin1String("browser"))
            continue;
        const QString name = SafeOutputName(item.valueText(QStringLiteral("out")));
        const qint64 size = item.valueText(QStringLiteral("size")).toLongLong();
        const QString link = item.valueText(QStringLiteral("url")).trimmed();
        if (name.isEmpty() || size <= 0)
            continue;
        // The same file: a paused or failed download of that name and size
        // whose link can be replaced.
        const ListRow *match = nullptr;
        for (int r = 0; r < DatalistJson.count() && !match; ++r) {
            const ListRow &row = DatalistJson.at(r);
            if (row.title == name && row.size == size &&
                (row.status == QLatin1String("paused") || row.status == QLatin1String("error") ||
                 row.status == DownloadService::RetryingState) &&
                DownloadService::CanReplaceLink(row.status, row.remembered))
                match = &row;
        }
        if (!match)
            continue;
        const QString gid = match->gid;
        const bool paused = match->status == QLatin1String("paused");
        const QString state = DownloadListModel::stateWord(match->status);
        const QString oldHost = QUrl(m_service.firstLinkOf(gid)).host();
        const QString newHost = QUrl(link).host();
        const QString unknown = tr("（未知）");
        // Two servers may hold two different files under one name: the
        // user sees both, and the default adds the item as its own download.
        const QString question =
            tr("浏览器交来的“%1”（%2）与列表中%3的一项同名、同大小。\n"
               "那一项来自 %4，新链接来自 %5。\n"
               "用新链接继续那一项吗？只有新链接给出的内容与已下载的部分相同时才保留已下载的部分，"
               "否则从头下载。\n选“否”则把它作为新的下载加入。")
                .arg(name, SizeText(2, size), state, oldHost.isEmpty() ? unknown : oldHost,
                     newHost.isEmpty() ? unknown : newHost);
        if (!AskYesNo(question, QStringLiteral("0"), false))
            continue;
        const JsonNode itemCopy = item;
        try {
            QString readded;
            const DownloadService::Outcome outcome =
                m_service.replaceLink(gid, link, &itemCopy, &readded);
            if (!outcome.ok) {
                // Not lost: it is added as a download of its own.
                ShowMessageWithoutWaiting(outcome.text);
                continue;
            }
            list.remove(i);
            if (!outcome.text.isEmpty())
                ShowMessageWithoutWaiting(outcome.text, MsgInfo);
            if (paused && readded.isEmpty())
                if (const DownloadService::Outcome resumed = m_service.resume(gid); !resumed.ok)
                    ShowMessageWithoutWaiting(resumed.text);
        } catch (const std::exception &e) {
            ShowMessageWithoutWaiting(tr("更换链接失败:") + QString::fromUtf8(e.what()));
            continue;
        }
        m_service.wantFullPass();
    }
}

void Tfrm_index::AddForwardedItems(const JsonNode &Items)
{
    try {
        showAddOutcome(m_service.addItems(Items), false);
    } catch (const std::exception &e) {
        ShowMessageWithoutWaiting(tr("ADDUri 失败:") + QString::fromUtf8(e.what()));
    }
}

void Tfrm_index::showAddOutcome(const DownloadService::Outcome &outcome, bool later)
{
    // Asked once the caller is done: a pass's worker waits for its caller.
    if (outcome.present)
        QMetaObject::invokeMethod(
            this, [this, question = outcome.present] { askAboutPresent(*question); },
            Qt::QueuedConnection);
    if (!outcome.quietlyAdded.isEmpty()) {
        if (!isActiveWindow())
            m_notifications->notify(tr("已添加浏览器下载"),
                                    outcome.quietlyAdded.join(QLatin1Char('\n')));
        return;
    }
    if (outcome.text.isEmpty())
        return;
    if (later)
        ShowMessageLater(outcome.text);
    else
        ShowMessageWithoutWaiting(outcome.text);
}

void Tfrm_index::startJob()
{
    if (m_destroyed)
        return;
    QString failure;
    try {
        // Another machine's engine is not ours to start.
        if (!m_service.engine().canStartStop()) {
            UpdateServiceButton();
            return;
        }
        if (m_service.engine().processRuns())
            return;
        btn_admin->setEnabled(false);
        m_service.startEngine();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (m_destroyed)
        return;
    try {
        UpdateServiceButton();
    } catch (const std::exception &) {
        // The engine's folder cannot be read: the button keeps its state.
    }
    btn_admin->setEnabled(true);
    if (!failure.isEmpty())
        GetOrSet(QStringLiteral("RPC_ForceStart"), tr("进程启动失败:\r") + failure);
}

void Tfrm_index::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (cxpg_index->currentIndex() == 0 && !m_downlistShown)
        cst_downlistShow();
}

void Tfrm_index::cst_downlistShow()
{
    // Only the first showing schedules the cycle.
    m_downlistShown = true;
    m_refresh = new RefreshJob([this] { DownlistRefresh(); }, this);
    m_refresh->start(1000);
    try {
        UpdateServiceButton();
    } catch (const std::exception &) {
        // Shown by the refresh as soon as it runs.
    }
}

bool Tfrm_index::refreshScheduled() const
{
    return m_refresh && m_refresh->isRunning();
}

void Tfrm_index::layOutPages()
{
    if (!cxpg_index || !pnl1 || !btn_speed)
        return;
    cxpg_index->setGeometry(rect());
    // The panel ends above the speed switch, whatever its text's size.
    pnl1->setGeometry(-1, 165, 102, height() - 40 - 2 - 165);
    pnl1->raise();
    btn_speed->setGeometry(3, height() - 40, 96, 25);
    btn_speed->raise();
}

void Tfrm_index::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutPages();
}

void Tfrm_index::closeEvent(QCloseEvent *event)
{
    WindowPlacement::save(*this, *lv_downlist);
    if (!g_closing && !settleClosing(event))
        return;
    // Waits on the engine (start, stop) end at their next pause.
    g_closing = true;
    RequestApplicationEnd();
    QWidget::closeEvent(event);
}

bool Tfrm_index::settleClosing(QCloseEvent *event)
{
    // The first time, the user learns what closing can do and chooses.
    bool engineAsked = false;
    if (m_tray && !m_quitting && ReadSetting(ClosingChoice::KeepInTrayKey).isEmpty()) {
        const CloseAction action = ClosingChoice::ask(this, true, m_runningDownloads);
        if (action == CloseAction::Cancel) {
            event->ignore();
            return false;
        }
        TrayIcon::setKeepsRunningOnClose(action == CloseAction::KeepInTray);
        if (action != CloseAction::KeepInTray) {
            ClosingChoice::setStopsEngineOnQuit(action == CloseAction::QuitStopEngine);
            engineAsked = true;
        }
    }
    // The user chose to keep the program in the tray: the window only hides.
    if (m_tray && !m_quitting && TrayIcon::keepsRunningOnClose()) {
        event->ignore();
        hideInTray();
        return false;
    }
    // Our own engine downloads on after the program ends, unless it is stopped.
    bool engineRuns = false;
    try {
        engineRuns = m_service.engine().processRuns();
    } catch (const std::exception &) {
        // No engine folder to read: there is no engine of ours either.
    }
    if (!engineRuns)
        return true;
    if (!engineAsked && !ClosingChoice::engineChoiceMade()) {
        const CloseAction action = ClosingChoice::ask(this, false, m_runningDownloads);
        if (action == CloseAction::Cancel) {
            event->ignore();
            return false;
        }
        ClosingChoice::setStopsEngineOnQuit(action == CloseAction::QuitStopEngine);
    }
    if (ClosingChoice::stopsEngineOnQuit()) {
        m_stoppingEngine = true;
        setCaption(tr("Velmo2 正在停止服务…"));
        try {
            m_service.stopEngine();
        } catch (const std::exception &e) {
            qWarning("Stopping the engine at the end failed: %s", e.what());
        }
        m_stoppingEngine = false;
    }
    return true;
}

void Tfrm_index::hideInTray()
{
    hide();
    if (ReadSetting(ClosingChoice::TrayNoticeKey) == QLatin1String("1"))
        return;
    GetOrSet(ClosingChoice::TrayNoticeKey, QStringLiteral("1"));
    m_notifications->notify(tr("Velmo2 仍在运行"),
                            tr("窗口收进了托盘，下载照常进行。点托盘图标可以打开窗口，"
                               "托盘菜单里可以退出。"));
}

void Tfrm_index::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    g_closing = true;
    setWindowTitle(tr("正在关闭. 请稍等"));
    m_service.controller().IsRuning = false;
    // A run in progress must end before the lists it fills go away. Its
    // engine call gives up on the closing flag; a run stuck anywhere else is
    // left behind, so the window still closes and the lists are still saved.
    if (m_refresh)
        m_refresh->stop(RefreshStopLimitMs);
    if (m_forwardReceiver)
        m_forwardReceiver->close();
    downlistModel->setItemCount(0);
    DatalistJson.clear();
    ProcelistJson.setNull();
    DownloadKinds.clear();
    RequestApplicationEnd();
}

void Tfrm_index::setCaption(const QString &caption)
{
    if (windowTitle() != caption)
        setWindowTitle(caption);
}
