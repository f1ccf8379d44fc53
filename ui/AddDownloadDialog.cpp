#include "ui/AddDownloadDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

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

    layout->addWidget(new QLabel(QStringLiteral("链接资源(http,ftp,tcp...)")));
    linkBox = new QPlainTextEdit;
    linkBox->setObjectName(QStringLiteral("linkBox"));
    linkBox->setFixedSize(600, 160);
    linkBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    linkBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    linkBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tab character is never part of a link; Tab moves on to the next field.
    linkBox->setTabChangesFocus(true);
    layout->addWidget(linkBox);

    layout->addWidget(new QLabel(QStringLiteral("选择[Torrent/Metalink]文件")));
    torrentField = new QLineEdit;
    torrentField->setObjectName(QStringLiteral("torrentField"));
    layout->addWidget(fieldWithBrowse(torrentField, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("请指定下载种子文件"), QString(),
                                                          QStringLiteral(".torrent (*.torrent)"));
        if (!file.isEmpty())
            torrentField->setText(file);
    }));

    layout->addWidget(new QLabel(QStringLiteral("下载文件夹")));
    folderField = new QLineEdit(folder);
    folderField->setObjectName(QStringLiteral("folderField"));
    layout->addWidget(fieldWithBrowse(
        folderField,
        [this] {
            const QString start =
                QFileInfo(folderField->text()).isDir() ? folderField->text() : QDir::homePath();
            const QString dir = QFileDialog::getExistingDirectory(
                this, QStringLiteral("请指定存在的文件夹"), start);
            if (!dir.isEmpty())
                folderField->setText(dir);
        },
        &folderBrowse));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确认"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    ok->setFixedHeight(22);
    cancel->setFixedHeight(22);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void AddDownloadDialog::setRemoteFolder()
{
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
