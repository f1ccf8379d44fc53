/*
 * Runs an HTTP announce tracker on loopback. An acceptor thread owns a QTcpServer and starts one
 * thread per connection. Each connection thread reads the request head, parses the announce,
 * updates the shared swarm table under a mutex, and answers with the other peers. All threads
 * share one State: the constructor blocks until the acceptor reports its port, and the destructor
 * raises the stop flag, joins the acceptor, then joins every connection thread.
 */
#include "Tracker.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace {

struct Peer
{
    QByteArray id;
    QHostAddress address;
    quint16 port = 0;
};

// An announce is one short GET line with a few headers.
constexpr qsizetype MaxRequestBytes = 8192;

} // namespace

struct Tracker::State
{
    // stop and interval are atomics that threads read without the mutex; the mutex guards
    // announces, swarms and connections.
    std::atomic<bool> stop{false};
    std::atomic<int> interval{5};
    // Written once by the constructor, before any caller can read it.
    int port = 0;
    mutable QMutex mutex;
    int announces = 0;
    // Peers by raw info hash, each keyed by its address and port: an engine
    // started again on the same port takes a new peer id, and its old entry
    // must not live on as a second peer.
    QMap<QByteArray, QMap<QString, Peer>> swarms;
    std::vector<std::unique_ptr<QThread>> connections;
    std::unique_ptr<QThread> acceptor;
};

namespace {

// Overriding incomingConnection hands over the raw descriptor instead of a QTcpSocket, so the
// socket can be created in the thread that uses it.
class Listener : public QTcpServer
{
public:
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

QByteArray text(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size()) + ':' + bytes;
}

QByteArray integer(qint64 value)
{
    return 'i' + QByteArray::number(value) + 'e';
}

void reply(Tracker::State &state, QTcpSocket &socket, int status, const QByteArray &body)
{
    socket.write(
        "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Bad Request") +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body);
    // Flushes in 100 ms steps and ends early on stop or a dropped client, so the destructor's
    // joins never wait on a client that stops reading.
    while (socket.bytesToWrite() > 0 && !state.stop &&
           socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForBytesWritten(100);
}

QByteArray failure(const QByteArray &reason)
{
    return "d14:failure reason" + text(reason) + 'e';
}

// The request head up to its blank line; nothing when it is too large, the
// client goes away or the server stops.
std::optional<QByteArray> readHead(Tracker::State &state, QTcpSocket &socket)
{
    QByteArray buffer;
    QElapsedTimer timer;
    timer.start();
    while (!buffer.contains("\r\n\r\n")) {
        // The size check runs before each read, so at most MaxRequestBytes + 1 bytes are ever
        // held.
        if (state.stop || timer.elapsed() > 10000 || buffer.size() > MaxRequestBytes)
            return std::nullopt;
        // The 50 ms wait keeps the stop flag polled; a timeout on a socket that is still connected
        // just loops again.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(50)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            continue;
        }
        // Reads only up to MaxRequestBytes + 1 in total, so an oversized head is caught on the
        // next pass.
        buffer += socket.read(MaxRequestBytes + 1 - buffer.size());
    }
    return buffer.left(buffer.indexOf("\r\n\r\n"));
}

struct Announce
{
    QByteArray infoHash;
    QByteArray peerId;
    quint16 port = 0;
    bool compact = false;
    QByteArray event;
};

// The announce in the request line, or the reason it is refused.
std::optional<Announce> parseAnnounce(const QByteArray &requestLine, QByteArray &reason)
{
    const QList<QByteArray> parts = requestLine.split(' ');
    // The request line must split into exactly three space-separated parts.
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1.")) {
        reason = "not a GET request";
        return std::nullopt;
    }
    const QByteArray target = parts[1];
    const qsizetype question = target.indexOf('?');
    if ((question < 0 ? target : target.left(question)) != "/announce") {
        reason = "unknown path";
        return std::nullopt;
    }
    QMap<QByteArray, QByteArray> query;
    const QByteArray queryText = question < 0 ? QByteArray() : target.mid(question + 1);
    for (const QByteArray &pair : queryText.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // Pairs without '=' or with an empty name are dropped; a repeated name keeps its last
        // value.
        if (equals <= 0)
            continue;
        // Percent-decoding yields the raw 20-byte info_hash and peer_id.
        query.insert(pair.left(equals), QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
    }
    Announce announce;
    announce.infoHash = query.value("info_hash");
    announce.peerId = query.value("peer_id");
    bool ok = false;
    const uint port = query.value("port").toUInt(&ok);
    // The port is truncated here but checked below against the unconverted value, so 70000 is
    // refused rather than becoming 4464.
    announce.port = quint16(port);
    announce.compact = query.value("compact") == "1";
    announce.event = query.value("event");
    if (announce.infoHash.size() != 20)
        reason = "info_hash must be 20 bytes";
    else if (announce.peerId.size() != 20)
        reason = "peer_id must be 20 bytes";
    else if (!ok || port == 0 || port > 65535)
        reason = "bad port";
    else if (!announce.event.isEmpty() && announce.event != "started" &&
             announce.event != "completed" && announce.event != "stopped")
        reason = "unknown event";
    else
        return announce;
    return std::nullopt;
}

QByteArray peerList(const QList<Peer> &peers, bool compact)
{
    QByteArray list;
    if (compact) {
        for (const Peer &peer : peers) {
            char bytes[6];
            qToBigEndian<quint32>(peer.address.toIPv4Address(), bytes);
            qToBigEndian<quint16>(peer.port, bytes + 4);
            list += QByteArray(bytes, 6);
        }
        return text(list);
    }
    list = "l";
    for (const Peer &peer : peers)
        list += "d2:ip" + text(peer.address.toString().toLatin1()) + "7:peer id" + text(peer.id) +
                "4:port" + integer(peer.port) + 'e';
    return list + 'e';
}

void handleConnection(Tracker::State &state, qintptr descriptor)
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    const std::optional<QByteArray> head = readHead(state, socket);
    if (!head) {
        // An unreadable head, including one cut short, gets status 400 with a bencoded failure
        // reason.
        reply(state, socket, 400, failure("request too large or incomplete"));
        return;
    }
    QByteArray reason;
    const std::optional<Announce> announce =
        parseAnnounce(head->left(head->indexOf("\r\n")).trimmed(), reason);
    if (!announce) {
        reply(state, socket, 400, failure(reason));
        return;
    }
    QList<Peer> others;
    {
        QMutexLocker lock(&state.mutex);
        // The count is taken under the lock and only after parsing succeeded, so refused requests
        // are never counted.
        ++state.announces;
        // operator[] creates the swarm on its first announce; a stopped event for an unknown hash
        // leaves an empty swarm behind.
        QMap<QString, Peer> &swarm = state.swarms[announce->infoHash];
        // The address the peer connected from, not one it claims: only
        // loopback is reachable here anyway.
        const QHostAddress address = socket.peerAddress();
        const QString key = address.toString() + QLatin1Char(' ') + QString::number(announce->port);
        if (announce->event == "stopped") {
            swarm.remove(key);
        } else {
            // insert replaces an entry with the same address and port, so a restarted peer's new
            // id overwrites its old one.
            swarm.insert(key, Peer{announce->peerId, address, announce->port});
            for (auto it = swarm.cbegin(); it != swarm.cend(); ++it)
                if (it.key() != key)
                    others.append(it.value());
        }
    }
    // Read once, so interval and min interval carry the same number even if setInterval runs
    // meanwhile.
    const int interval = state.interval;
    reply(state, socket, 200,
          "d8:interval" + integer(interval) + "12:min interval" + integer(interval) + "5:peers" +
              peerList(others, announce->compact) + 'e');
    // The disconnect gets up to a second to complete before the socket is destroyed on return.
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace

Tracker::Tracker() : m_state(std::make_shared<State>())
{
    auto ready = std::make_shared<std::promise<int>>();
    std::future<int> port = ready->get_future();
    State *state = m_state.get();
    // The listener is created inside the thread so its socket belongs to that thread. The promise
    // is held by shared_ptr because the lambda outlives this constructor's locals.
    m_state->acceptor.reset(QThread::create([state, ready] {
        Listener listener;
        listener.onConnection = [state](qintptr descriptor) {
            // Each thread is started before the lock is taken and kept until destruction. Entries
            // are never removed, so the list grows with every connection.
            std::unique_ptr<QThread> thread(
                QThread::create([state, descriptor] { handleConnection(*state, descriptor); }));
            thread->start();
            QMutexLocker lock(&state->mutex);
            state->connections.push_back(std::move(thread));
        };
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            // Port 0 reports a failed listen; port() then returns 0.
            ready->set_value(0);
            return;
        }
        ready->set_value(listener.serverPort());
        // Polls in 50 ms waits so the stop flag ends the loop promptly; each accepted connection
        // arrives through incomingConnection.
        while (!state->stop)
            listener.waitForNewConnection(50);
    }));
    m_state->acceptor->start();
    // Blocks until the acceptor has a port, so announceUrl is valid as soon as construction
    // returns.
    m_state->port = port.get();
}

Tracker::~Tracker()
{
    m_state->stop = true;
    m_state->acceptor->wait();
    // No new connection threads can appear once the acceptor has ended.
    for (auto &thread : m_state->connections)
        thread->wait();
}

int Tracker::port() const
{
    return m_state->port;
}

QString Tracker::announceUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/announce").arg(m_state->port);
}

void Tracker::setInterval(int seconds)
{
    m_state->interval = seconds;
}

int Tracker::announceCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->announces;
}

int Tracker::peerCount(const QString &infoHash) const
{
    QMutexLocker lock(&m_state->mutex);
    // The hex hash is turned back into the raw bytes that announces are stored under; an unknown
    // hash gives 0.
    return int(m_state->swarms.value(QByteArray::fromHex(infoHash.toLatin1())).size());
}
