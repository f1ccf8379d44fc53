#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

// "增加下载资源": links one per line, one torrent or metalink file, a folder.
class AddDownloadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddDownloadDialog(const QString &folder, QWidget *parent = nullptr);

    QString links() const;
    QString torrent() const;
    QString folder() const;
    // The folder is a path on another machine: typed, not browsed.
    void setRemoteFolder();

    QPlainTextEdit *linkBox = nullptr;
    QLineEdit *torrentField = nullptr;
    QLineEdit *folderField = nullptr;
    QWidget *folderBrowse = nullptr;
};
