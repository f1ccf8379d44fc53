/*
 * Builds the process-and-connection page. RefreshProcessList reads a fresh TNetstatTable, tags
 * each row with the executable of its Pid, moves the engine's rows to the front and assigns the
 * result to the window's shared JSON rows. ProcessListModel reads those rows by reference and
 * reveals them only up to its shown count. A header click reorders the same rows with
 * CompareProcessRows and flips one direction shared by every column. The engine is recognised by
 * its local executable or, when a remote callback answers, by the remote address and port, with
 * host names resolved by ipv4Of and cached.
 */
#include "ui/PlainHeaderView.h"
#include "ui/ProcessTab.h"

#include "ui/Theme.h"

#include "net/NetstatTable.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "sys/AppState.h"
#include "sys/Fun.h"
#include "sys/Json.h"
#include "ui/MenuBuilder.h"
#include "ui/Messages.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QHeaderView>
#include <QHostAddress>
#include <QHostInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// One list column: its untranslated caption, its starting width in pixels, and the key of the
// row's JSON member it shows.
struct Column
{
    const char *caption;
    int width;
    const char *member;
};

const std::array<Column, 7> Columns = {{
    {QT_TRANSLATE_NOOP("ProcessTab", "本地端口"), 60, "LocalPort"},
    {QT_TRANSLATE_NOOP("ProcessTab", "本地IP"), 100, "LocalIp"},
    {QT_TRANSLATE_NOOP("ProcessTab", "远程端口"), 60, "RemotePort"},
    {QT_TRANSLATE_NOOP("ProcessTab", "远程IP"), 100, "RemoteIp"},
    {QT_TRANSLATE_NOOP("ProcessTab", "进程ID"), 60, "Pid"},
    {QT_TRANSLATE_NOOP("ProcessTab", "类型"), 80, "State"},
    {QT_TRANSLATE_NOOP("ProcessTab", "应用程序"), 260, "exe"},
}};
// Index of the "exe" entry in Columns; cellText and data treat this column specially.
constexpr int ExeColumn = 6;
// A cell that really reads "-999" therefore compares as text, just like one that does not parse.
constexpr int NotANumber = -999;

int integerOrSentinel(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : NotANumber;
}

// Only a to z are folded, so non-ASCII letters compare by their raw UTF-16 code units.
char16_t asciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Example: "abc" against "ABD" first differs at index 2, giving 'C' - 'D' = -1; "ab" against "abc"
// shares its whole length and gives -1 by size.
int compareIgnoringAsciiCase(const QString &first, const QString &second)
{
    const qsizetype common = std::min(first.size(), second.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t a = asciiUpper(first[i].unicode());
        const char16_t b = asciiUpper(second[i].unicode());
        if (a != b)
            return int(a) - int(b);
    }
    return first.size() < second.size() ? -1 : (first.size() > second.size() ? 1 : 0);
}

// The difference is taken in 64 bits; for example, INT_MAX minus -1 clamps to INT_MAX instead of
// wrapping negative.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

// Example: "10" against "9" ascending gives 1, so it sorts as a number; "10" against "x" falls to
// the text comparison.
int CompareProcessRows(const QString &first, const QString &second, bool ascending)
{
    const int a = integerOrSentinel(first);
    const int b = integerOrSentinel(second);
    if (a != NotANumber && b != NotANumber)
        return ascending ? clampToInt(qint64(a) - b) : clampToInt(qint64(b) - a);
    const int result = compareIgnoringAsciiCase(first, second);
    return ascending ? result : -result;
}

bool IsEngineExecutable(const QString &exe, const QString &engineExe)
{
    // An engine whose file was replaced while it ran reads "<path> (deleted)";
    // it is still the program's engine.
    return !engineExe.isEmpty() &&
           (exe == engineExe || exe == engineExe + QLatin1String(" (deleted)"));
}

void MoveEngineRowsToFront(JsonNode &rows, const QString &engineExe)
{
    MoveEngineRowsToFront(rows, EngineRows{engineExe, QString(), 0});
}

bool IsEngineRow(const JsonNode &row, const EngineRows &engine)
{
    // With a remote address set, the executable is ignored and only the remote IP and port decide.
    if (!engine.remoteIp.isEmpty())
        return row.valueText(QStringLiteral("RemoteIp")) == engine.remoteIp &&
               row.valueText(QStringLiteral("RemotePort")) == QString::number(engine.remotePort);
    return IsEngineExecutable(row.valueText(QStringLiteral("exe")), engine.exe);
}

void MoveEngineRowsToFront(JsonNode &rows, const EngineRows &engine)
{
    // Each engine row is inserted at 0, and its old copy, now shifted to i + 1, is removed, so the
    // count stays fixed. Example: A E1 B E2 becomes E1 A B E2, then E2 E1 A B.
    for (int i = 0; i < rows.count(); ++i) {
        if (!IsEngineRow(rows.at(i), engine))
            continue;
        const JsonNode row(rows.at(i));
        rows.insertCopy(0, row);
        rows.remove(i + 1);
    }
}

// The list's rows are the members of the window's JSON object; the model only
// remembers how many of them the list shows, so clearing the list does not
// touch the data.
class ProcessListModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the window's rows, so they must outlive the model; nothing shows until
    // the first showRows.
    ProcessListModel(const JsonNode &rows, QObject *parent)
        : QAbstractTableModel(parent), m_rows(rows)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_shown;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(Columns.size());
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(Columns.size()))
            return QVariant();
        if (role == Qt::DisplayRole)
            return QCoreApplication::translate("ProcessTab", Columns[size_t(section)].caption);
        return QVariant();
    }

    // lst_pressData and the red engine rows of lst_pressCustomDrawSubItem.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_shown)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return cellText(index.row(), index.column());
        case Qt::ToolTipRole:
            return index.column() == ExeColumn
                       ? QVariant(PlainTextTip(cellText(index.row(), ExeColumn)))
                       : QVariant();
        case Qt::ForegroundRole:
            // Colours rows with the EngineRows captured at the last showRows, so they match the
            // snapshot shown.
            if (index.row() < m_rows.count() && IsEngineRow(m_rows.at(index.row()), m_engine))
                return ThemeColour(Theme::Colour::Alarm);
            return QVariant();
        default:
            return QVariant();
        }
    }

    QString cellText(int row, int column) const
    {
        if (row < 0 || row >= m_rows.count() || column < 0 || column >= int(Columns.size()))
            return QString();
        const JsonNode *value =
            m_rows.at(row).find(QString::fromLatin1(Columns[size_t(column)].member));
        // A missing member shows "-", except in the executable column, which stays blank.
        if (!value)
            return column == ExeColumn ? QString() : QStringLiteral("-");
        return value->text();
    }

    // Shows the first count members; engine tells which are the engine's.
    void showRows(int count, const EngineRows &engine)
    {
        beginResetModel();
        // Clamped so that a negative count, or one larger than the JSON, cannot expose rows that
        // do not exist.
        m_shown = std::clamp(count, 0, m_rows.count());
        m_engine = engine;
        endResetModel();
    }

    EngineRows engineRows() const { return m_engine; }

private:
    const JsonNode &m_rows;
    int m_shown = 0;
    EngineRows m_engine;
};

// Starts false, so the first header click sorts descending and sets the next click to ascending.
bool ProcessTab::ProcessSortAscending = false;

QList<int> ProcessTab::columnWidths()
{
    QList<int> widths;
    for (const Column &column : Columns)
        widths.append(column.width);
    return widths;
}

ProcessTab::ProcessTab(JsonNode &rows, QMenu &pmeun,
                       std::function<void(const QString &)> popupMenuCommand,
                       std::function<QString()> engineExecutable, QWidget *parent)
    : QWidget(parent), ProcelistJson(rows), pmeun(pmeun),
      popupMenuCommand(std::move(popupMenuCommand)), engineExecutable(std::move(engineExecutable))
{
    setObjectName(QStringLiteral("cst_presslist"));
    model = new ProcessListModel(ProcelistJson, this);

    lst_press = new QTableView(this);
    lst_press->setObjectName(QStringLiteral("lst_press"));
    lst_press->setAccessibleName(tr("进程与连接"));
    QFont listFont = lst_press->font();
    listFont.setFamilies({QStringLiteral("Tahoma"), QApplication::font().family()});
    listFont.setPixelSize(13);
    lst_press->setFont(listFont);
    lst_press->setHorizontalHeader(new PlainHeaderView(lst_press));
    lst_press->setModel(model);
    lst_press->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst_press->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lst_press->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst_press->setSortingEnabled(false);
    lst_press->setShowGrid(false);
    lst_press->setWordWrap(false);
    lst_press->verticalHeader()->hide();
    lst_press->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 6);

    QHeaderView *header = lst_press->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (size_t i = 0; i < Columns.size(); ++i)
        header->resizeSection(int(i), Columns[i].width);
    // The view's own sorting stays off; header clicks sort the shared rows by hand instead.
    connect(header, &QHeaderView::sectionClicked, this, &ProcessTab::lst_pressColumnClick);

    // The viewport's mouse presses are watched to raise the context menu and the details message.
    lst_press->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lst_press);
}

ProcessTab::~ProcessTab()
{
    if (pendingLookup >= 0)
        QHostInfo::abortHostLookup(pendingLookup);
}

QString ProcessTab::ipv4Of(const QString &host)
{
    // The connection table holds IPv4 addresses only.
    const QHostAddress literal(host);
    // A literal address needs no lookup; an IPv6 literal yields empty because only IPv4 is
    // matched.
    if (!literal.isNull())
        return literal.protocol() == QAbstractSocket::IPv4Protocol ? literal.toString() : QString();
    constexpr qint64 KeptMs = 60000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The cached answer is reused while a lookup for the same host is running or finished less
    // than 60 s ago. A new host therefore gets an empty answer until its lookup completes.
    if (host == lookedUpHost && (pendingLookup >= 0 || now - lookedUpAt < KeptMs))
        return lookedUpIp;
    if (pendingLookup >= 0)
        QHostInfo::abortHostLookup(pendingLookup);
    // A different host drops the old address, so rows are not matched against the previous host's
    // IP.
    if (host != lookedUpHost)
        lookedUpIp.clear();
    lookedUpHost = host;
    // A name server that does not answer must not freeze the window.
    pendingLookup = QHostInfo::lookupHost(host, this, [this, host](const QHostInfo &info) {
        // Answers from aborted or superseded lookups are ignored by comparing lookup IDs.
        if (info.lookupId() != pendingLookup)
            return;
        pendingLookup = -1;
        lookedUpAt = QDateTime::currentMSecsSinceEpoch();
        QString found;
        for (const QHostAddress &address : info.addresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                found = address.toString();
                break;
            }
        const bool changed = found != lookedUpIp;
        lookedUpIp = found;
        // Only a changed answer for the still-current host on a visible page queues a refresh.
        // That refresh finds the fresh answer in the cache and starts no new lookup.
        if (changed && host == lookedUpHost && isVisible())
            QTimer::singleShot(0, this, &ProcessTab::RefreshProcessList);
    });
    return lookedUpIp;
}

void ProcessTab::RefreshProcessList()
{
    // Events are pumped below; the window may be torn down in the middle.
    QPointer<ProcessTab> self(this);
    // busyDepth counts nested refreshes, which the event pumping below allows, so only the
    // outermost one sets and clears the wait cursor.
    if (busyDepth++ == 0)
        lst_press->viewport()->setCursor(Qt::WaitCursor);
    // Runs on every return, early ones included; it checks self because the tab may already be
    // destroyed.
    const auto restoreCursor = qScopeGuard([self] {
        if (self && --self->busyDepth == 0)
            self->lst_press->viewport()->unsetCursor();
    });

    lst_press->horizontalHeader()->setSortIndicatorShown(false);
    // The rows and the sort indicator are hidden first, so a refresh cut short shows neither stale
    // rows nor a stale order.
    model->showRows(0, EngineRows{});

    TNetstatTable table;
    table.Update();
    // One scan of the processes serves every row of this snapshot.
    const QHash<qint64, QString> executables = platform::executablesOfAllProcesses();

    const QString pidName = QStringLiteral("Pid");
    const QString exeName = QStringLiteral("exe");
    for (int i = 0; i < table.Data.count(); ++i) {
        if (g_closing || ApplicationTerminating() || !isVisible())
            return;
        // Events are pumped once per row to keep the window responsive, so self must be checked
        // afterwards.
        QCoreApplication::processEvents();
        if (!self)
            return;
        JsonNode &row = table.Data.at(i);
        const JsonNode *pid = row.find(pidName);
        // A row without a Pid is looked up as 0, and a pid absent from the scan gets an empty exe.
        row.addString(exeName, executables.value(pid ? pid->toInt64(0) : 0));
    }
    // Taken after the walk, which pumps events: a host name looked up
    // meanwhile counts already. The rows name executables as the kernel
    // does, with every link resolved.
    EngineRows engine;
    // remoteEngineHost wins over remoteEngineEndpoint, and only the host form goes through ipv4Of.
    // While its lookup is pending the IP is empty and engine.exe stays empty too, so no row counts
    // as the engine's until the lookup's refresh.
    auto remote = remoteEngineHost       ? remoteEngineHost()
                  : remoteEngineEndpoint ? remoteEngineEndpoint()
                                         : std::nullopt;
    if (remote && remoteEngineHost)
        remote->first = ipv4Of(remote->first);
    if (remote) {
        engine.remoteIp = remote->first;
        engine.remotePort = remote->second;
    } else {
        engine.exe = engineExecutable ? platform::resolvedPath(engineExecutable()) : QString();
    }
    MoveEngineRowsToFront(table.Data, engine);

    // The shared rows are replaced only here, after which the model shows all of them.
    ProcelistJson.assign(table.Data);
    model->showRows(ProcelistJson.count(), engine);
}

void ProcessTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page switch, not the window coming back from the task bar. Run once the
    // switch is complete, because the refresh pumps events.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, &ProcessTab::RefreshProcessList, Qt::QueuedConnection);
}

bool ProcessTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lst_press->viewport()) {
        // The event is only observed and is passed on, so the view still handles selection for the
        // same click.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            lst_pressMouseDown(static_cast<QMouseEvent *>(event));
        else if (event->type() == QEvent::MouseButtonDblClick &&
                 static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            lst_pressDblClick();
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessTab::lst_pressColumnClick(int column)
{
    // Sorting needs every row shown. After a refresh that was cut short, the model shows fewer
    // rows than the JSON holds, and the click only flips the direction.
    const int count = model->rowCount();
    if (count > 1 && count == ProcelistJson.count()) {
        std::vector<QString> keys;
        keys.reserve(static_cast<size_t>(count));
        // Keys are the displayed texts, so a missing member sorts as "-" and a missing exe as
        // empty.
        for (int row = 0; row < count; ++row)
            keys.push_back(model->cellText(row, column));
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        const bool ascending = ProcessSortAscending;
        // Stable and safe with a comparison that mixes numbers and texts.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareProcessRows(keys[size_t(a)], keys[size_t(b)], ascending) < 0;
        });
        // The rows are copied into a new object in sorted order and assigned back, because the
        // model reads them by position.
        JsonNode sorted;
        sorted.setObject();
        for (const int index : order)
            sorted.addCopy(ProcelistJson.at(index));
        ProcelistJson.assign(sorted);
        // The stored engine set is kept, so the engine rows stay coloured after the reorder.
        model->showRows(count, model->engineRows());
        QHeaderView *header = lst_press->horizontalHeader();
        header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        header->setSortIndicatorShown(true);
    }
    // The direction flips even when no sort took place.
    ProcessSortAscending = !ProcessSortAscending;
}

void ProcessTab::lst_pressDblClick()
{
    const QModelIndexList selected = lst_press->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // With several rows selected, the topmost one is shown.
    int row = selected.first().row();
    for (const QModelIndex &index : selected)
        row = std::min(row, index.row());
    QString text = tr("本地端口:") + model->cellText(row, 0) + QLatin1Char('\r');
    for (int column = 1; column < int(Columns.size()); ++column)
        text += model->cellText(row, column) + QLatin1Char('\n');
    ShowMessage(text, MsgPlain);
}

void ProcessTab::lst_pressMouseDown(QMouseEvent *event)
{
    JsonNode entries;
    // Each right click fills the shared menu with a single forced-refresh entry, "ProceRf", and
    // pops it up at the pointer.
    AddMenuEntry(entries, QStringLiteral("ProceRf"), tr("强制刷新"), true, -1);
    BuildMenu(pmeun, entries, popupMenuCommand);
    PopupMenuAt(pmeun, event->globalPosition().toPoint());
}
