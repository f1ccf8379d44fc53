#pragma once

#include "service/torrents/DownloadFiles.h"

#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// A torrent's files as a folder tree with a box on every line: a folder's
// box ticks or clears everything below it. Under the tree, the selected
// total and, where the target disk is known, its free space.
class FileSelectionTree : public QWidget
{
    Q_OBJECT
public:
    explicit FileSelectionTree(QWidget *parent = nullptr);

    // Builds the tree afresh; withProgress adds each file's progress.
    void setFiles(const std::vector<DownloadFile> &files, bool withProgress);
    // New progress for the same files, leaving the boxes as the user set them.
    void updateProgress(const std::vector<DownloadFile> &files);
    // The files with the boxes as they are now.
    std::vector<DownloadFile> files() const;
    // The free space of the disk the files go to; nullopt shows none (a
    // remote engine's disk, a folder not chosen yet).
    void setFreeSpace(std::optional<qint64> bytes);
    // True when a file is ticked; otherwise says so in a message, false.
    bool requireSelection() const;
    // Whether the boxes differ from what setFiles was given.
    bool changed() const;

    QTreeWidget *tree = nullptr;
    QLabel *summary = nullptr;

Q_SIGNALS:
    void selectionChanged();

private:
    void setAll(int how); // 0 none, 1 all, 2 invert
    void showSummary();

    std::vector<DownloadFile> m_files;
    std::vector<QTreeWidgetItem *> m_items; // by position in m_files
    std::optional<qint64> m_free;
    bool m_withProgress = false;
    bool m_building = false;
};
