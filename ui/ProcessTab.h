#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class JsonNode;
class ProcessListModel;
class QMenu;
class QMouseEvent;
class QTableView;

// Negative, zero or positive for two compared cell texts. Two integers compare
// as numbers, anything else as text without regard to ASCII letter case; the
// result is reversed when ascending is false. "-999" counts as no number.
int CompareProcessRows(const QString &first, const QString &second, bool ascending);

// Puts the rows whose "exe" is the engine's first, the last found on top, and
// keeps every other row in its order. A row counts as the engine's when its
// "exe" is engineExe, or engineExe of a file replaced since the process started.
void MoveEngineRowsToFront(JsonNode &rows, const QString &engineExe);
bool IsEngineExecutable(const QString &exe, const QString &engineExe);

// Which rows are the engine's: those of its executable, or, while an engine
// on another machine is in use, this machine's connections to its address.
struct EngineRows
{
    QString exe;
    QString remoteIp;
    int remotePort = 0;
};
bool IsEngineRow(const JsonNode &row, const EngineRows &engine);
void MoveEngineRowsToFront(JsonNode &rows, const EngineRows &engine);

// The page "进程管理": every IPv4 TCP connection of the machine with its owning
// executable, the engine's connections first and in red.
class ProcessTab : public QWidget
{
    Q_OBJECT

public:
    // rows is the window's ProcelistJson; the list reads it and keeps no copy.
    ProcessTab(JsonNode &rows, QMenu &pmeun, std::function<void(const QString &)> popupMenuCommand,
               std::function<QString()> engineExecutable, QWidget *parent = nullptr);

    // While set and answering an address, the rows of connections to it are
    // the engine's instead of those of the local executable.
    std::function<std::optional<std::pair<QString, int>>()> remoteEngineEndpoint;
    // The same with the host as the engine's address names it: a host name is
    // looked up off the UI thread (the list refreshes once it is known, and
    // the answer is kept for a minute). Takes precedence over remoteEngineEndpoint.
    std::function<std::optional<std::pair<QString, int>>()> remoteEngineHost;
    ~ProcessTab() override;

    // Rebuilds the rows from a fresh connection table. Pumps events between
    // rows and gives up, leaving the list empty, when the program closes or
    // the page is no longer shown.
    void RefreshProcessList();

    // Direction of the next header sort, shared by every column; flips after each.
    static bool ProcessSortAscending;

    QTableView *listView() const { return lst_press; }

    // Column widths, in column order.
    static QList<int> columnWidths();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lst_pressColumnClick(int column);
    void lst_pressDblClick();
    void lst_pressMouseDown(QMouseEvent *event);

    // The IPv4 address of host, "" while it is being looked up or has none.
    QString ipv4Of(const QString &host);

    JsonNode &ProcelistJson;
    QMenu &pmeun;
    std::function<void(const QString &)> popupMenuCommand;
    std::function<QString()> engineExecutable;
    ProcessListModel *model = nullptr;
    QTableView *lst_press = nullptr;
    int busyDepth = 0;
    QString lookedUpHost;
    QString lookedUpIp;
    int pendingLookup = -1;
    qint64 lookedUpAt = 0;
};
