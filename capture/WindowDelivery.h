#pragma once

#include <QString>

class JsonNode;

// Hands an item to the running window over the private forwarding channel
// and waits for its answer. With no window running, starts the program at
// programPath and tries again until it answers or limitMs have passed.
bool DeliverToWindow(const JsonNode &item, const QString &programPath, QString *error,
                     int limitMs = 60000);
