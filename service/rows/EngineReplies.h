#pragma once

#include <QStringList>

class JsonNode;
class TVelmo2;

// Reading the answer to a batch of engine calls one call at a time.

// After Exec of two calls or more: the result of call i, or nullptr when
// the engine refused it (its element of the reply is then the fault object,
// not [result]) or did not answer.
const JsonNode *ResultOf(TVelmo2 &client, int i);

// After Exec of calls queued one per call: the engine's reason for each call
// it refused, "" for each it took. sent: what Exec returned.
QStringList Refusals(TVelmo2 &client, bool sent, int calls);
// The same after ExecInParts, from the results of every part: the calls of
// the part that failed, and of those after it, were not taken.
QStringList RefusalsInParts(TVelmo2 &client, bool sent, int calls);
