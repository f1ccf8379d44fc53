/*
 * Edits the ordered list of category rules in a table, one row per rule, with the columns given by
 * Column. rules() reads the rows back into rules and setRules() rebuilds the rows from them;
 * reordering goes through both. Cell edits, the add, remove and move buttons, restoring the
 * defaults and typing a sample link all lead to showPreview, which refills the read-only "保存到"
 * column through showFolders and says where the sample link would be saved. Nothing is stored
 * until accept, which checks the rules, saves them and the on/off switch, and closes only when
 * both saves succeed.
 */
#include "ui/CategoriesDialog.h"

#include "ui/Messages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The last column is not edited: where the rule's downloads go.
enum Column { Name, Extensions, Hosts, Folder, Connections, SpeedLimit, SavedTo, ColumnCount };

} // namespace

CategoriesDialog::CategoriesDialog(const QString &downloadFolder, QWidget *parent)
    : QDialog(parent), m_downloadFolder(downloadFolder)
{
    setWindowTitle(tr("分类规则"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);

    enabled = new QCheckBox(tr("按分类把新下载存放到不同的文件夹"));
    enabled->setObjectName(QStringLiteral("categoriesOn"));
    enabled->setChecked(Categories::Enabled());
    layout->addWidget(enabled);
    auto *hint =
        new QLabel(tr("从上到下依次比较，第一条相符的规则决定文件夹。扩展名和网站用空格分隔；"
                      "网站也包括其子域名。文件夹留空为下载文件夹下与分类同名的子文件夹，"
                      "“.”为下载文件夹本身。"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    table = new QTableWidget(0, ColumnCount);
    table->setObjectName(QStringLiteral("categoryTable"));
    table->setAccessibleName(tr("分类规则"));
    table->setHorizontalHeaderLabels(
        {tr("分类"), tr("扩展名"), tr("网站（可选）"), tr("文件夹"), tr("连接数"), tr("限速"),
         tr("保存到")});
    table->horizontalHeader()->setSectionResizeMode(Extensions, QHeaderView::Stretch);
    table->setColumnWidth(Name, 70);
    table->setColumnWidth(Hosts, 110);
    table->setColumnWidth(Folder, 110);
    table->setColumnWidth(Connections, 55);
    table->setColumnWidth(SpeedLimit, 55);
    table->setColumnWidth(SavedTo, 220);
    // A long path keeps both ends: the download folder and the category.
    table->setTextElideMode(Qt::ElideMiddle);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setMinimumSize(900, 280);
    layout->addWidget(table);
    // showFolders blocks the table's signals while it writes the "保存到" cells, so its own writes do
    // not start another preview.
    connect(table, &QTableWidget::itemChanged, this, &CategoriesDialog::showPreview);

    auto *buttons = new QHBoxLayout;
    // Makes one button in the row below the table; slot may be any callable, and the connection is
    // tied to the dialog.
    auto button = [this, buttons](const QString &text, const char *name, auto slot) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(tr("添加"), "addRule", [this] {
        // Every column gets an item, so the item lookups for "保存到" and the name just below never
        // find an empty cell.
        const int row = table->rowCount();
        table->insertRow(row);
        for (int c = 0; c < ColumnCount; ++c)
            table->setItem(row, c, new QTableWidgetItem);
        // These flags leave out ItemIsEditable, so the computed folder can be selected but not
        // typed over.
        table->item(row, SavedTo)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->item(row, Name)->setText(tr("新分类"));
        table->setCurrentCell(row, Name);
        table->editItem(table->item(row, Name));
    });
    button(tr("删除"), "removeRule", [this] {
        // Without a current row nothing is removed, but the preview is still refreshed.
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
        showPreview();
    });
    button(tr("上移"), "ruleUp", [this] { moveRow(-1); });
    button(tr("下移"), "ruleDown", [this] { moveRow(1); });
    // This replaces every row with the defaults; they are stored only if the dialog is accepted.
    button(tr("恢复默认"), "defaultRules", [this] { setRules(Categories::Defaults()); });
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *previewRow = new QHBoxLayout;
    previewRow->addWidget(new QLabel(tr("试一个链接：")));
    sampleLink = new QLineEdit;
    sampleLink->setObjectName(QStringLiteral("sampleLink"));
    sampleLink->setAccessibleName(tr("试一个链接"));
    sampleLink->setPlaceholderText(QStringLiteral("https://example.com/video.mp4"));
    previewRow->addWidget(sampleLink, 1);
    layout->addLayout(previewRow);
    preview = new QLabel;
    preview->setObjectName(QStringLiteral("categoryPreview"));
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(preview);
    connect(sampleLink, &QLineEdit::textChanged, this, &CategoriesDialog::showPreview);

    layout->addLayout(AcceptCancelRow(this, tr("确定"), 22));
    // The rules are filled in last because showPreview reads the sample link and the preview
    // label, which exist only from this point.
    setRules(Categories::Load());
}

Categories::Rules CategoriesDialog::rules() const
{
    Categories::Rules rules;
    // Runs of spaces, commas and semicolons count as one separator: "mp4, .MKV;;avi" lowercases
    // and splits into "mp4", ".mkv" and "avi".
    const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    for (int row = 0; row < table->rowCount(); ++row) {
        auto text = [this, row](int column) {
            const QTableWidgetItem *item = table->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        CategoryRule rule{text(Name),
                          text(Extensions).toLower().split(separators, Qt::SkipEmptyParts),
                          text(Hosts).toLower().split(separators, Qt::SkipEmptyParts),
                          text(Folder),
                          text(Connections),
                          text(SpeedLimit)};
        // Any number of leading dots go: "..zip" becomes "zip", and an entry of only dots becomes
        // empty and is dropped below.
        for (QString &ext : rule.extensions)
            while (ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
        rule.extensions.removeAll(QString());
        rules.push_back(std::move(rule));
    }
    return rules;
}

void CategoriesDialog::setRules(const Categories::Rules &rules)
{
    // Without the blocker each new cell would fire itemChanged and redo the preview; it is done
    // once, after the whole table is rebuilt.
    const QSignalBlocker quiet(table);
    table->setRowCount(0);
    for (const CategoryRule &rule : rules) {
        const int row = table->rowCount();
        table->insertRow(row);
        // The "保存到" cell starts empty; showFolders fills it in during the showPreview call at the
        // end.
        const QString cells[ColumnCount] = {rule.name,
                                            rule.extensions.join(QLatin1Char(' ')),
                                            rule.hosts.join(QLatin1Char(' ')),
                                            rule.folder,
                                            rule.connections,
                                            rule.speedLimit,
                                            QString()};
        for (int c = 0; c < ColumnCount; ++c)
            table->setItem(row, c, new QTableWidgetItem(cells[c]));
        table->item(row, SavedTo)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    showPreview();
}

void CategoriesDialog::moveRow(int by)
{
    const int from = table->currentRow();
    const int to = from + by;
    // Nothing happens with no row selected, or when moving the first rule up or the last one down.
    if (from < 0 || to < 0 || to >= table->rowCount())
        return;
    // The two rules are swapped and the table is rebuilt, then the moved rule stays selected, so
    // repeated clicks keep moving the same rule.
    Categories::Rules all = rules();
    std::swap(all[size_t(from)], all[size_t(to)]);
    setRules(all);
    table->setCurrentCell(to, Name);
}

void CategoriesDialog::showFolders()
{
    // Each rule says where it leads, as it is typed.
    const QSignalBlocker quiet(table);
    const Categories::Rules current = rules();
    // rules() gives one rule per row, and the loop stops at whichever count is smaller.
    for (int row = 0; row < table->rowCount() && row < int(current.size()); ++row) {
        QTableWidgetItem *item = table->item(row, SavedTo);
        if (!item)
            continue;
        const QString folder = Categories::FolderOf(current[size_t(row)], m_downloadFolder);
        // Only a changed folder is written, and its tooltip is updated along with it.
        if (item->text() != folder) {
            item->setText(folder);
            item->setToolTip(PlainTextTip(folder));
        }
    }
}

void CategoriesDialog::showPreview()
{
    showFolders();
    const QString link = sampleLink->text().trimmed();
    // With no sample link the rules are not checked, but the "保存到" column above has already been
    // refreshed.
    if (link.isEmpty()) {
        preview->setText(tr("输入一个链接，看它会保存到哪里。"));
        return;
    }
    const Categories::Rules current = rules();
    // A problem found by Check is shown instead of a result, so Decide only runs on rules that
    // Check accepts.
    if (const QString problem = Categories::Check(current); !problem.isEmpty()) {
        preview->setText(problem);
        return;
    }
    const Categories::Decision decision =
        Categories::Decide(current, Categories::OfLink(link), m_downloadFolder);
    // An empty category means no rule matched; the folder the link would go to is still shown.
    preview->setText(decision.category.isEmpty()
                         ? tr("此链接将保存到 %1（没有相符的分类）").arg(decision.folder)
                         : tr("此链接将保存到 %1（%2）").arg(decision.folder, decision.category));
}

void CategoriesDialog::accept()
{
    const Categories::Rules current = rules();
    // Rules that fail the check keep the dialog open and show a warning.
    if (const QString problem = Categories::Check(current); !problem.isEmpty()) {
        ShowMessage(problem, MsgWarning);
        return;
    }
    // The rules are saved first; if that fails the switch is not saved, and if only the switch
    // fails the rules stay saved while the dialog stays open.
    if (!Categories::Save(current) || !Categories::SetEnabled(enabled->isChecked())) {
        ShowMessage(tr("分类规则无法保存到设置文件。"), MsgError);
        return;
    }
    QDialog::accept();
}
