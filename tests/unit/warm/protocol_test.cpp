// The request line's exact bytes and the strict reading of replies.
#include "warm/protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "warm/worker_script.h"

namespace vorn {
namespace {

using ::testing::HasSubstr;

// The expected line is compact JSON with members in sorted order (args, env, purge) and a closing
// newline; non-ASCII text stays raw UTF-8 while quotes, backslashes and tabs are escaped.
TEST(WorkerRequestLine, CompactWithSortedMembers) {
    WorkerRequest request;
    request.args = {"-q", "--no-header", "-rfE", "/p/t\u00e9st.py::test_a[\"x\\y\"]", "tab\there"};
    request.coverage_file = "/p/.coverage.vorn.3";
    request.purge = {"/p/lib.py"};
    EXPECT_EQ(request_line(request),
              "{\"args\":[\"-q\",\"--no-header\",\"-rfE\",\"/p/t\u00e9st.py::test_a[\\\"x\\\\y\\\"]\",\"tab\\there\"],"
              "\"env\":{\"COVERAGE_FILE\":\"/p/.coverage.vorn.3\"},\"purge\":[\"/p/lib.py\"]}\n");
    // A default request has no coverage file, so env is written as null rather than an empty
    // object, and both arrays are empty.
    EXPECT_EQ(request_line(WorkerRequest{}), "{\"args\":[],\"env\":null,\"purge\":[]}\n");
}

// Accepted forms: members in any order, surrounding whitespace and CRLF, unknown members (even
// repeated), a two-element [code, output] array, both ends of the int32 range, and surrogate pairs
// decoded to one code point.
TEST(ParseReply, AcceptsWhatTheWorkerWrites) {
    struct Case {
        const char* line;
        std::int32_t code;
        const char* output;
    } cases[] = {
        {"{\"code\": 0, \"output\": \"3 passed in 0.1s\\n\"}\n", 0, "3 passed in 0.1s\n"},
        {"{\"output\":\"x\",\"code\":1}", 1, "x"},
        {"  {\"code\": 5, \"output\": \"\", \"extra\": [1, 2], \"extra\": null}\r\n", 5, ""},
        {"[1, \"FAILED a::b\"]\n", 1, "FAILED a::b"},
        {"{\"code\": -2147483648, \"output\": \"\\u00e9\\ud83d\\ude00\"}", INT32_MIN, "\u00e9\U0001F600"},
        {"{\"code\": 2147483647, \"output\": \"\"}", INT32_MAX, ""},
        // What json.dumps writes for a message holding an undecodable byte.
        {"{\"code\": 1, \"output\": \"E   AssertionError: x\\udcffy\\n\"}\n", 1, "E   AssertionError: x\ufffdy\n"},
    };
    for (const auto& c : cases) {
        auto reply = parse_reply(c.line);
        // On a rejected case, the line and the parser's error message are printed.
        ASSERT_TRUE(reply) << c.line << ": " << reply.error();
        EXPECT_EQ(reply->code, c.code) << c.line;
        EXPECT_EQ(reply->output, c.output) << c.line;
    }
}

// Each case gives a substring the error must contain: duplicate known members, non-integer or
// out-of-range codes, a non-string output, trailing text after the value, arrays of the wrong
// length and non-object top-level values are all refused.
TEST(ParseReply, RejectsEverythingElse) {
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"not json\n", "line 1, column 2"},
        {"", "parse error"},
        {"{\"code\": 0}\n", "missing member \"output\""},
        {"{\"output\": \"\"}", "missing member \"code\""},
        {"{\"code\": 0, \"code\": 1, \"output\": \"\"}", "member \"code\" is given twice"},
        {"{\"code\": 0, \"output\": \"\", \"output\": \"\"}", "member \"output\" is given twice"},
        {"{\"code\": \"0\", \"output\": \"\"}", "\"code\" is a string, expected an integer"},
        {"{\"code\": 0.0, \"output\": \"\"}", "\"code\" is a floating-point number"},
        {"{\"code\": null, \"output\": \"\"}", "\"code\" is null"},
        {"{\"code\": 2147483648, \"output\": \"\"}", "outside the signed 32-bit range"},
        {"{\"code\": -2147483649, \"output\": \"\"}", "outside the signed 32-bit range"},
        {"{\"code\": 18446744073709551615, \"output\": \"\"}", "outside the signed 32-bit range"},
        {"{\"code\": 0, \"output\": [\"x\"]}", "\"output\" is an array, expected a string"},
        {"{\"code\": 0, \"output\": \"\"} trailing", "parse error"},
        {"{\"code\": 0, \"output\": \"\"}{}", "parse error"},
        {"[0]", "needs 2 elements (code, output), got 1"},
        {"[0, \"\", 1]", "got 3"},
        {"[\"\", 0]", "\"code\" is a string"},
        {"7", "the reply is an integer, expected an object"},
        {"\"text\"", "the reply is a string"},
    };
    for (const auto& c : cases) {
        auto reply = parse_reply(c.line);
        // ASSERT_FALSE stops the loop before error() would be read from a successful result.
        ASSERT_FALSE(reply) << c.line;
        EXPECT_THAT(reply.error(), HasSubstr(c.error)) << c.line;
    }
}

// The script begins with a newline and contains an "import pytest" line of its own.
TEST(WorkerScript, IsATextThatStartsWithANewline) {
    ASSERT_FALSE(warm_worker_script.empty());
    EXPECT_EQ(warm_worker_script.front(), '\n');
    EXPECT_THAT(std::string(warm_worker_script), HasSubstr("\nimport pytest\n"));
}

}  // namespace
}  // namespace vorn
