// JSON values: both writers' layouts, escaping, doubles, and the reader's
// handling of repeated members, trailing text and error positions.
#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::json {
namespace {

TEST(Json, CompactKeepsMemberOrderAndEscapes) {
    Value v = Object{{"b", 1}, {"a", Array{"x\"y", "\\", "\n\t\x01", "é"}}, {"n", nullptr}};
    EXPECT_EQ(dump_compact(v), R"({"b":1,"a":["x\"y","\\","\n\t\u0001","é"],"n":null})");
}

TEST(Json, PrettyUsesTwoSpaces) {
    Value v = Array{Object{{"path", "a.py"}, {"tests", Array{}}}};
    EXPECT_EQ(dump_pretty(v), "[\n  {\n    \"path\": \"a.py\",\n    \"tests\": []\n  }\n]");
    EXPECT_EQ(dump_pretty(Array{}), "[]");
}

TEST(Json, DoublesAreShortestWithAFraction) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{3.0, "3.0"}, {0.1, "0.1"}, {1.25, "1.25"}, {0.30000000000000004, "0.30000000000000004"}};
    for (const auto& c : cases) EXPECT_EQ(dump_compact(Value(c.value)), c.text) << c.value;
    EXPECT_EQ(dump_compact(Value(std::nan(""))), "null");
    EXPECT_EQ(dump_compact(Value(std::numeric_limits<double>::infinity())), "null");
}

TEST(Json, ReaderKeepsRepeatedMembers) {
    auto v = parse(R"( {"code": 1, "code": 2} )");
    ASSERT_TRUE(v);
    const Object* obj = v->get<Object>();
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->size(), 2u);
    EXPECT_EQ(*(*obj)[1].second.get<std::int64_t>(), 2);
}

TEST(Json, ReaderRejectsTrailingTextWithPosition) {
    auto v = parse("{\"a\": 1} x");
    ASSERT_FALSE(v);
    EXPECT_NE(v.error().find("line 1, column"), std::string::npos) << v.error();
    EXPECT_EQ(v.error().find("[json.exception"), std::string::npos) << v.error();
    EXPECT_FALSE(parse(""));
    EXPECT_TRUE(parse("[1, -2, 1.5, \"s\", true, null]\n"));
}

}  // namespace
}  // namespace vorn::json
