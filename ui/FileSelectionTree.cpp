#include "ui/FileSelectionTree.h"

#include "sys/Fun.h"
#include "ui/Messages.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { Name, Size, Progress };
// The position of a file's line in the list it came from; folders hold -1.
constexpr int FileRole = Qt::UserRole + 1;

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
    tree->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("进度")});
    tree->setUniformRowHeights(true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(Size, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(Progress, QHeaderView::ResizeToContents);
    layout->addWidget(tree, 1);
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
        const char *caption, *name;
        int how;
    } buttons[] = {
        {"全选", "selectAll", 1}, {"全不选", "selectNone", 0}, {"反选", "invertSelection", 2}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.caption));
        button->setObjectName(QString::fromLatin1(b.name));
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
    m_building = true;
    m_files = files;
    m_withProgress = withProgress;
    tree->clear();
    tree->setColumnHidden(Progress, !withProgress);
    m_items.assign(files.size(), nullptr);
    QHash<QString, QTreeWidgetItem *> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        const QStringList parts = files[i].path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QTreeWidgetItem *parent = nullptr;
        QString folderPath;
        for (int p = 0; p + 1 < parts.size(); ++p) {
            folderPath += QLatin1Char('/') + parts[p];
            QTreeWidgetItem *&folder = folders[folderPath];
            if (!folder) {
                folder = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                folder->setText(Name, parts[p]);
                folder->setData(Name, FileRole, -1);
                folder->setFlags(folder->flags() | Qt::ItemIsUserCheckable |
                                 Qt::ItemIsAutoTristate);
                folder->setExpanded(true);
            }
            parent = folder;
        }
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(Name, parts.isEmpty() ? files[i].path : parts.last());
        item->setToolTip(Name, files[i].path);
        item->setText(Size, SizeText(2, files[i].length));
        item->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(Progress, progressText(files[i]));
        item->setTextAlignment(Progress, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(Name, FileRole, int(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Name, files[i].selected ? Qt::Checked : Qt::Unchecked);
        m_items[i] = item;
    }
    // Folder sizes: the sum of what lies below them.
    for (QTreeWidgetItem *folder : std::as_const(folders)) {
        qint64 total = 0;
        QList<QTreeWidgetItem *> pending{folder};
        while (!pending.isEmpty()) {
            QTreeWidgetItem *item = pending.takeLast();
            const int index = item->data(Name, FileRole).toInt();
            if (index >= 0)
                total += files[size_t(index)].length;
            for (int c = 0; c < item->childCount(); ++c)
                pending << item->child(c);
        }
        folder->setText(Size, SizeText(2, total));
        folder->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_building = false;
    showSummary();
}

void FileSelectionTree::updateProgress(const std::vector<DownloadFile> &files)
{
    if (files.size() != m_files.size()) {
        setFiles(files, m_withProgress);
        return;
    }
    m_building = true;
    for (size_t i = 0; i < files.size(); ++i) {
        m_files[i].completed = files[i].completed;
        m_items[i]->setText(Progress, progressText(files[i]));
    }
    m_building = false;
}

std::vector<DownloadFile> FileSelectionTree::files() const
{
    std::vector<DownloadFile> files = m_files;
    for (size_t i = 0; i < files.size(); ++i)
        files[i].selected = m_items[i]->checkState(Name) == Qt::Checked;
    return files;
}

bool FileSelectionTree::requireSelection() const
{
    for (const QTreeWidgetItem *item : m_items)
        if (item->checkState(Name) == Qt::Checked)
            return true;
    ShowMessage(QStringLiteral("请至少选择一个文件。"), MsgError);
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
        const bool on = how == 2 ? item->checkState(Name) != Qt::Checked : how == 1;
        item->setCheckState(Name, on ? Qt::Checked : Qt::Unchecked);
    }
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
        total += m_files[i].length;
        missing += m_files[i].length - std::max<qint64>(m_files[i].completed, 0);
    }
    QString text = QStringLiteral("已选 %1 个文件，共 %2").arg(count).arg(SizeText(2, total));
    // What is already there needs no room.
    const bool fits = !m_free || missing <= *m_free;
    if (m_free)
        text += QStringLiteral("；可用空间 %1").arg(SizeText(2, *m_free));
    summary->setText(text);
    summary->setStyleSheet(fits ? QString() : QStringLiteral("color: #d00000;"));
    summary->setToolTip(fits ? QString() : QStringLiteral("目标磁盘的可用空间不足"));
}
