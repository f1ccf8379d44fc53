#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// A BitTorrent tracker over HTTP/1.1 on 127.0.0.1 for tests, running in
// threads of its own like HttpServer, so that two engines on this machine
// can find each other without DHT or any other network.
//
// GET /announce with info_hash, peer_id and port records the caller (the
// address it connected from, the port it gave) under that info hash and
// answers the other peers of the same hash: 6 bytes each with compact=1,
// else a list of dictionaries. event=stopped forgets the caller. A request
// that is too large, not a GET of /announce, or lacks a 20-byte info_hash,
// a 20-byte peer_id or a valid port gets 400.
class Tracker
{
public:
    Tracker();
    ~Tracker(); // stops listening and joins every thread
    Tracker(const Tracker &) = delete;
    Tracker &operator=(const Tracker &) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/announce"
    QString announceUrl() const;
    // Seconds a client is told to wait before its next announce.
    void setInterval(int seconds);

    // Announces answered so far (not counting those refused with 400).
    int announceCount() const;
    // Peers known now for an info hash in hex, as InfoHashOfTorrent gives it.
    int peerCount(const QString &infoHash) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
