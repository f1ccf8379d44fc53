/*
 * Shows a download's files as a checkable folder tree built from their slash-separated paths, and
 * reports the size of the selection. setFiles copies the file list and makes one leaf item per
 * file, stored by position in m_items, so files, changed and requireSelection can read the boxes
 * back in file order. Folders are created on demand and are auto-tristate, so Qt carries ticks
 * between a folder and its children. m_building mutes the itemChanged handler while the code
 * itself changes items. The three buttons go through setAll, and every path that changes boxes
 * ends in showSummary.
 */
#include "ui/FileSelectionTree.h"

#include "ui/Theme.h"

#include "sys/Fun.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// Column numbers of the tree, in the same order as the header labels set in the constructor.
enum Column { Name, Size, Progress };
// The position of a file's line in the list it came from; folders hold -1.
constexpr int FileRole = Qt::UserRole + 1;

// An unknown completed count or a non-positive length gives an empty cell, except that a
// zero-length file always shows 100%. For example, completed 512 of length 2048 shows 25.0%, and
// length -1 shows nothing.
QString progressText(const DownloadFile &file)
{
    if (file.completed < 0 || file.length <= 0)
        return file.length == 0 ? QStringLiteral("100%") : QString();
    return QStringLiteral("%1%").arg(double(file.completed) * 100.0 / double(file.length), 0, 'f',
                                     1);
}

} // namespace

FileSelectionTree::FileSelectionTree(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("fileTree"));
    tree->setAccessibleName(tr("种子中的文件"));
    tree->setHeaderLabels({tr("名称"), tr("大小"), tr("进度")});
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(Size, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(Progress, QHeaderView::ResizeToContents);
    layout->addWidget(tree, 1);
    // Only the Name column has a box. Changes the code makes itself are filtered out by
    // m_building, so this runs for the user's ticks, including folders Qt updates in turn.
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == Name && !m_building) {
            showSummary();
            Q_EMIT selectionChanged();
        }
    });

    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    const struct
    {
        // QT_TRANSLATE_NOOP marks the captions for translation in this class's context, and tr
        // translates them at run time. how uses setAll's coding.
        const char *caption, *name;
        int how;
    } buttons[] = {{QT_TRANSLATE_NOOP("FileSelectionTree", "全选"), "selectAll", 1},
                   {QT_TRANSLATE_NOOP("FileSelectionTree", "全不选"), "selectNone", 0},
                   {QT_TRANSLATE_NOOP("FileSelectionTree", "反选"), "invertSelection", 2}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(tr(b.caption));
        button->setObjectName(QString::fromLatin1(b.name));
        // Not auto-default, so pressing Enter in a surrounding dialog does not press a select
        // button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, how = b.how] { setAll(how); });
        row->addWidget(button);
    }
    summary = new QLabel;
    summary->setObjectName(QStringLiteral("selectionSummary"));
    row->addWidget(summary, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(row);
}

void FileSelectionTree::setFiles(const std::vector<DownloadFile> &files, bool withProgress)
{
    // Set first so the item changes below neither refresh the summary nor emit selectionChanged
    // item by item.
    m_building = true;
    m_files = files;
    m_withProgress = withProgress;
    tree->clear();
    tree->setColumnHidden(Progress, !withProgress);
    // One slot per file, filled as each leaf is made, so after the loop m_items[i] belongs to
    // m_files[i].
    m_items.assign(files.size(), nullptr);
    // The tree is built detached from the view and handed over at the end:
    // a box ticked in a shown tree has every folder above it count its
    // children again. A folder is found by its parent and name, so that a
    // deep path costs no more per level than a shallow one.
    QHash<std::pair<QTreeWidgetItem *, QString>, QTreeWidgetItem *> folders;
    QHash<QTreeWidgetItem *, qint64> folderSizes;
    QList<QTreeWidgetItem *> topLevel;
    // A child is attached to its parent at once. A top-level item is only collected and is added
    // to the tree at the end.
    auto newItem = [&](QTreeWidgetItem *parent) {
        if (parent)
            return new QTreeWidgetItem(parent);
        topLevel << new QTreeWidgetItem;
        return topLevel.last();
    };
    for (size_t i = 0; i < files.size(); ++i) {
        // SkipEmptyParts means a leading, trailing or doubled slash makes no empty folder. For
        // "a/b/c.txt" the loop visits folders a and b, and c.txt becomes the leaf.
        const QStringList parts = files[i].path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QTreeWidgetItem *parent = nullptr;
        // p + 1 < size stops before the last part, which is the file itself.
        for (int p = 0; p + 1 < parts.size(); ++p) {
            // A reference into the hash: a new key starts null and is filled in place, so the next
            // file with the same parent and name reuses it.
            QTreeWidgetItem *&folder = folders[{parent, parts[p]}];
            if (!folder) {
                folder = newItem(parent);
                folder->setText(Name, parts[p]);
                folder->setToolTip(Name, PlainTextTip(parts[p]));
                folder->setData(Name, FileRole, -1);
                folder->setFlags(folder->flags() | Qt::ItemIsUserCheckable |
                                 Qt::ItemIsAutoTristate);
            }
            parent = folder;
            // Folder sizes in the same pass: the sum of what lies below,
            // held at the largest size there is rather than wrapping.
            qint64 &size = folderSizes[folder];
            // CheckedAdd failing means the sum would not fit.
            if (!CheckedAdd(size, files[i].length, size))
                size = std::numeric_limits<qint64>::max();
        }
        QTreeWidgetItem *item = newItem(parent);
        // A path with no non-empty parts is shown whole and sits at top level.
        item->setText(Name, parts.isEmpty() ? files[i].path : parts.last());
        item->setToolTip(Name, PlainTextTip(files[i].path));
        item->setText(Size, SizeText(2, files[i].length));
        item->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(Progress, progressText(files[i]));
        item->setTextAlignment(Progress, Qt::AlignRight | Qt::AlignVCenter);
        // The position in the file list, which ties the item back to m_files.
        item->setData(Name, FileRole, int(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Name, files[i].selected ? Qt::Checked : Qt::Unchecked);
        m_items[i] = item;
    }
    // Each folder gets its size text only here, once every file below it has been added.
    for (auto f = folderSizes.cbegin(); f != folderSizes.cend(); ++f) {
        f.key()->setText(Size, SizeText(2, f.value()));
        f.key()->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
    }
    tree->addTopLevelItems(topLevel);
    tree->expandAll();
    m_building = false;
    // One summary for the finished tree. A rebuild emits no selectionChanged.
    showSummary();
}

void FileSelectionTree::updateProgress(const std::vector<DownloadFile> &files)
{
    // A different number of files cannot be matched by position, so the tree is rebuilt. The boxes
    // then come from the selected flags in files, not from the user's ticks.
    if (files.size() != m_files.size()) {
        setFiles(files, m_withProgress);
        return;
    }
    m_building = true;
    for (size_t i = 0; i < files.size(); ++i) {
        // Only completed is copied. selected keeps the value setFiles gave, so changed still
        // compares against the original boxes.
        m_files[i].completed = files[i].completed;
        m_items[i]->setText(Progress, progressText(files[i]));
    }
    m_building = false;
}

std::vector<DownloadFile> FileSelectionTree::files() const
{
    // Every field from setFiles, and progress from updateProgress, is kept; only selected is read
    // from the boxes.
    std::vector<DownloadFile> files = m_files;
    for (size_t i = 0; i < files.size(); ++i)
        files[i].selected = m_items[i]->checkState(Name) == Qt::Checked;
    return files;
}

bool FileSelectionTree::requireSelection() const
{
    // An empty file list has nothing ticked, so it shows the message and returns false.
    for (const QTreeWidgetItem *item : m_items)
        if (item->checkState(Name) == Qt::Checked)
            return true;
    ShowMessage(tr("请至少选择一个文件。"), MsgError);
    return false;
}

bool FileSelectionTree::changed() const
{
    for (size_t i = 0; i < m_files.size(); ++i)
        if ((m_items[i]->checkState(Name) == Qt::Checked) != m_files[i].selected)
            return true;
    return false;
}

void FileSelectionTree::setFreeSpace(std::optional<qint64> bytes)
{
    m_free = bytes;
    showSummary();
}

void FileSelectionTree::setAll(int how)
{
    m_building = true;
    for (QTreeWidgetItem *item : m_items) {
        // Invert turns a ticked file off and any other file on. Folders follow their children.
        const bool on = how == 2 ? item->checkState(Name) != Qt::Checked : how == 1;
        item->setCheckState(Name, on ? Qt::Checked : Qt::Unchecked);
    }
    // The handler was muted for every item, so the summary and the signal come once, here.
    m_building = false;
    showSummary();
    Q_EMIT selectionChanged();
}

void FileSelectionTree::showSummary()
{
    int count = 0;
    qint64 total = 0, missing = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->checkState(Name) != Qt::Checked)
            continue;
        ++count;
        // Held at the largest size rather than wrapping round to a small one.
        const qint64 most = std::numeric_limits<qint64>::max();
        if (!CheckedAdd(total, m_files[i].length, total))
            total = most;
        // The bytes already on disk, clamped to 0..length: a negative completed counts as none,
        // and more than the length counts as all. For length 1000 and completed 400, left is 600,
        // and only that is weighed against the free space.
        const qint64 have = std::max<qint64>(0, std::min(m_files[i].completed, m_files[i].length));
        const qint64 left = m_files[i].length - have;
        if (!CheckedAdd(missing, left, missing))
            missing = most;
    }
    QString text = tr("已选 %1 个文件，共 %2").arg(count).arg(SizeText(2, total));
    // What is already there needs no room.
    const bool fits = !m_free || missing <= *m_free;
    if (m_free)
        text += tr("；可用空间 %1").arg(SizeText(2, *m_free));
    summary->setText(text);
    // An empty style sheet and tooltip clear the alarm that an earlier call may have set.
    summary->setStyleSheet(
        fits ? QString()
             : QStringLiteral("color: %1;").arg(ThemeColour(Theme::Colour::Alarm).name()));
    summary->setToolTip(fits ? QString() : tr("目标磁盘的可用空间不足"));
}
