#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class JsonNode;

// The browsers' side of a native messaging host: each message is a 4-byte
// length in native byte order and that many bytes of UTF-8 JSON, on standard
// input; each gets one reply framed the same way on standard output.
class NativeHost
{
public:
    // A message larger than this is answered with an error and skipped.
    static constexpr quint32 MaxMessageBytes = 1024 * 1024;

    // Hands a checked item to the window; false with the reason when it did
    // not take it.
    using Deliver = std::function<bool(const JsonNode &item, QString *error)>;
    explicit NativeHost(Deliver deliver) : m_deliver(std::move(deliver)) {}

    // Answers the messages on inFd on outFd until inFd ends.
    void run(int inFd, int outFd);
    // The reply to one message's bytes.
    QByteArray reply(const QByteArray &message);

private:
    // Hands an item to the window: ok, or the reason it was not taken.
    QByteArray deliver(const JsonNode &item);
    Deliver m_deliver;
};

// The forwarded item for a {"type":"download"} message: {"url", "out",
// "header", "from":"browser"}; null with the reason when the message cannot
// be one.
JsonNode DownloadItemFromMessage(const JsonNode &message, QString *error);
// A message's frame: its length in native byte order, then the bytes.
QByteArray NativeFrame(const QByteArray &message);
