#pragma once

#include "service/DownloadFiles.h"

#include <QDialog>

class FileSelectionTree;
class QCheckBox;
class QLabel;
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
    // The folder is a path on another machine: typed, not browsed, and its
    // free space unknown here.
    void setRemoteFolder();
    // Shows a torrent's files for choosing; a metalink or nothing hides them.
    void setTorrent(const QString &path);
    // The torrent's files to download ("select-file"); empty for all of them.
    QString selectFile() const;
    // "下载前选择文件": magnet links wait for their files to be chosen.
    bool chooseMagnetFiles() const;

    void accept() override;

    QPlainTextEdit *linkBox = nullptr;
    QLineEdit *torrentField = nullptr;
    QLineEdit *folderField = nullptr;
    QWidget *folderBrowse = nullptr;
    QCheckBox *chooseFirst = nullptr;
    QLabel *filesLabel = nullptr;
    FileSelectionTree *fileTree = nullptr;

private:
    void showFreeSpace();
    bool m_localDisk = true;
    bool m_torrentShown = false;
};
