#include "ui/AddDownloadDialog.h"

#include "app/SettingsStore.h"
#include "sys/Items.h"
#include "ui/FileSelectionTree.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QWidget *fieldWithBrowse(QLineEdit *field, const std::function<void()> &browse,
                         QWidget **browseButton = nullptr)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    field->setReadOnly(true);
    layout->addWidget(field);
    auto *button = new QToolButton;
    button->setText(QStringLiteral("..."));
    // "..." says nothing to a screen reader: the button is named after its field.
    button->setAccessibleName(
        QCoreApplication::translate("AddDownloadDialog", "浏览: %1").arg(field->accessibleName()));
    button->setToolTip(button->accessibleName());
    QObject::connect(button, &QToolButton::clicked, field, browse);
    layout->addWidget(button);
    if (browseButton)
        *browseButton = button;
    return row;
}

} // namespace

AddDownloadDialog::AddDownloadDialog(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("增加下载资源"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *linksLabel = new QLabel(QStringLiteral("链接资源(http,ftp,tcp...)"));
    layout->addWidget(linksLabel);
    linkBox = new QPlainTextEdit;
    linkBox->setObjectName(QStringLiteral("linkBox"));
    linksLabel->setBuddy(linkBox);
    linkBox->setAccessibleName(tr("链接资源"));
    linkBox->setAccessibleDescription(tr("每行一个链接"));
    linkBox->setFixedSize(600, 160);
    linkBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    linkBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    linkBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tab character is never part of a link; Tab moves on to the next field.
    linkBox->setTabChangesFocus(true);
    layout->addWidget(linkBox);
    chooseFirst = new QCheckBox(QStringLiteral("下载前选择文件"));
    chooseFirst->setObjectName(QStringLiteral("chooseFirst"));
    chooseFirst->setToolTip(QStringLiteral("磁力链接取得元数据后先暂停，选好要下载的文件再开始"));
    chooseFirst->setChecked(ReadSetting(QStringLiteral("ChooseMagnetFiles")) == QLatin1String("1"));
    layout->addWidget(chooseFirst);

    auto *torrentLabel = new QLabel(QStringLiteral("选择[Torrent/Metalink]文件"));
    layout->addWidget(torrentLabel);
    torrentField = new QLineEdit;
    torrentField->setObjectName(QStringLiteral("torrentField"));
    torrentLabel->setBuddy(torrentField);
    torrentField->setAccessibleName(tr("Torrent/Metalink 文件"));
    layout->addWidget(fieldWithBrowse(torrentField, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("请指定下载种子文件"), QString(),
                                         QStringLiteral(".torrent (*.torrent)"));
        if (!file.isEmpty())
            setTorrent(file);
    }));
    filesLabel = new QLabel(QStringLiteral("种子中的文件"));
    layout->addWidget(filesLabel);
    fileTree = new FileSelectionTree;
    fileTree->setFixedSize(600, 220);
    layout->addWidget(fileTree);
    filesLabel->hide();
    fileTree->hide();

    auto *folderLabel = new QLabel(QStringLiteral("下载文件夹"));
    layout->addWidget(folderLabel);
    folderField = new QLineEdit(folder);
    folderField->setObjectName(QStringLiteral("folderField"));
    folderLabel->setBuddy(folderField);
    folderField->setAccessibleName(tr("下载文件夹"));
    layout->addWidget(fieldWithBrowse(
        folderField,
        [this] {
            const QString start =
                QFileInfo(folderField->text()).isDir() ? folderField->text() : QDir::homePath();
            const QString dir = QFileDialog::getExistingDirectory(
                this, QStringLiteral("请指定存在的文件夹"), start);
            if (!dir.isEmpty()) {
                folderField->setText(dir);
                showFreeSpace();
            }
        },
        &folderBrowse));

    layout->addLayout(AcceptCancelRow(this, QStringLiteral("确认"), 22));
}

void AddDownloadDialog::setTorrent(const QString &path)
{
    torrentField->setText(path);
    const TorrentContent content = IsMetalinkFile(path)
                                       ? TorrentContent()
                                       : ReadTorrentFile(QString(path).remove(QLatin1Char('"')));
    m_torrentShown = content.ok;
    filesLabel->setVisible(content.ok);
    fileTree->setVisible(content.ok);
    if (!content.ok)
        return;
    filesLabel->setText(QStringLiteral("种子中的文件：%1").arg(content.name));
    fileTree->setFiles(content.files, false);
    showFreeSpace();
}

void AddDownloadDialog::showFreeSpace()
{
    if (!m_torrentShown)
        return;
    if (!m_localDisk) {
        fileTree->setFreeSpace(std::nullopt);
        return;
    }
    // The folder may not exist yet: the engine makes it on the disk of the
    // nearest folder above it that does.
    QDir dir(folderField->text().trimmed());
    while (!dir.exists() && !dir.isRoot() && !dir.path().isEmpty() && dir.cdUp()) {
    }
    const QStorageInfo storage(dir.path());
    fileTree->setFreeSpace(storage.isValid() && !folderField->text().trimmed().isEmpty()
                               ? std::optional<qint64>(storage.bytesAvailable())
                               : std::nullopt);
}

QString AddDownloadDialog::selectFile() const
{
    if (!m_torrentShown)
        return QString();
    const std::vector<DownloadFile> files = fileTree->files();
    const bool all =
        std::all_of(files.begin(), files.end(), [](const DownloadFile &f) { return f.selected; });
    return all ? QString() : SelectFileOption(files);
}

bool AddDownloadDialog::chooseMagnetFiles() const
{
    return chooseFirst->isChecked();
}

void AddDownloadDialog::accept()
{
    if (m_torrentShown && !fileTree->requireSelection())
        return;
    GetOrSet(QStringLiteral("ChooseMagnetFiles"),
             chooseFirst->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    QDialog::accept();
}

void AddDownloadDialog::setRemoteFolder()
{
    m_localDisk = false;
    folderField->setReadOnly(false);
    folderField->setPlaceholderText(QStringLiteral("远程服务所在机器上的文件夹"));
    folderField->setToolTip(QStringLiteral("远程服务所在机器上的文件夹"));
    folderBrowse->hide();
}

QString AddDownloadDialog::links() const
{
    return linkBox->toPlainText();
}

QString AddDownloadDialog::torrent() const
{
    return torrentField->text();
}

QString AddDownloadDialog::folder() const
{
    return folderField->text();
}
