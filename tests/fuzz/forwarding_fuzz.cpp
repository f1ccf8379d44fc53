// Any bytes as a record forwarded by a second instance: read as an item list
// or refused, never a crash. A list that is read comes back unchanged
// through a record made of it.
#include "service/wayin/Forwarding.h"
#include "sys/Json.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray record(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<JsonNode> list = ReadForwardingRecord(record);
    if (!list)
        return 0;
    if (!list->isObject())
        __builtin_trap();
    const QString text = list->toJson(JsonNode::Layout::Compact);
    const std::optional<JsonNode> again = ReadForwardingRecord(ForwardingRecord(text));
    if (!again || again->toJson(JsonNode::Layout::Compact) != text)
        __builtin_trap();
    return 0;
}
