#pragma once

#include "service/torrents/DownloadFiles.h"
#include "service/wayin/DownloadOptions.h"

#include <QDialog>
#include <optional>

class DownloadOptionsPanel;
class FileSelectionTree;
class QPushButton;
class QToolButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

// "增加下载资源": links one per line (batch ranges expanded, a pasted curl or
// aria2c command read into the fields), one torrent or metalink file, a
// folder with the folder the category rules choose, and "更多选项".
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
    // The options under "更多选项".
    DownloadOptions options() const;
    // Whether the category rules choose the folder of this download.
    std::optional<bool> sortIntoCategories() const;
    // Reads a pasted command into the link box and the fields; false when
    // the text is no command.
    bool takePastedCommand(const QString &text);

    void accept() override;
    // The fields as tall as they are, within the screen's room.
    QSize sizeHint() const override;

    // "下载网页中的视频…": the dialog closes with MediaResult and the page
    // in the link box goes to the media dialog.
    static constexpr int MediaResult = 2;
    QString mediaPage() const;
    QPushButton *mediaButton = nullptr;

    QPlainTextEdit *linkBox = nullptr;
    QLineEdit *torrentField = nullptr;
    QLineEdit *folderField = nullptr;
    QWidget *folderBrowse = nullptr;
    QCheckBox *chooseFirst = nullptr;
    QLabel *filesLabel = nullptr;
    FileSelectionTree *fileTree = nullptr;
    // Batch links and pasted commands: what the link box will add.
    QLabel *linkNote = nullptr;
    QLabel *categoryNote = nullptr;
    QCheckBox *sortByCategory = nullptr;
    QToolButton *moreToggle = nullptr;
    DownloadOptionsPanel *more = nullptr;
    // Holds every field; the buttons stay below it.
    QScrollArea *scroll = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // Grows to show what opened (more options, a torrent's files, a note),
    // as far as the screen has room, and stays on the screen.
    void fitToContent();
    void keepInsideScreen();
    QRect roomOnScreen() const;
    void showFreeSpace();
    void showLinkNote();
    // The lines of the link box that are no link, each named with the reason.
    QString linesNotLinks() const;
    void showCategory();
    void editCategories();
    QWidget *m_content = nullptr;
    // Whether it was fitted again once the window manager framed it.
    bool m_framed = false;
    QString m_pasteNote;
    // What the last paste put into the link box, and its first link: the
    // paste's note stays while they are there.
    QString m_pastedText;
    QString m_pastedLink;
    bool m_localDisk = true;
    bool m_torrentShown = false;
};
