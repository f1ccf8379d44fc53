/*
 * Splits the engine's reply to a batch of calls into one answer per call: ResultOf gives one
 * call's result, Refusals one reason per call, empty for each call taken.
 */
#include "service/rows/EngineReplies.h"

#include "rpc/ZirorA.h"
#include "sys/Json.h"

#include <QCoreApplication>

const JsonNode *ResultOf(TVelmo2 &client, int i)
{
    const JsonNode &source = client.Q_SourceJson();
    const JsonNode *reply = source.isObject() ? source.find(QStringLiteral("result")) : nullptr;
    JsonNode &results = client.Q_Result();
    // Index i must exist in both the raw reply and the client's results, and the raw element must
    // be an array; a refused or unanswered call fails this.
    if (!reply || !reply->isArray() || i >= reply->count() || i >= results.count() ||
        !reply->at(i).isArray())
        return nullptr;
    return &results.at(i);
}

QStringList Refusals(TVelmo2 &client, bool sent, int calls)
{
    QStringList reasons;
    const JsonNode &source = client.Q_SourceJson();
    const QString unreached = client.Q_Error().valueText(QStringLiteral("msg"));
    // For one call, having been sent means it succeeded; otherwise the reason is the reply's error
    // message, then the client's error text, then a fixed fallback.
    if (calls == 1) {
        QString reason;
        if (!sent) {
            const JsonNode *error =
                source.isObject() ? source.find(QStringLiteral("error")) : nullptr;
            reason = error ? error->valueText(QStringLiteral("message")) : unreached;
            if (reason.isEmpty())
                reason = QCoreApplication::translate("DownloadService", "服务没有回答");
        }
        reasons << reason;
        return reasons;
    }
    const JsonNode *results = source.isObject() ? source.find(QStringLiteral("result")) : nullptr;
    for (int i = 0; i < calls; ++i) {
        // Calls missing from the reply, such as those of an unsent part, get the client's error
        // text, or the fallback when that is empty.
        if (!results || i >= results->count()) {
            reasons << (unreached.isEmpty()
                            ? QCoreApplication::translate("DownloadService", "服务没有回答")
                            : unreached);
            continue;
        }
        // A call the engine took answers [result]; a refused one its fault object.
        const JsonNode &element = results->at(i);
        if (element.isArray())
            reasons << QString();
        else
            reasons << element.valueText(QStringLiteral("message"),
                                         QCoreApplication::translate("DownloadService", "失败"));
    }
    return reasons;
}

