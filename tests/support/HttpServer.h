#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for tests, running in threads of its
// own so that the test thread may block in a call meanwhile.
//
// By default it serves the files below a folder: GET and HEAD, one byte range
// per request ("bytes=a-b", "bytes=a-", "bytes=-n" give 206 with
// Content-Range), 404 for anything missing or outside the folder. Every reply
// closes its connection. setRateLimit slows each connection down, so that a
// download stays "active" long enough to be seen.
//
// With setCannedReply every request gets that one reply instead, which plays
// a misbehaving engine: a status such as 500, a 200 with an empty body, a
// body in a foreign encoding, a JSON "error" reply, a batch reply with too few
// results, or a connection closed without any reply.
//
// Every request is recorded (method, target, headers, body) for inspection.
class HttpServer
{
public:
    // address: any loopback address ("127.0.0.2" plays a second host).
    explicit HttpServer(const QString &folder = QString(),
                        const QString &address = QStringLiteral("127.0.0.1"));
    ~HttpServer(); // stops listening and joins every thread
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    int port() const;
    // The listening socket, for a process that is to hold it too (StandInEngine).
    qintptr listeningDescriptor() const;
    // "http://<address>:<port>/" followed by path (percent-encoded as needed).
    QString url(const QString &path = QString()) const;

    // Bytes per second for each connection's reply body; 0 is unlimited.
    void setRateLimit(qint64 bytesPerSecond);

    struct CannedReply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool closeWithoutReply = false; // drop the connection instead of answering
    };
    void setCannedReply(const CannedReply &reply);
    // Every request is answered by what responder makes of it (called on
    // the connection's thread), which plays an engine whose state changes
    // between two requests. serveFiles ends it too.
    struct Request;
    void setResponder(std::function<CannedReply(const Request &)> responder);
    void serveFiles();
    // A request for path (without its query) is answered with a redirect to location.
    void setRedirect(const QByteArray &path, const QByteArray &location, int status = 302);

    // A server that goes away: it stops listening (connections are refused)
    // and cuts the replies under way; back, it listens on the same port again.
    void setAway(bool away);

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 receivedAtMs = 0; // QDateTime::currentMSecsSinceEpoch
        // The first header of that name (any letter case), empty when missing.
        QByteArray header(const QByteArray &name) const;
    };
    QList<Request> requests() const;
    int requestCount() const;
    // Bytes of the body of a served file written to the connections so far
    // (a client that hangs up early is counted up to where it hung up).
    qint64 bodyBytesSent(const QString &fileName) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
