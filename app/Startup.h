#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class JsonNode;

// The item arguments (from 2, or from 1 when argument 1 is itself an item) as
// the object {"0": item, "1": item, ...}, each typed from its text.
JsonNode ForwardedItemList(const QStringList &arguments);
// Takes "--local" and "--remote=URL" out of the arguments; the last one
// given wins: "local", the address, or empty when neither was given.
QString TakeEngineChoice(QStringList &arguments);
// Takes each "--media=PAGE" out of the arguments: the pages whose video the
// user wants to choose from, in order.
QStringList TakeMediaPages(QStringList &arguments);
// Records the choice in the settings store, with the secret for the address
// when one was given; the reason when the address is not usable.
QString RecordEngineChoice(const QString &choice, const std::optional<QString> &secret);

// The process entry: decides the instance's role and runs it.
int RunProgram(int argc, char **argv);
