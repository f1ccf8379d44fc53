/*
 * Runs the test HTTP server on threads of its own: an acceptor thread owns the listening socket
 * and starts one thread per accepted connection. Each connection thread reads a single request,
 * records it, answers once and closes. All threads share one State through a raw pointer, and the
 * destructor joins every thread before the HttpServer and its State can go. The reply comes from
 * the first that applies: the canned reply, the responder, a redirect for the path, then a file
 * below folder, with ranges and the rate limit. Settings a test changes while threads run are
 * atomics or are read under the mutex.
 */
#include "HttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <vector>

// stop, away and rate are atomics that the loops poll; canned, responder, redirects, requests,
// bodyBytes and connections are touched under mutex.
struct HttpServer::State
{
    QString folder;
    QString address;
    QHash<QByteArray, QPair<int, QByteArray>> redirects;
    // Set only by the destructor; every loop checks it so that the threads can be joined.
    std::atomic<bool> stop{false};
    // Makes the acceptor close its socket and sendFile abort the replies under way.
    std::atomic<bool> away{false};
    std::atomic<qint64> rate{0};
    int port = 0;
    // -1 until the acceptor listens; replaced whenever it listens again after away.
    qintptr listening = -1;
    mutable QMutex mutex;
    std::optional<CannedReply> canned;
    std::function<CannedReply(const Request &)> responder;
    QList<Request> requests;
    // Body bytes handed to the sockets, by file path.
    QHash<QString, qint64> bodyBytes;
    // One thread per accepted connection, never removed; the destructor joins them all.
    std::vector<std::unique_ptr<QThread>> connections;
    std::unique_ptr<QThread> acceptor;
};

namespace {

class Listener : public QTcpServer
{
public:
    // Called on the acceptor thread with the raw descriptor, so that the QTcpSocket can be built
    // on the connection's own thread.
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

QByteArray reason(int status)
{
    // Any other status gets the phrase "Status": a canned 503 goes out as "HTTP/1.1 503 Status".
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray head(int status, qint64 length, const QByteArray &contentType,
                const QByteArray &extra = QByteArray())
{
    // Every head announces the length and Connection: close; extra must already end each of its
    // headers with CRLF.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
           "\r\nContent-Length: " + QByteArray::number(length) +
           "\r\nContent-Type: " + contentType + "\r\n" + extra + "Connection: close\r\n\r\n";
}

bool writeAll(HttpServer::State &state, QTcpSocket &socket, const QByteArray &bytes)
{
    // Waits in 100 ms steps until every byte is handed on; false once the server stops or the peer
    // is gone, so a stuck client cannot hold a thread past the destructor.
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (state.stop || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.waitForBytesWritten(100);
    }
    return true;
}

// Sends length bytes of file from offset, no faster than the current rate limit.
void sendFile(HttpServer::State &state, QTcpSocket &socket, QFile &file, qint64 offset,
              qint64 length, const QString &name)
{
    file.seek(offset);
    while (length > 0 && !state.stop) {
        // Away cuts replies under way instead of finishing them.
        if (state.away) {
            socket.abort();
            return;
        }
        const qint64 rate = state.rate;
        // With a rate, each chunk is a twentieth of it, followed by a 50 ms pause: 10000 B/s gives
        // 500-byte chunks about 20 times a second, and a rate under 20 still sends 1 byte per
        // chunk. Without a rate, 64 KiB chunks go unpaced.
        const qint64 chunk =
            std::min<qint64>(length, rate > 0 ? std::max<qint64>(1, rate / 20) : 1 << 16);
        const QByteArray bytes = file.read(chunk);
        // An empty read at end of file or a failed write ends the body early.
        if (bytes.isEmpty() || !writeAll(state, socket, bytes))
            return;
        {
            QMutexLocker lock(&state.mutex);
            // Counted only after the chunk was written, and keyed by the bare file name that
            // bodyBytesSent takes.
            state.bodyBytes[name] += bytes.size();
        }
        length -= bytes.size();
        if (rate > 0)
            QThread::msleep(50);
    }
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of size; false when unusable.
bool parseRange(const QByteArray &value, qint64 size, qint64 &first, qint64 &last)
{
    // A list of several ranges is refused.
    if (!value.startsWith("bytes=") || value.contains(','))
        return false;
    const QByteArray bounds = value.mid(6).trimmed();
    const qsizetype dash = bounds.indexOf('-');
    if (dash < 0)
        return false;
    bool ok1 = true, ok2 = true;
    const QByteArray from = bounds.left(dash), to = bounds.mid(dash + 1);
    // "bytes=-n" means the last n bytes: with size 100, -30 gives 70-99 and -200 gives 0-99.
    if (from.isEmpty()) {
        const qint64 suffix = to.toLongLong(&ok2);
        first = std::max<qint64>(0, size - suffix);
        last = size - 1;
    } else {
        first = from.toLongLong(&ok1);
        // An end past the file is cut to size-1: bytes=90-200 of 100 bytes gives 90-99.
        last = to.isEmpty() ? size - 1 : std::min(to.toLongLong(&ok2), size - 1);
    }
    // bytes=100- of 100 bytes fails on first < size, and any range on an empty file fails on first
    // <= last; both become 416.
    return ok1 && ok2 && first <= last && first < size;
}

void serveFile(HttpServer::State &state, QTcpSocket &socket, const HttpServer::Request &request)
{
    // The query is dropped and the path decoded before it is joined to folder.
    QString path = QUrl::fromPercentEncoding(request.target.split('?').first());
    path = QDir::cleanPath(state.folder + QLatin1Char('/') + path);
    QFile file(path);
    // cleanPath folds ".." segments, so a target climbing out of folder no longer starts with it
    // and gets 404; with no folder nothing is served.
    const bool inside = !state.folder.isEmpty() &&
                        path.startsWith(QDir::cleanPath(state.folder) + QLatin1Char('/'));
    if (!inside || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        writeAll(state, socket, head(404, 9, "text/plain") + "not found");
        return;
    }
    const qint64 size = file.size();
    // Without Range the whole file is sent; an empty file gets length 0.
    qint64 first = 0, last = size - 1;
    int status = 200;
    QByteArray extra = "Accept-Ranges: bytes\r\n";
    const QByteArray range = request.header("Range");
    if (!range.isEmpty()) {
        // An unusable Range gets 416 with the size in Content-Range rather than the whole file.
        if (!parseRange(range, size, first, last)) {
            writeAll(state, socket,
                     head(416, 0, "text/plain",
                          "Content-Range: bytes */" + QByteArray::number(size) + "\r\n"));
            return;
        }
        status = 206;
        extra += "Content-Range: bytes " + QByteArray::number(first) + '-' +
                 QByteArray::number(last) + '/' + QByteArray::number(size) + "\r\n";
    }
    const qint64 length = last - first + 1;
    // A page a browser is to show, not save.
    const QByteArray type = path.endsWith(QLatin1String(".html"))
                                ? QByteArrayLiteral("text/html; charset=utf-8")
                                : QByteArrayLiteral("application/octet-stream");
    if (!writeAll(state, socket, head(status, length, type, extra)))
        return;
    // HEAD gets the same head, length included, but no body.
    if (request.method != "HEAD")
        sendFile(state, socket, file, first, length, QFileInfo(path).fileName());
}

// Reads one request; false when the client went away or the server stops.
bool readRequest(HttpServer::State &state, QTcpSocket &socket, HttpServer::Request &request)
{
    QByteArray buffer;
    QElapsedTimer timer;
    timer.start();
    // Appends what has arrived; false after stop, after 30 s from the start of the request, or
    // when 50 ms passed with no data and the peer is gone. A quiet but connected peer returns true
    // with nothing added, so the loops keep waiting.
    auto waitForMore = [&] {
        if (state.stop || timer.elapsed() > 30000)
            return false;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(50))
            return socket.state() == QAbstractSocket::ConnectedState;
        buffer += socket.readAll();
        return true;
    };
    qsizetype end;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!waitForMore())
            return false;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Lines are split on LF only; trimmed removes the CR left at their ends.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing or unparsable Content-Length reads as 0, so no body is awaited.
    const qint64 length = request.header("Content-Length").toLongLong();
    buffer.remove(0, end + 4);
    while (buffer.size() < length) {
        if (!waitForMore())
            return false;
    }
    // Bytes past the body are dropped: there is one request per connection.
    request.body = buffer.left(length);
    return true;
}

void handleConnection(HttpServer::State &state, qintptr descriptor)
{
    QTcpSocket socket;
    // The socket is made here, so it lives on this connection's thread.
    if (!socket.setSocketDescriptor(descriptor))
        return;
    HttpServer::Request request;
    // A client that hangs up before its request is complete is not recorded.
    if (!readRequest(state, socket, request))
        return;
    request.receivedAtMs = QDateTime::currentMSecsSinceEpoch();
    std::optional<HttpServer::CannedReply> canned;
    std::function<HttpServer::CannedReply(const HttpServer::Request &)> responder;
    std::optional<QPair<int, QByteArray>> redirect;
    {
        // Settings are copied under the lock and used after it, so a slow responder does not hold
        // the mutex while the test changes settings.
        QMutexLocker lock(&state.mutex);
        state.requests.append(request);
        canned = state.canned;
        responder = state.responder;
        const auto found = state.redirects.constFind(request.target.split('?').first());
        if (found != state.redirects.cend())
            redirect = *found;
    }
    // A canned reply wins; the responder runs only without one, on this thread.
    if (responder && !canned)
        canned = responder(request);
    // A redirect applies only when neither gave a reply; files come last.
    if (redirect && !canned) {
        writeAll(state, socket,
                 head(redirect->first, 0, "text/plain", "Location: " + redirect->second + "\r\n"));
        // The wait of up to 1 s lets the reply finish going out before the socket is destroyed.
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        return;
    }
    // closeWithoutReply drops the connection without sending a single byte.
    if (canned && canned->closeWithoutReply) {
        socket.abort();
        return;
    }
    if (canned)
        writeAll(state, socket,
                 head(canned->status, canned->body.size(), canned->contentType) + canned->body);
    else
        serveFile(state, socket, request);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace

QByteArray HttpServer::Request::header(const QByteArray &name) const
{
    // A linear search that returns the first match, so a repeated header yields its first value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

HttpServer::HttpServer(const QString &folder, const QString &address)
    : m_state(std::make_shared<State>())
{
    m_state->folder = folder;
    m_state->address = address;
    // The port comes back through a promise, so the constructor returns only once listening
    // succeeded or failed, the latter giving port 0.
    auto ready = std::make_shared<std::promise<int>>();
    std::future<int> port = ready->get_future();
    // Threads get a raw pointer; the destructor joins all of them before m_state can go.
    State *state = m_state.get();
    m_state->acceptor.reset(QThread::create([state, ready] {
        Listener listener;
        listener.onConnection = [state](qintptr descriptor) {
            std::unique_ptr<QThread> thread(
                QThread::create([state, descriptor] { handleConnection(*state, descriptor); }));
            thread->start();
            QMutexLocker lock(&state->mutex);
            state->connections.push_back(std::move(thread));
        };
        // Port 0 lets the system pick a free port.
        if (!listener.listen(QHostAddress(state->address), 0)) {
            ready->set_value(0);
            return;
        }
        state->listening = listener.socketDescriptor();
        const quint16 port = listener.serverPort();
        ready->set_value(port);
        // Polls every 50 ms while listening and 20 ms while away, so stop and away take effect
        // within that time.
        while (!state->stop) {
            // Away closes the listening socket so that new connections are refused; coming back
            // listens again on the same port.
            if (state->away && listener.isListening())
                listener.close();
            else if (!state->away && !listener.isListening() &&
                     listener.listen(QHostAddress::LocalHost, port))
                state->listening = listener.socketDescriptor();
            if (listener.isListening())
                listener.waitForNewConnection(50);
            else
                QThread::msleep(20);
        }
    }));
    m_state->acceptor->start();
    // get() blocks until the acceptor has set the promise.
    m_state->port = port.get();
}

HttpServer::~HttpServer()
{
    // Each thread sees stop at its next poll: the acceptor within about 50 ms, a writer within
    // about 100 ms.
    m_state->stop = true;
    m_state->acceptor->wait();
    // No new connection threads can appear once the acceptor has ended.
    for (auto &thread : m_state->connections)
        thread->wait();
}

int HttpServer::port() const
{
    return m_state->port;
}

qintptr HttpServer::listeningDescriptor() const
{
    return m_state->listening;
}

QString HttpServer::url(const QString &path) const
{
    return QStringLiteral("http://%1:%2/").arg(m_state->address).arg(m_state->port) +
           QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

void HttpServer::setRateLimit(qint64 bytesPerSecond)
{
    // Replies under way pick up the new rate at their next chunk.
    m_state->rate = bytesPerSecond;
}

void HttpServer::setCannedReply(const CannedReply &reply)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->canned = reply;
}

void HttpServer::setRedirect(const QByteArray &path, const QByteArray &location, int status)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->redirects.insert(path, {status, location});
}

void HttpServer::setAway(bool away)
{
    m_state->away = away;
}

void HttpServer::setResponder(std::function<CannedReply(const Request &)> responder)
{
    QMutexLocker lock(&m_state->mutex);
    // The canned reply is cleared because it would otherwise win over the responder.
    m_state->canned.reset();
    m_state->responder = std::move(responder);
}

void HttpServer::serveFiles()
{
    // Redirects stay in place; only the canned reply and the responder are cleared.
    QMutexLocker lock(&m_state->mutex);
    m_state->canned.reset();
    m_state->responder = nullptr;
}

QList<HttpServer::Request> HttpServer::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

qint64 HttpServer::bodyBytesSent(const QString &fileName) const
{
    QMutexLocker lock(&m_state->mutex);
    // Keyed by the bare file name; a file never served gives 0.
    return m_state->bodyBytes.value(fileName);
}

int HttpServer::requestCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->requests.size());
}
