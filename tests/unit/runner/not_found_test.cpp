// Reading the arguments pytest names in its usage errors when it cannot find
// them, as pytest 7 writes them, coloured or not.
#include "runner/not_found.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ParseNotFound, ReadsPytestsUsageErrors) {
    // args holds what pytest reports with "not found:" or "found no collectors for". files holds
    // what it reports with "file or directory not found".
    struct Case {
        std::string output;
        std::vector<std::string> args;
        std::vector<std::string> files;
    } cases[] = {
        {"\nno tests ran in 0.00s\n"
         "ERROR: not found: /p/test_a.py::test_old\n"
         "(no name '/p/test_a.py::test_old' in any of [<Module test_a.py>])\n\n"
         "ERROR: not found: /p/test_a.py::Alias::runTest\n"
         "(no name '/p/test_a.py::Alias::runTest' in any of [<Module test_a.py>])\n\n",
         {"/p/test_a.py::test_old", "/p/test_a.py::Alias::runTest"},
         {}},
        {"ERROR: file or directory not found: /p/gone.py::test_x\n\n", {}, {"/p/gone.py::test_x"}},
        {"ERROR: found no collectors for /p/data.txt\n", {"/p/data.txt"}, {}},
        // A coloured writer wraps the message in escapes; Windows line ends.
        {"\x1b[31mERROR: not found: /p/t.py::t[a b]\r\n(no name ...)\r\n\x1b[0m\r\n", {"/p/t.py::t[a b]"}, {}},
        {"\x1b[1m\x1b[31mERROR: file or directory not found: /p/x.py\n", {}, {"/p/x.py"}},
        // Lines that only look alike.
        {"ERROR /p/t.py::t - not found: x\n"
         "  ERROR: not found: /p/indented.py::t\n"
         "ERROR: usage: pytest [options]\n"
         "FAILED /p/t.py::t - ERROR: not found: y\n",
         {},
         {}},
        {"", {}, {}},
    };
    // Each case's output is also printed on failure, so a broken row can be told apart from the
    // others.
    for (const Case& c : cases) {
        const NotFound found = parse_not_found(c.output);
        EXPECT_EQ(found.args, c.args) << ::testing::PrintToString(c.output);
        EXPECT_EQ(found.files, c.files) << ::testing::PrintToString(c.output);
        // empty() is true exactly when neither list holds anything.
        EXPECT_EQ(found.empty(), c.args.empty() && c.files.empty());
    }
}

// In one stream, pytest's count line comes right before its usage errors.
TEST(ParseNotFound, TheReportEndsBeforeTheUsageErrors) {
    // The output is cut just before the first usage error line, so the count line above it is
    // kept.
    EXPECT_EQ(before_usage_errors("ERROR t.py\n1 error in 0.1s\nERROR: not found: /p/t.py::x\n(no name)\n"),
              "ERROR t.py\n1 error in 0.1s\n");
    // The usage error is still found when a colour escape comes before it.
    EXPECT_EQ(before_usage_errors("1 error in 0.1s\n\x1b[31mERROR: found no collectors for /p/t.py\n"),
              "1 error in 0.1s\n");
    // Output made only of usage errors leaves nothing. Output with none at all comes back
    // unchanged.
    EXPECT_EQ(before_usage_errors("ERROR: file or directory not found: /p/t.py\n"), "");
    EXPECT_EQ(before_usage_errors("ERROR t.py\n1 error in 0.1s\n"), "ERROR t.py\n1 error in 0.1s\n");
}

// The file part of an argument is what comes before the first "::".
TEST(ParseNotFound, ArgumentFileIsWhatPytestLooksUp) {
    EXPECT_EQ(argument_file("/p/t.py"), "/p/t.py");
    EXPECT_EQ(argument_file("/p/t.py::K::test_x[1]"), "/p/t.py");
    // The "::" inside the brackets is never reached, because the part from the first "[" on is
    // dropped first.
    EXPECT_EQ(argument_file("/p/t.py::test_x[a::b]"), "/p/t.py");
    // pytest splits at the first "[" before looking for "::".
    EXPECT_EQ(argument_file("/p/d[1]/t.py::x"), "/p/d");
}

// Returns each argument of the chunk that pytest named, in the chunk's order and with repeats
// kept. Every other argument goes into rest. A name that is not an argument of the chunk, such as
// /q/elsewhere.py::y, is ignored.
TEST(SplitNotFound, DropsOnlyArgumentsOfTheChunk) {
    NotFound found;
    found.args = {"/p/a.py::x", "/q/elsewhere.py::y"};
    std::vector<std::string> rest;
    const std::vector<std::string> dropped =
        split_not_found({"/p/a.py::x", "/p/a.py::x2", "/p/a.py::x", "/p/b.py"}, found, rest);
    EXPECT_THAT(dropped, ElementsAre("/p/a.py::x", "/p/a.py::x"));
    EXPECT_THAT(rest, ElementsAre("/p/a.py::x2", "/p/b.py"));

    // rest held two entries before this call and now holds only /p/b.py, so rest is replaced, not
    // appended to.
    const std::vector<std::string> none = split_not_found({"/p/b.py"}, NotFound{}, rest);
    EXPECT_THAT(none, IsEmpty());
    EXPECT_THAT(rest, ElementsAre("/p/b.py"));
}

}  // namespace
}  // namespace vorn
