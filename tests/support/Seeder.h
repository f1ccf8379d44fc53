#pragma once

#include <QProcess>
#include <QString>
#include <memory>

// A second aria2c (from PATH) that seeds one torrent whose payload is
// already complete below folder, for as long as it lives: the peer from
// which an engine under test fetches a magnet link's metadata and pieces.
// It finds peers only through the torrent's announce URL (a Tracker), never
// through DHT, local discovery or peer exchange, and it listens on a port of
// its own on 127.0.0.1.
class Seeder
{
public:
    Seeder(const QString &torrentFile, const QString &folder);
    ~Seeder(); // kills it and waits
    Seeder(const Seeder &) = delete;
    Seeder &operator=(const Seeder &) = delete;

    // Starts it and waits until it has checked the payload and listens for
    // peers; false when it did not get there within timeoutMs.
    bool start(int timeoutMs = 20000);
    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    // Its log (next to the torrent file), for the message of a failed test.
    QString logPath() const { return m_torrentFile + QStringLiteral(".seeder.log"); }
    QByteArray log() const;

private:
    QString m_torrentFile;
    QString m_folder;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};
