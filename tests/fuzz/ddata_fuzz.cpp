// Engine replies of any shape into the status flattener: a status object
// with members missing, of the wrong type or absurd must never crash it.
#include "rpc/DData.h"
#include "sys/Json.h"

#include <cstdint>

namespace {

void feed(const JsonNode &node, int depth)
{
    TDData data(node);
    (void)data.List.title.size();
    if (depth == 0)
        return;
    for (int i = 0; i < node.count(); ++i)
        feed(node.at(i), depth - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    JsonNode node;
    if (node.parseBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        feed(node, 3);
    return 0;
}
