#pragma once

#include <QHash>
#include <QString>

// Decides which downloads are announced on the desktop: each one once when
// it finishes or fails, and none that had already finished when the program
// first saw the engine's list.
class FinishWatch
{
public:
    enum class Outcome { None, Finished, Failed };

    // One download of a pass, with the status the list shows ("done"
    // included). followedUp: the download only fetched what the engine goes
    // on with (a torrent file behind a link), which is no result of its own.
    // Returns what to announce for it now.
    Outcome see(const QString &gid, const QString &status, bool followedUp);
    // Ends a pass; the first pass only takes note of what is there.
    void passDone() { m_started = true; }

private:
    QHash<QString, Outcome> m_last;
    bool m_started = false;
};

// A download to announce: its outcome, the name the list shows, its file.
struct FinishedDownload
{
    FinishWatch::Outcome outcome;
    QString name;
    QString path;
};
