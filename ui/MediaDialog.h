#pragma once

#include "service/media/MediaResolver.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

// "下载网页中的视频": the resolver asked about one page off the window's
// thread, then its title, duration and formats (video with audio, audio
// alone), subtitles by language, or a playlist's entries with boxes. The best
// choice is selected, so Return takes it. Closing the dialog stops the run.
class MediaDialog : public QDialog
{
    Q_OBJECT
public:
    MediaDialog(const QString &page, const QString &folder, QWidget *parent = nullptr);
    ~MediaDialog() override;

    // What was chosen: one per file to add (a playlist gives one per entry
    // chosen, each with its best choice).
    struct Pick
    {
        media::MediaInfo info;
        int option = -1;
        QStringList subtitles;
    };
    const std::vector<Pick> &picks() const { return m_picks; }
    QString folder() const;

    void accept() override;
    void reject() override;

    QLabel *status = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *detailLabel = nullptr;
    QTreeWidget *formats = nullptr;
    QListWidget *subtitleList = nullptr;
    QListWidget *entries = nullptr;
    QPushButton *moreEntries = nullptr;
    QLineEdit *folderField = nullptr;
    // Hidden for a folder on another machine: it is typed, not browsed.
    QWidget *folderBrowse = nullptr;
    QLabel *versionLabel = nullptr;
    QPushButton *okButton = nullptr;

    // Entries a playlist shows at a time.
    static constexpr int EntriesShown = 200;

private:
    void resolve(const QString &page);
    void resolved(const media::Resolution &resolution);
    void showMedia(const media::MediaInfo &info);
    void showPlaylist(const media::MediaInfo &info);
    void showMoreEntries();
    void resolveNextEntry();
    void fail(const QString &why);

    QString m_executable;
    std::unique_ptr<media::ResolveJob> m_job;
    media::MediaInfo m_info;
    std::vector<Pick> m_picks;
    QStringList m_entryQueue; // chosen entries of a playlist still to resolve
    int m_entryTotal = 0;
    QStringList m_entryFailures;
};

// The options of info that the program can fetch, in their order (best first).
std::vector<int> FetchableOptions(const media::MediaInfo &info);
// How one option reads in the list: "1080p 60fps avc1 · mp4 · 12.3 MB".
QString OptionText(const media::MediaInfo &info, const media::Option &option);
