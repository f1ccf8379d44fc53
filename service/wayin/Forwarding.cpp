/*
 * Carries a later start's payload to the running window over a local socket in the user's private
 * runtime folder. ForwardingRecord packs a 12-byte header, whose last four bytes hold cbData,
 * ahead of the payload in UTF-16LE, and ReadForwardingRecord unpacks it, keeping only a JSON
 * object. ForwardToRunningWindow reads the window's handle from the settings and calls
 * SendForwardingRecord until a window is reached or time runs out. On the window's side,
 * ForwardingReceiver buffers each connection until a whole record has come, passes it on and
 * answers one byte.
 */
#include "service/wayin/Forwarding.h"

#include "store/SettingsStore.h"
#include "platform/Net.h"
#include "platform/Paths.h"
#include "sys/Json.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QVariant>
#include <QtEndian>
#include <algorithm>

namespace {

// dwData and cbData before the payload.
constexpr int HeaderBytes = 12;
// A forwarded record larger than this is not read.
constexpr quint32 MaxRecordBytes = 16 * 1024 * 1024;

} // namespace

QString ForwardChannelName(quint64 handle)
{
    const QString folder = platform::privateRuntimeDir();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velmo2-%1.sock").arg(handle);
}

QByteArray ForwardingRecord(const QString &payload)
{
    // cbData counts two bytes per UTF-16 unit plus the terminator: "ab" gives 2*2+2 = 6, so the
    // record is 18 bytes, and the eight dwData bytes stay zero.
    const quint32 cbData = quint32(payload.size()) * 2 + 2;
    QByteArray record(HeaderBytes, '\0');
    qToLittleEndian<quint32>(cbData, record.data() + 8);
    for (QChar c : payload) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        record.append(unit, 2);
    }
    record.append("\0\0", 2);
    return record;
}

std::optional<JsonNode> ReadForwardingRecord(const QByteArray &record)
{
    if (record.size() < HeaderBytes)
        return std::nullopt;
    const quint32 cbData = qFromLittleEndian<quint32>(record.constData() + 8);
    // cbData is clamped to the bytes actually present, so a 20-byte record claiming 100 yields its
    // 8 payload bytes and nothing beyond them.
    const QByteArray bytes = record.mid(
        HeaderBytes, qsizetype(std::min<quint32>(cbData, quint32(record.size() - HeaderBytes))));
    QString text;
    // Units are read up to the first zero unit, or until fewer than two bytes are left; an odd
    // last byte is ignored.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = qFromLittleEndian<quint16>(bytes.constData() + i);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    JsonNode list;
    if (!list.parse(text) || !list.isObject())
        return std::nullopt;
    return list;
}

bool SendForwardingRecord(quint64 handle, const QByteArray &record, int timeoutMs, bool *reached)
{
    if (reached)
        *reached = false;
    QLocalSocket socket;
    socket.connectToServer(ForwardChannelName(handle));
    if (!socket.waitForConnected(3000))
        return false;
    // Whoever listens there must be this user's window, or it learns our paths.
    if (!platform::localPeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    // Set only after the peer check and before writing. From here on, a failure may mean the
    // window already has the items, and ForwardToRunningWindow relies on this to stop retrying.
    if (reached)
        *reached = true;
    socket.write(record);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The window answers once it has taken the items.
    while (socket.bytesAvailable() == 0)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return true;
}

bool ForwardToRunningWindow(const QByteArray &record, int limitMs, bool *reached)
{
    // The deadline only decides whether another attempt starts. One attempt may itself wait 3 s to
    // connect plus up to 30 s twice, so the total can run past limitMs.
    QDeadlineTimer deadline(limitMs);
    bool took = false;
    unsigned long pause = 100;
    for (;;) {
        // The handle is read again on each attempt, so a window that records it while we wait is
        // still found; 0 means none is recorded.
        const quint64 handle = quint64(ReadSettingAsInteger(QStringLiteral("AppHandle")));
        if (handle != 0 && SendForwardingRecord(handle, record, 30000, &took)) {
            if (reached)
                *reached = true;
            return true;
        }
        if (took || deadline.hasExpired())
            break;
        // Backing off keeps a crowd of waiting instances from crowding the
        // settings file and the window's channel in turn.
        QThread::msleep(pause);
        // Pauses run 100, 200, 400 and 800 ms, then 1600 ms each time after that.
        pause = std::min<unsigned long>(pause * 2, 1600);
    }
    if (reached)
        *reached = took;
    return false;
}

ForwardingReceiver::ForwardingReceiver(quint64 handle,
                                       std::function<void(const QByteArray &)> onRecord,
                                       QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_onRecord(std::move(onRecord))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ForwardChannelName(handle);
    if (name.isEmpty())
        return; // no private folder for it: better no channel than a shared one
    // A leftover socket file of the same name would make listen fail, so it is removed first.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return;
    connect(m_server, &QLocalServer::newConnection, this, &ForwardingReceiver::takeConnections);
}

bool ForwardingReceiver::isListening() const
{
    return m_server->isListening();
}

void ForwardingReceiver::close()
{
    m_server->close();
}

void ForwardingReceiver::takeConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Paths from another local user are not taken, whoever reached the socket.
        if (!platform::localPeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Bytes that have arrived so far wait in the socket's own "record" property, so each
            // connection keeps a separate buffer across readyRead calls.
            QByteArray buffer = socket->property("record").toByteArray() + socket->readAll();
            if (buffer.size() < HeaderBytes) {
                socket->setProperty("record", buffer);
                return;
            }
            const quint32 cbData = qFromLittleEndian<quint32>(buffer.constData() + 8);
            if (cbData > MaxRecordBytes) {
                socket->abort();
                return;
            }
            // A record is whole at 12 + cbData bytes: cbData 6 needs 18. Anything shorter is
            // stored to wait for more.
            if (quint32(buffer.size()) < HeaderBytes + cbData) {
                socket->setProperty("record", buffer);
                return;
            }
            socket->setProperty("record", QByteArray());
            // The buffer is cleared, and only the record's own bytes go to the callback; any bytes
            // after them are dropped.
            m_onRecord(buffer.left(HeaderBytes + cbData));
            // This byte is the answer SendForwardingRecord waits for. The disconnect that follows
            // deletes the socket through its deleteLater connection.
            socket->write("\x01", 1);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
