// The count line and the failure lines of pytest's short summary, as table
// cases, plus a real pytest run whose output must read back to what it did.
#include "runner/pytest_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/terminal_escapes.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CountCase {
    const char* text;
    std::uint32_t passed, failed, skipped;
};

TEST(SummaryCounts, ReadsTheLastNonBlankLine) {
    const CountCase cases[] = {
        {"3 passed, 1 failed, 2 skipped in 0.41s", 3, 1, 2},
        {"========= 3 passed, 1 failed, 2 skipped in 0.41s =========", 3, 1, 2},
        {"1 failed, 2 passed, 1 xfailed, 1 xpassed, 3 warnings, 2 errors in 1.02s", 2, 3, 0},
        {"1 error in 0.1s", 0, 1, 0},
        {"no tests ran in 0.01s", 0, 0, 0},
        {"5 deselected in 0.02s", 0, 0, 0},
        {"2 passed, 3 passed", 5, 0, 0},
        {"3 tests passed", 0, 0, 0},
        {"3 Passed", 0, 0, 0},
        {"4294967295 passed", 4294967295u, 0, 0},
        {"4294967296 passed", 0, 0, 0},
        {"99999999999999999999999 passed", 0, 0, 0},
        {"007 passed", 7, 0, 0},
        {"passed 3", 0, 0, 0},          // a word with nothing pending adds 0
        {"3 passed passed", 3, 0, 0},   // the pending count is used once
        {"3 12s passed", 0, 0, 0},      // a mixed token empties it
        {"3\u00e9passed", 3, 0, 0},     // a non-ASCII letter only separates
        {"3 passed\u00a0in 1s", 3, 0, 0},
        {"", 0, 0, 0},
        {"\n \n\t\n", 0, 0, 0},
        {"1 failed\n2 passed in 1s\n", 2, 0, 0},
        {"4 passed in 1s\n\n   \r\n\u3000\n", 4, 0, 0},        // blank and Unicode-blank lines after it
        {"4 passed in 1s\nSegmentation fault\n", 0, 0, 0},      // another line after it is read instead
        {"2 passed in 1s\r\n", 2, 0, 0},
        {"1 skipped, 2 failed\r", 0, 2, 1},
    };
    for (const auto& c : cases) {
        RunTotals got = parse_summary_counts(c.text);
        EXPECT_EQ(got, (RunTotals{c.passed, c.failed, c.skipped})) << '"' << c.text << '"';
    }
}

TEST(SummaryCounts, AdditionsWrapAt32Bits) {
    RunTotals got = parse_summary_counts("4294967295 failed, 2 errors, 4294967295 skipped, 1 skipped");
    EXPECT_EQ(got.failed, 1u);
    EXPECT_EQ(got.skipped, 0u);
}

TEST(FailedIds, TakesFailedAndErrorLines) {
    std::string output =
        "..F.E\n"
        "=========================== short test summary info ============================\n"
        "FAILED tests/test_a.py::test_x - AssertionError: boom\n"
        "ERROR tests/test_b.py::test_y\n"
        "   FAILED tests/test_c.py::test_z[a - b] - reason\n"
        "FAILED:tests/test_d.py::no\n"
        "ERROR\ttests/test_d.py::no\n"
        "failed tests/test_d.py::no\n"
        "FAILED  - reason\n"
        "FAILED tests/test_a.py::test_x - again\r\n"
        "\u00a0ERROR tests/test_e.py::test_w\u2003\n"
        "FAILED tests/test_f.py::test_v -no cut\n"
        "1 failed, 1 error in 0.1s\n";
    EXPECT_THAT(parse_failed_ids(output),
                ElementsAre("tests/test_a.py::test_x", "tests/test_b.py::test_y", "tests/test_c.py::test_z[a", "",
                            "tests/test_a.py::test_x", "tests/test_e.py::test_w", "tests/test_f.py::test_v -no cut"));
    // Unicode White_Space is trimmed; a zero-width space is not white space.
    EXPECT_THAT(parse_failed_ids("\u2028FAILED a.py::t\u0085\n\u3000ERROR b.py::u\u200b"),
                ElementsAre("a.py::t", "b.py::u\u200b"));
    EXPECT_THAT(parse_failed_ids(""), IsEmpty());
    EXPECT_THAT(parse_failed_ids("FAILED"), IsEmpty());
    // Trimming takes the blank that the prefix needs.
    EXPECT_THAT(parse_failed_ids("FAILED "), IsEmpty());
}

TEST(FailedIds, IteratorStopsAtTheEnd) {
    OutputLines lines("x\nERROR a\nFAILED b - c");
    EXPECT_EQ(next_failed_id(lines), "a");
    EXPECT_EQ(next_failed_id(lines), "b");
    EXPECT_EQ(next_failed_id(lines), std::nullopt);
    EXPECT_EQ(next_failed_id(lines), std::nullopt);
}

TEST(OutputLinesTest, SplitsAtLineFeeds) {
    std::vector<std::string> got;
    OutputLines lines("a\r\n\nb\r\rc\r\n");
    while (auto line = lines.next()) got.emplace_back(*line);
    EXPECT_THAT(got, ElementsAre("a", "", "b\r\rc"));
}

// Colour codes as pytest writes them with PY_COLORS=1 or --color=yes: inside
// the count line, around the FAILED word and around the test name.
TEST(SummaryCounts, PassesOverTerminalEscapes) {
    const CountCase cases[] = {
        {"\x1b[31m\x1b[1m2 failed\x1b[0m, \x1b[32m1 passed\x1b[0m, \x1b[33m1 skipped\x1b[0m\x1b[31m in 0.10s\x1b[0m",
         1, 2, 1},
        {"\x1b[32m======= \x1b[32m\x1b[1m3 passed\x1b[0m\x1b[32m in 0.01s\x1b[0m\x1b[32m =======\x1b[0m", 3, 0, 0},
        // A line of escapes alone is blank: the count line above it is read.
        {"\x1b[33m1 skipped\x1b[0m in 1s\n\x1b[0m\n\x1b]0;title\x07\n", 0, 0, 1},
        {"1 passed\x1b", 1, 0, 0},              // cut short at the end of the line
        {"\x1b[1;3\n2 failed", 0, 2, 0},        // and never across a line break
        {"\x1b(B4 passed\x1b=", 4, 0, 0},       // two-byte escapes
        {"\x1b[38;5;208m5\x1b[0m skipped", 0, 0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_summary_counts(c.text), (RunTotals{c.passed, c.failed, c.skipped})) << '"' << c.text << '"';
    }
    EXPECT_THAT(parse_failed_ids("\x1b[31mFAILED\x1b[0m tests/test_a.py::\x1b[1mtest_x\x1b[0m - \x1b[31mboom\n"
                                 "\x1b[31mERROR\x1b[0m tests/test_b.py - ImportError\n"
                                 "\x1b[31mFAILED\x1b[0m\ttests/test_c.py::no\n"),
                ElementsAre("tests/test_a.py::test_x", "tests/test_b.py"));
}

TEST(SummaryCounts, TellsACountLineFromAnyOtherLastLine) {
    const std::pair<const char*, bool> cases[] = {
        {"3 passed, 1 failed, 2 skipped in 0.41s", true},
        {"1 failed, 2 passed, 1 xfailed, 1 xpassed, 3 warnings, 2 errors in 1.02s", true},
        {"no tests ran in 0.01s", true},
        {"5 deselected in 0.02s\n\n", true},
        {"==================== 2 failed, 1 passed in 0.02s ====================", true},
        {"1 passed in 75.13s (0:01:15)", true},
        {"\x1b[32m\x1b[1m1 passed\x1b[0m\x1b[32m in 0.01s\x1b[0m", true},
        {"1 passed in 0.01s\r\n", true},
        // A run cut off: the last line is a progress line, a traceback, nothing.
        {".", false},
        {"..F", false},
        {"", false},
        {"1 passed in 0.01s\nTimeout\n", false},
        {"+++++ Timeout +++++", false},
        {"7 tests collected in 0.01s", false},
        {"3 passed", false},
        {"FAILED a.py::t - 1 passed in 0.01s", false},
        // Each piece of the form, just broken.
        {"1 passed in 1s", true},
        {"1 passed in 1.5s ()", true},
        {"1 passed in 0.s", false},
        {"1 passed in s", false},
        {"1 Passed in 0.01s", false},
        {"1 passed, in 0.01s", false},
        {"1 passed,2 failed in 0.01s", false},
        {"no tests ran, 1 warning in 0.01s", false},
        {"1 passed in 75.13s (0:01:15", false},
        {"1 passed in 75.13s (0:(01):15)", false},
        {"1 passed in 75.13s (0:01:15) again", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(has_count_line(text), expected) << '"' << text << '"';
}

// A test may print a line of millions of characters and end its process
// there, leaving that line last; reading it must neither recurse per
// character nor take more than one pass.
TEST(SummaryCounts, ReadsLinesOfAnyLength) {
    constexpr std::size_t kLength = 2'000'000;
    const std::string digits(kLength, '7');
    std::string items;
    while (items.size() < kLength) items += "1 passed, ";
    const std::string long_count_line = items + "1 skipped in 0.01s";
    const std::string long_duration = "1 passed in 75.13s (" + std::string(kLength, ':') + ")";

    EXPECT_FALSE(has_count_line(digits));
    EXPECT_FALSE(has_count_line("1 passed in 0.01s\n" + digits + "\n"));
    EXPECT_FALSE(has_count_line(std::string(kLength, '.')));
    EXPECT_TRUE(has_count_line(long_count_line));
    EXPECT_EQ(parse_summary_counts(long_count_line), (RunTotals{static_cast<std::uint32_t>(kLength / 10), 0, 1}));
    EXPECT_TRUE(has_count_line(long_duration));
    EXPECT_FALSE(has_count_line(long_duration + ")"));
    EXPECT_EQ(parse_summary_counts(digits), RunTotals{});
    EXPECT_THAT(parse_failed_ids("FAILED a.py::t - " + digits + "\n"), ElementsAre("a.py::t"));
    EXPECT_THAT(parse_failed_ids(digits + "\x1b[31m" + digits), IsEmpty());
}

TEST(SummaryCounts, StripsEscapesFromOneLine) {
    EXPECT_EQ(strip_terminal_escapes("plain"), "plain");
    EXPECT_EQ(strip_terminal_escapes("\x1b[1m\x1b[31mred\x1b[0m and \x1b[?25lhidden\x1b[K"), "red and hidden");
    EXPECT_EQ(strip_terminal_escapes("a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\b"), "alinkb");
    EXPECT_EQ(strip_terminal_escapes("\x1b[12"), "");
    EXPECT_EQ(strip_terminal_escapes("\x1b[1\xc3\xa9"), "\xc3\xa9");
}

// What pytest itself prints must read back to what the tests did.
TEST(PytestOutput, ReadsARealPytestRun) {
    test::TempDir dir;
    dir.write("test_mix.py",
              "import pytest\n"
              "def test_ok(): pass\n"
              "def test_ok2(): pass\n"
              "def test_bad(): assert 1 == 2, 'boom - really'\n"
              "@pytest.fixture\n"
              "def broken(): raise RuntimeError('no')\n"
              "def test_err(broken): pass\n"
              "@pytest.mark.skip\n"
              "def test_skip(): pass\n"
              "@pytest.mark.parametrize('v', ['a - b'])\n"
              "def test_param(v): assert False\n");
    auto result = test::run_program({test::test_python(), "-m", "pytest", "-q", "--no-header", "-rfE", "-p",
                                     "no:cacheprovider", "test_mix.py"},
                                    {.cwd = dir.path()});
    ASSERT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_EQ(parse_summary_counts(result.out), (RunTotals{2, 3, 1})) << result.out;
    EXPECT_THAT(parse_failed_ids(result.out),
                ElementsAre("test_mix.py::test_bad", "test_mix.py::test_param[a", "test_mix.py::test_err"))
        << result.out;
    EXPECT_TRUE(has_count_line(result.out)) << result.out;

    // In colour, at every verbosity that prints a count line.
    for (const char* verbosity : {"-q", "-v", "-vv"}) {
        auto colour = test::run_program({test::test_python(), "-m", "pytest", verbosity, "--no-header", "-rfE", "-p",
                                         "no:cacheprovider", "--color=yes", "test_mix.py"},
                                        {.cwd = dir.path()});
        ASSERT_NE(colour.out.find('\x1b'), std::string::npos) << colour.out;
        EXPECT_EQ(parse_summary_counts(colour.out), (RunTotals{2, 3, 1})) << colour.out;
        EXPECT_THAT(parse_failed_ids(colour.out),
                    ElementsAre("test_mix.py::test_bad", "test_mix.py::test_param[a", "test_mix.py::test_err"))
            << colour.out;
        EXPECT_TRUE(has_count_line(colour.out)) << colour.out;
    }
}

}  // namespace
}  // namespace vorn
