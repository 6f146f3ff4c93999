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

// A surrogate escape that is not half of a pair reads as U+FFFD; pairs, other
// escapes and text outside strings are read as they are.
TEST(Json, ReaderTakesLoneSurrogatesAsReplacementCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("x\udcffy")", "x\xef\xbf\xbdy"},
        {R"("\ud800")", "\xef\xbf\xbd"},
        {R"("\uDBFF\u0041")", "\xef\xbf\xbd" "A"},
        {R"("\udc00\ud800")", "\xef\xbf\xbd\xef\xbf\xbd"},
        {R"("\ud800\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\\udcff")", "\\udcff"},             // an escaped backslash, then plain text
        {R"("\"\udcff")", "\"\xef\xbf\xbd"},
        {R"("\ud800x")", "\xef\xbf\xbdx"},
        {R"("\ud800\n")", "\xef\xbf\xbd\n"},
        {R"("\ufffd")", "\xef\xbf\xbd"},
    };
    for (const auto& [text, expected] : cases) {
        auto v = parse(text);
        ASSERT_TRUE(v) << text << ": " << v.error();
        ASSERT_TRUE(v->is<std::string>()) << text;
        EXPECT_EQ(*v->get<std::string>(), expected) << text;
    }
    auto object = parse(R"({"\udcff": ["\udcff", 1]})");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->get<Object>()->front().first, "\xef\xbf\xbd");
    // A broken escape after one is still an error, at its own place.
    auto broken = parse(R"(["\udcff", "\u12"])");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), parse(R"(["\u0041", "\u12"])").error());
}

}  // namespace
}  // namespace vorn::json
