#pragma once

#include <QStringList>

class JsonNode;
class TVelmo2;

// Reading the answer to a batch of engine calls one call at a time.

// After Exec of two calls or more: the result of call i, or nullptr when
// the engine refused it (its element of the reply is then the fault object,
// not [result]) or did not answer.
const JsonNode *ResultOf(TVelmo2 &client, int i);

// After Exec (or ExecInParts) of calls queued one per call: the engine's
// reason for each call it refused, "" for each it took; a call of a part
// that was not sent was not answered. sent: what Exec returned.
QStringList Refusals(TVelmo2 &client, bool sent, int calls);
