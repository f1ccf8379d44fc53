#include "sys/Json.h"

#include <gtest/gtest.h>

TEST(JsonNode, KeepsOrderAndDuplicates)
{
    JsonNode node;
    node.add(QStringLiteral("b"), QStringLiteral("1"));
    node.add(QStringLiteral("a"), QStringLiteral("x"));
    node.add(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(node.toJson(JsonNode::Layout::Compact), QStringLiteral("{\"b\":1,\"a\":\"x\",\"b\":2}"));
    EXPECT_EQ(node.find(QStringLiteral("b"))->text(), QStringLiteral("1"));
}
