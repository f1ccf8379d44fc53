// Any bytes into the JSON reader: no crash, no leak, and whatever it accepts
// it writes out in a form it reads back to the same document.
#include "sys/Json.h"

#include <cstdint>
#include <cstdlib>

namespace {

void roundTrip(const JsonNode &node)
{
    const QByteArray compact = node.toUtf8(JsonNode::Layout::Compact);
    JsonNode again;
    if (!again.parseBytes(compact))
        std::abort();
    if (again.toUtf8(JsonNode::Layout::Compact) != compact)
        std::abort();
    JsonNode formatted;
    if (!formatted.parseBytes(node.toUtf8(JsonNode::Layout::Formatted)) ||
        formatted.toUtf8(JsonNode::Layout::Compact) != compact)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    JsonNode node;
    if (node.parseBytes(bytes))
        roundTrip(node);
    JsonNode text;
    if (text.parse(QString::fromUtf8(bytes)))
        roundTrip(text);
    return 0;
}
