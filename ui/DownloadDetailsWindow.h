#pragma once

#include "service/DownloadService.h"
#include "sys/Json.h"

#include <QDateTime>
#include <QDialog>
#include <QWidget>
#include <vector>

class FileSelectionTree;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class SpeedGraph;

// The pieces of a download as a bar: dark where a piece is there.
class PieceBar : public QWidget
{
    Q_OBJECT
public:
    explicit PieceBar(QWidget *parent = nullptr);
    void setPieces(std::vector<bool> pieces);
    const std::vector<bool> &pieces() const { return m_pieces; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<bool> m_pieces;
};

// One download in detail, refreshed each second while it is open: an
// overview, its files (chosen here for a torrent), its connections, its
// trackers and its pieces. Closes itself once the engine no longer knows
// the download.
class DownloadDetailsWindow : public QWidget
{
    Q_OBJECT
public:
    DownloadDetailsWindow(DownloadService &service, const QString &gid, QWidget *parent);

    QString gid() const { return m_gid; }
    // The engine does not know the download (any more).
    bool isGone() const { return m_gone; }
    // Asks the engine again now (the timer does it every second).
    void refresh();
    // The value shown on a line of the overview, by its caption.
    QString overview(const QString &caption) const;

    QTabWidget *tabs = nullptr;
    FileSelectionTree *files = nullptr;
    QPushButton *applyFiles = nullptr;
    QLabel *filesNote = nullptr;
    QTableWidget *connections = nullptr;
    QTableWidget *trackers = nullptr;
    PieceBar *pieceBar = nullptr;
    SpeedGraph *speedGraph = nullptr;
    QLabel *piecesSummary = nullptr;
    QPushButton *copyRaw = nullptr;
    QLabel *note = nullptr;

private:
    void showStatus(const DownloadService::Details &details);
    void showOverview(const JsonNode &status, const std::optional<SpeedLimits> &limits);
    void showFiles(const JsonNode &status);
    void showConnections(const JsonNode &status, const JsonNode &peers, const JsonNode &servers);
    void showTrackers(const JsonNode &status);
    // The trackers of the subscribed lists, as last kept in the program folder.
    QStringList subscribedTrackers();
    void showPieces(const JsonNode &status);
    void applySelection();

    DownloadService &m_service;
    const QString m_gid;
    QTimer *m_timer = nullptr;
    QHash<QString, QLabel *> m_overview;
    JsonNode m_raw;
    bool m_filesShown = false;
    bool m_choosable = false;
    bool m_refreshing = false;
    bool m_gone = false;
    QDateTime m_trackersReadAt;
    QStringList m_subscribed;
};

// "选择文件": a torrent's files with their boxes, 确定 and 取消.
class ChooseFilesDialog : public QDialog
{
    Q_OBJECT
public:
    ChooseFilesDialog(const QString &name, QWidget *parent);
    FileSelectionTree *tree = nullptr;
    void accept() override;
};
