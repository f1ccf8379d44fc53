/*
 * Edits one engine option in a fixed-size dialog whose value control is chosen from the current
 * value: a check box, a 32-bit spin box, or a text field with a browse button that picks a folder
 * or a file. The constructor gets the kind from EditorKindFor and builds the matching control
 * through createValueControl, which sets exactly one of m_check, m_spin and m_path. newValue reads
 * the result back from whichever one is set. The option's manual link is routed through golink,
 * which passes only web links to the replaceable opener.
 */
#include "ui/GlobalOptionEditor.h"

#include "platform/Shell.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {

// The check box's fixed width.
const int BoolWidth = 410;
const int IntWidth = 120;
// Paths are long; their field gets the width of the check box row.
const int PathMinimumWidth = 410;
// Keeps the dialog of a narrow control (the spin field) from shrinking to it.
const int DefaultMinimumWidth = 300;

// Base 10 only: a value outside int fails, as does a hex form such as "0x10".
bool isInt32(const QString &value)
{
    bool ok = false;
    value.toInt(&ok, 10);
    return ok;
}

} // namespace

QString EditorKindFor(const QString &name, const QString &value)
{
    // The order decides the kind. "true" or "false" is a bool, and a number is an int, whatever
    // the name. "dir" is checked only for other text. An empty value fails toInt, so it gets a
    // file field unless the name is dir.
    if (value == QLatin1String("true") || value == QLatin1String("false"))
        return QStringLiteral("bool");
    if (isInt32(value))
        return QStringLiteral("int");
    if (name == QLatin1String("dir"))
        return QStringLiteral("dir");
    return QStringLiteral("file");
}

QString ManualLinkFor(const QString &name)
{
    QUrl url(QStringLiteral("https://aria2.github.io/manual/en/html/aria2c.html"));
    // The fragment is "cmdoption-" followed by the option name. FullyEncoded percent-encodes any
    // character of the name that cannot stand in a URL.
    url.setFragment(QStringLiteral("cmdoption-") + name);
    return url.toString(QUrl::FullyEncoded);
}

GlobalOptionEditor::GlobalOptionEditor(const QString &name, const QString &value,
                                       const QString &defaultValue, QWidget *parent)
    : QDialog(parent), m_kind(EditorKindFor(name, value)), m_opener(platform::openTarget)
{
    setWindowTitle(tr("编辑全局配置"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    // The dialog takes exactly the layout's size hint, so the widths set on the controls decide
    // its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(new QLabel(tr("默认值:"), this));
    auto *defaultEdit = new QLineEdit(defaultValue, this);
    defaultEdit->setObjectName(QStringLiteral("defaultEdit"));
    defaultEdit->setPlaceholderText(defaultValue);
    defaultEdit->setEnabled(false);
    defaultEdit->setMinimumWidth(DefaultMinimumWidth);
    layout->addWidget(defaultEdit);

    auto *nameLabel = new QLabel(name + tr("属性值:"), this);
    // The name comes from the engine, which may be another machine's.
    nameLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(nameLabel);
    // Must run before the loop below, which reads m_spin and m_path.
    layout->addWidget(createValueControl(value));
    // A screen reader names the field after its label, the "..." after the field.
    for (QWidget *field : {static_cast<QWidget *>(m_spin), static_cast<QWidget *>(m_path)})
        if (field)
            field->setAccessibleName(nameLabel->text());
    // The browse button exists only for the dir and file kinds; otherwise findChild returns null.
    if (auto *browse = findChild<QPushButton *>(QStringLiteral("browseButton")))
        browse->setAccessibleName(tr("浏览: %1").arg(nameLabel->text()));

    auto *link = new QLabel(this);
    link->setObjectName(QStringLiteral("manualLink"));
    QFont linkFont = link->font();
    linkFont.setPointSize(10);
    link->setFont(linkFont);
    // Rich text for the link. The label does not open it itself: linkActivated goes to golink,
    // which checks the scheme.
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setOpenExternalLinks(false);
    link->setText(
        tr("具体可以参考: <a href=\"%1\">%2</a>")
            .arg(ManualLinkFor(name).toHtmlEscaped(), (name + QLatin1Char('?')).toHtmlEscaped()));
    connect(link, &QLabel::linkActivated, this, &GlobalOptionEditor::golink);
    layout->addWidget(link);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(tr("确认"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setFixedHeight(22);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFixedHeight(22);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QWidget *GlobalOptionEditor::createValueControl(const QString &value)
{
    if (m_kind == QLatin1String("bool")) {
        m_check = new QCheckBox(QStringLiteral("\u3000") + tr("开启(True)"), this);
        m_check->setObjectName(QStringLiteral("valueCheck"));
        m_check->setFixedWidth(BoolWidth);
        // The kind guarantees the value is "true" or "false" here, and only "true" ticks the box.
        m_check->setChecked(value == QLatin1String("true"));
        return m_check;
    }
    if (m_kind == QLatin1String("int")) {
        m_spin = new QSpinBox(this);
        m_spin->setObjectName(QStringLiteral("valueSpin"));
        // The full int range, so any value isInt32 accepted is shown without clamping.
        m_spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        m_spin->setValue(value.toInt());
        m_spin->setFixedWidth(IntWidth);
        return m_spin;
    }

    auto *row = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    m_path = new QLineEdit(value, row);
    m_path->setObjectName(QStringLiteral("valueEdit"));
    m_path->setMinimumWidth(PathMinimumWidth);
    auto *browse = new QPushButton(QStringLiteral("..."), row);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setToolTip(m_kind == QLatin1String("dir") ? tr("请指定存在的文件夹")
                                                      : tr("请指定文件路径"));
    // Not auto-default, so Enter in the path field triggers OK, not the browser.
    browse->setAutoDefault(false);
    rowLayout->addWidget(m_path, 1);
    rowLayout->addWidget(browse);
    if (m_kind == QLatin1String("dir"))
        connect(browse, &QPushButton::clicked, this, &GlobalOptionEditor::browseFolder);
    else
        connect(browse, &QPushButton::clicked, this, &GlobalOptionEditor::browseFile);
    return row;
}

void GlobalOptionEditor::browseFolder()
{
    const QString current = m_path->text().trimmed();
    // The picker starts in the current folder only if it exists as a folder. Otherwise an empty
    // start leaves the choice to the dialog.
    const QString start = QFileInfo(current).isDir() ? current : QString();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("请指定存在的文件夹"), start);
    // A cancelled picker returns an empty string, which leaves the field unchanged.
    if (!folder.isEmpty())
        m_path->setText(folder);
}

void GlobalOptionEditor::browseFile()
{
    const QFileInfo current(m_path->text().trimmed());
    QFileDialog picker(this, tr("请指定文件路径"));
    // Many of these options name files the engine creates, so a new name is allowed.
    picker.setFileMode(QFileDialog::AnyFile);
    // Open mode asks no overwrite question for an existing file, which is only being named here.
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file presets the picker's folder and name.
    if (current.isFile()) {
        picker.setDirectory(current.absolutePath());
        picker.selectFile(current.fileName());
    }
    if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty())
        m_path->setText(picker.selectedFiles().constFirst());
}

QString GlobalOptionEditor::newValue() const
{
    // Exactly one control exists, and they are tested in the same order createValueControl makes
    // them.
    if (m_check)
        return m_check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (m_spin)
        return QString::number(m_spin->value());
    return m_path ? m_path->text().trimmed() : QString();
}

void GlobalOptionEditor::golink(const QString &link)
{
    // Only web addresses are opened; anything else in a link does nothing.
    const QUrl url(link);
    // A relative or scheme-less link has an empty scheme and is ignored, like any other scheme.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return;
    // A null opener set through setUrlOpener makes the link do nothing. The opener's result is not
    // used.
    if (m_opener)
        m_opener(link);
}
