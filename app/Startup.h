#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class JsonNode;

// The item arguments (from 2, or from 1 when argument 1 is itself an item) as
// the object {"0": item, "1": item, ...}, each typed from its text.
JsonNode ForwardedItemList(const QStringList &arguments);
// The record a forwarding instance sends: dwData (8 bytes, 0), cbData (4 bytes,
// little-endian) and the payload in UTF-16LE with its 16-bit terminator.
QByteArray ForwardingRecord(const QString &payload);
// Sends record to the window with that handle and waits until it has been
// handled. False when no window listens or it did not answer in time;
// reached tells whether a window took the connection at all.
bool SendForwardingRecord(quint64 handle, const QByteArray &record, int timeoutMs = 30000,
                          bool *reached = nullptr);

// Takes "--local" and "--remote=URL" out of the arguments; the last one
// given wins: "local", the address, or empty when neither was given.
QString TakeEngineChoice(QStringList &arguments);
// Records the choice in the settings store, with the secret for the address
// when one was given; the reason when the address is not usable.
QString RecordEngineChoice(const QString &choice, const std::optional<QString> &secret);

// The process entry: decides the instance's role and runs it.
int RunProgram(int argc, char **argv);
