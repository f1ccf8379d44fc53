#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class JsonNode;
class QLocalServer;

// How a later start hands its items to the running window: a record over a
// local socket in the user's private runtime folder, named after the window's
// handle. Both ends check that the peer is this user; the window answers one
// byte once it has taken the record.

// Name of the local socket of the window with that handle; "" when there is
// no private folder for it (then there is no channel at all).
QString ForwardChannelName(quint64 handle);

// The record a forwarding instance sends: dwData (8 bytes, 0), cbData (4 bytes,
// little-endian) and the payload in UTF-16LE with its 16-bit terminator.
QByteArray ForwardingRecord(const QString &payload);
// The item list of a record: a JSON object; nothing when the record is cut
// short or holds anything else.
std::optional<JsonNode> ReadForwardingRecord(const QByteArray &record);

// Sends record to the window with that handle and waits until it has been
// handled. False when no window listens or it did not answer in time;
// reached tells whether a window took the connection at all.
bool SendForwardingRecord(quint64 handle, const QByteArray &record, int timeoutMs = 30000,
                          bool *reached = nullptr);
// Sends record to the window recorded in the settings ("AppHandle"), trying
// again with a growing pause while no window took the connection, for up to
// limitMs. Only a window that was never reached is tried again: one that took
// the record but answered late must not get the items twice.
bool ForwardToRunningWindow(const QByteArray &record, int limitMs, bool *reached = nullptr);

// The window's end: listens on the channel of handle and hands every whole
// record of this user's peers to onRecord, then acknowledges it.
class ForwardingReceiver : public QObject
{
    Q_OBJECT
public:
    ForwardingReceiver(quint64 handle, std::function<void(const QByteArray &)> onRecord,
                       QObject *parent = nullptr);
    bool isListening() const;
    void close();

private:
    void takeConnections();
    QLocalServer *m_server = nullptr;
    std::function<void(const QByteArray &)> m_onRecord;
};
