// The failures of pytest's short test summary: which lines count (only those
// of the section, only IDs of the chunk's own arguments), and where an ID
// ends when it or its reason holds " - ".
#include "runner/short_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A chunk of node IDs, a file handed whole and a directory handed whole.
const std::vector<std::string> kArgs = {
    "/p/tests/test_a.py",
    "/p/hooked",
    "/p/tests/test_b.py::test_y",
    "/p/tests/test_c.py::test_z[a - b]",
    "/p/tests/test_c.py::test_plain",
    "/p/tests/test_c.py::test_s[1",
    "/p/tests/test_c.py::test_s[1 - 2]",
    "/p/my - dir/test_d.py::TestK::test_m",
};

constexpr const char* kHeader = "=========================== short test summary info ============================\n";

std::vector<std::string> ids_of(const std::string& section) {
    return parse_failed_ids(std::string(kHeader) + section + "1 failed in 0.10s\n", kArgs);
}

struct IdCase {
    const char* line;  // after "FAILED "
    const char* id;    // "" when the line names no failure of the chunk
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class FailureLineIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(FailureLineIds, TheWholeIdOfTheChunk) {
    const IdCase& c = GetParam();
    const std::vector<std::string> ids = ids_of(std::string("FAILED ") + c.line + "\n");
    if (*c.id == '\0') {
        EXPECT_THAT(ids, IsEmpty());
    } else {
        EXPECT_THAT(ids, ElementsAre(c.id));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureLineIds,
    ::testing::Values(
        // Node IDs handed as they are.
        IdCase{"tests/test_b.py::test_y - AssertionError: boom", "tests/test_b.py::test_y"},
        IdCase{"tests/test_b.py::test_y", "tests/test_b.py::test_y"},
        IdCase{"tests/test_c.py::test_z[a - b] - assert 1 - 2 == 0", "tests/test_c.py::test_z[a - b]"},
        // Both "test_s[1" and "test_s[1 - 2]" were handed: the longer piece is the ID.
        IdCase{"tests/test_c.py::test_s[1 - 2] - ValueError", "tests/test_c.py::test_s[1 - 2]"},
        IdCase{"tests/test_c.py::test_s[1 - x", "tests/test_c.py::test_s[1"},
        // A case of a test handed by its plain name: the first piece that closes its "[".
        IdCase{"tests/test_c.py::test_plain[1 - 2] - x - y", "tests/test_c.py::test_plain[1 - 2]"},
        // A file handed whole: any test of it.
        IdCase{"tests/test_a.py::test_eval[1 - 2] - assert -1 > 0", "tests/test_a.py::test_eval[1 - 2]"},
        IdCase{"tests/test_a.py::test_q - reason [with - brackets]", "tests/test_a.py::test_q"},
        IdCase{"tests/test_a.py::test_open[1 - never closed", "tests/test_a.py::test_open[1"},
        IdCase{"tests/test_a.py::test_v -no cut", "tests/test_a.py::test_v -no cut"},
        IdCase{"tests/test_a.py - ImportError while importing", "tests/test_a.py"},
        IdCase{"tests/test_a.py", "tests/test_a.py"},
        // A directory handed whole: any test of any file below it.
        IdCase{"hooked/test_k.py::test_kept - assert False", "hooked/test_k.py::test_kept"},
        IdCase{"hooked/inner/test_i.py::TestI::test_i[1 - 2]", "hooked/inner/test_i.py::TestI::test_i[1 - 2]"},
        IdCase{"hooked/test_k.py - ImportError while importing", "hooked/test_k.py"},
        IdCase{"hooked/test_k.py - KeyError: 'a::b' - c", "hooked/test_k.py"},
        IdCase{"../p/hooked/test_k.py::t", "../p/hooked/test_k.py::t"},
        IdCase{"hookedx/test_k.py::t", ""},
        IdCase{"other/hooked/test_k.py::t", ""},
        // " - " and "::" in the path or the reason.
        IdCase{"my - dir/test_d.py::TestK::test_m - KeyError: 'a::b'", "my - dir/test_d.py::TestK::test_m"},
        // Named from another start directory, or absolutely.
        IdCase{"../p/tests/test_b.py::test_y - x", "../p/tests/test_b.py::test_y"},
        IdCase{"../../p/tests/test_a.py::t", "../../p/tests/test_a.py::t"},
        IdCase{"/p/tests/test_b.py::test_y - x", "/p/tests/test_b.py::test_y"},
        // Not a file of the chunk.
        IdCase{"tests/test_x.py::test_y - x", ""},
        IdCase{"sts/test_b.py::test_y", ""},
        IdCase{"test_b.py.orig::test_y", ""},
        IdCase{"/q/tests/test_b.py::test_y", ""},
        IdCase{"db connection lost", ""},
        IdCase{" - reason", ""},
        IdCase{"", ""}));

TEST(FailedIds, OnlyTheShortSummarySectionCounts) {
    const std::string output =
        "..F.E\n"
        "FAILED tests/test_b.py::test_y - printed by a test\n"
        "------------------------------ Captured log call -------------------------------\n"
        "ERROR    app:test_log.py:4 db connection lost\n"
        "ERROR tests/test_a.py::test_log - the same, in another format\n"
        "=========================== short test summary info ============================\n"
        "FAILED tests/test_b.py::test_y - AssertionError: boom\n"
        "ERROR db connection lost\n"  // the next line of a message (pytest on CI prints it whole)
        "XFAIL tests/test_a.py::test_x - reason\n"
        "   FAILED tests/test_a.py::test_w - leading blanks\n"
        "\u00a0ERROR tests/test_a.py::test_e\u2003\n"
        "FAILED:tests/test_a.py::no\n"
        "ERROR\ttests/test_a.py::no\n"
        "failed tests/test_a.py::no\n"
        "FAILED tests/test_b.py::test_y - again\r\n"
        "!!!!!!!!!!!!!!!!!!!!!!!!!! stopping after 3 failures !!!!!!!!!!!!!!!!!!!!!!!!!!!\n"
        "FAILED tests/test_a.py::after_the_section\n"
        "3 failed in 0.1s\n"
        "ERROR tests/test_a.py::after_the_count_line\n";
    EXPECT_THAT(parse_failed_ids(output, kArgs),
                ElementsAre("tests/test_b.py::test_y", "tests/test_a.py::test_w", "tests/test_a.py::test_e",
                            "tests/test_b.py::test_y"));
}

TEST(FailedIds, TheSectionEnds) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        // At the count line, framed or not, and at the next section.
        {"FAILED tests/test_a.py::a\n1 failed in 0.1s\nFAILED tests/test_a.py::b\n", {"tests/test_a.py::a"}},
        {"FAILED tests/test_a.py::a\n==== 1 failed in 0.1s ====\nFAILED tests/test_a.py::b\n", {"tests/test_a.py::a"}},
        {"FAILED tests/test_a.py::a\n===== warnings summary (final) =====\nERROR tests/test_a.py::b\n",
         {"tests/test_a.py::a"}},
        // A second section (a rerun plugin's) counts too.
        {"FAILED tests/test_a.py::a\n1 failed in 0.1s\n== short test summary info ==\nFAILED tests/test_a.py::b\n",
         {"tests/test_a.py::a", "tests/test_a.py::b"}},
    };
    for (const auto& [section, expected] : cases) {
        EXPECT_EQ(parse_failed_ids(std::string(kHeader) + section, kArgs), expected) << section;
    }
    EXPECT_THAT(parse_failed_ids("FAILED tests/test_a.py::a\n1 failed in 0.1s\n", kArgs), IsEmpty());
    EXPECT_THAT(parse_failed_ids("", kArgs), IsEmpty());
    EXPECT_THAT(parse_failed_ids(std::string(kHeader) + "FAILED tests/test_a.py::a\n", {}), IsEmpty());
}

TEST(FailedIds, TheHeader) {
    EXPECT_TRUE(is_short_summary_header("==== short test summary info ===="));
    EXPECT_TRUE(is_short_summary_header("=short test summary info="));
    EXPECT_FALSE(is_short_summary_header("short test summary info"));
    EXPECT_FALSE(is_short_summary_header("==== short test summary info"));
    EXPECT_FALSE(is_short_summary_header("==== FAILURES ===="));
    EXPECT_FALSE(is_short_summary_header("========"));
}

// Colour codes as pytest writes them: around the header, the word and the test name.
TEST(FailedIds, PassesOverTerminalEscapes) {
    const std::string output =
        "\x1b[36m\x1b[1m=========================== short test summary info ============================\x1b[0m\n"
        "\x1b[31mFAILED\x1b[0m tests/test_b.py::\x1b[1mtest_y\x1b[0m - \x1b[31mboom\n"
        "\x1b[31mERROR\x1b[0m tests/test_a.py - ImportError\n"
        "\x1b[31mFAILED\x1b[0m\ttests/test_a.py::no\n"
        "\x1b[31m\x1b[1m1 failed\x1b[0m, \x1b[31m1 error\x1b[0m\x1b[31m in 0.10s\x1b[0m\n";
    EXPECT_THAT(parse_failed_ids(output, kArgs), ElementsAre("tests/test_b.py::test_y", "tests/test_a.py"));
}

// A chunk of many node IDs, each failing: every line is matched through the
// indexes, and a long reason is no ID.
TEST(FailedIds, ManyArgumentsAndLongLines) {
    std::vector<std::string> args;
    std::string output = kHeader;
    for (int i = 0; i < 20'000; ++i) {
        args.push_back("/p/tests/test_many.py::test_" + std::to_string(i) + "[a - b]");
        output += "FAILED tests/test_many.py::test_" + std::to_string(i) + "[a - b] - boom\n";
    }
    std::string reason;
    for (int i = 0; i < 100'000; ++i) reason += " - x";
    output += "FAILED tests/test_many.py::test_0[a - b]" + reason + "\n";
    const std::vector<std::string> ids = parse_failed_ids(output, args);
    ASSERT_EQ(ids.size(), 20'001u);
    EXPECT_EQ(ids[12'345], "tests/test_many.py::test_12345[a - b]");
    EXPECT_EQ(ids.back(), "tests/test_many.py::test_0[a - b]");
}

}  // namespace
}  // namespace vorn
