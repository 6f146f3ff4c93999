// The count line, as table cases, the stripping of terminal escapes, and a
// real pytest run whose output must read back to what it did.
#include "runner/pytest_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "runner/short_summary.h"
#include "runner/terminal_escapes.h"
#include "support/test_support.h"
#include "unit/runner/runner_test_support.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct CountCase {
    const char* text;
    std::optional<RunTotals> expected;
};

void check_counts(const std::vector<CountCase>& cases) {
    for (const CountCase& c : cases) {
        EXPECT_EQ(read_count_line(c.text), c.expected) << '"' << c.text << '"';
    }
}

constexpr std::nullopt_t kNone = std::nullopt;

TEST(CountLine, ItsFormAndItsCounts) {
    check_counts({
        {"3 passed, 1 failed, 2 skipped in 0.41s", RunTotals{3, 1, 2}},
        {"========= 3 passed, 1 failed, 2 skipped in 0.41s =========", RunTotals{3, 1, 2}},
        {"1 failed, 2 passed, 1 xfailed, 1 xpassed, 3 warnings, 2 errors in 1.02s", RunTotals{2, 3, 0}},
        {"1 error in 0.1s", RunTotals{0, 1, 0}},
        {"no tests ran in 0.01s", RunTotals{}},
        {"5 deselected in 0.02s", RunTotals{}},
        {"2 passed, 3 passed in 1s", RunTotals{5, 0, 0}},
        {"4294967295 passed in 1s", RunTotals{4294967295u, 0, 0}},
        {"4294967296 passed in 1s", RunTotals{}},  // the form holds, the number does not fit
        {"007 passed in 1s", RunTotals{7, 0, 0}},
        {"1 passed in 75.13s (0:01:15)", RunTotals{1, 0, 0}},
        {"  1 skipped in 3s\u3000", RunTotals{0, 0, 1}},
        // Not the form of a count line.
        {"3 passed", kNone},
        {"3 tests passed in 1s", kNone},
        {"3 Passed in 1s", kNone},
        {"passed in 1s", kNone},
        {"3 passed in", kNone},
        {"3 passed in 1.s", kNone},
        {"3 passed in 1s (", kNone},
        {"3 passed in 1s then", kNone},
        {"3 passed,1 failed in 1s", kNone},
        {"3 passed, in 1s", kNone},
        {"3 passed in s", kNone},
        {"no tests ran, 1 warning in 0.01s", kNone},
        {"1 passed in 1.5s ()", RunTotals{1, 0, 0}},
        {"1 passed in 75.13s (0:01:15", kNone},
        {"1 passed in 75.13s (0:(01):15)", kNone},
        {"1 passed in 75.13s (0:01:15) again", kNone},
        {"3  passed in 1s", kNone},
        {"3 passed\u00a0in 1s", kNone},
        {"7 tests collected in 0.01s", kNone},
        {"no tests collected in 0.01s", kNone},
        {"FAILED a.py::t - 1 passed in 0.01s", kNone},
        {"+++++ Timeout +++++", kNone},
        {"..F", kNone},
        {"", kNone},
        {"\n \n\t\n", kNone},
    });
}

// The last line of the form counts, wherever it stands: whatever is printed
// after it (a conftest's pytest_unconfigure, an exit handler) changes nothing.
TEST(CountLine, TheLastOneCountsWhereverItStands) {
    check_counts({
        {"1 failed in 1s\n2 passed in 1s\n", RunTotals{2, 0, 0}},
        {"1 passed in 1s\n1 passed in 1s", RunTotals{1, 0, 0}},
        {"..F\n1 failed, 1 passed in 0.12s\nbye from pytest_unconfigure\n", RunTotals{1, 1, 0}},
        {"4 passed in 1s\nSegmentation fault\n", RunTotals{4, 0, 0}},
        {"4 passed in 1s\n\n   \r\n\u3000\n", RunTotals{4, 0, 0}},
        {"2 passed in 1s\r\n", RunTotals{2, 0, 0}},
        {"1 skipped, 2 failed in 1s\r", RunTotals{0, 2, 1}},
        // A run cut off before its count line.
        {".\n..F\n", kNone},
    });
}

TEST(CountLine, AdditionsWrapAt32Bits) {
    RunTotals got =
        read_count_line("4294967295 failed, 2 errors, 4294967295 skipped, 1 skipped in 1s").value_or(RunTotals{});
    EXPECT_EQ(got.failed, 1u);
    EXPECT_EQ(got.skipped, 0u);
}

// Every line is checked, so one of millions of characters (a test writing
// under -s) must cost its length and nothing more.
TEST(CountLine, LongLines) {
    std::string items;
    for (int i = 0; i < 200'000; ++i) items += "1 passed, ";
    items += "1 failed in 1.00s";
    EXPECT_EQ(read_count_line(items), (RunTotals{200'000, 1, 0}));
    EXPECT_EQ(read_count_line(std::string(2'000'000, 'x') + "\n1 passed in 1s\n" + std::string(2'000'000, '=')),
              (RunTotals{1, 0, 0}));
    EXPECT_EQ(read_count_line(std::string(2'000'000, '1') + " passed in 1s"), (RunTotals{}));
    const std::string digits(2'000'000, '7');
    EXPECT_EQ(read_count_line(digits), kNone);
    EXPECT_EQ(read_count_line(std::string(2'000'000, '.')), kNone);
    const std::string long_duration = "1 passed in 75.13s (" + std::string(2'000'000, ':') + ")";
    EXPECT_EQ(read_count_line(long_duration), (RunTotals{1, 0, 0}));
    EXPECT_EQ(read_count_line(long_duration + ")"), kNone);
    EXPECT_EQ(read_count_line("1 passed in 0.01s\n" + digits + "\x1b[31m" + digits + "\n"), (RunTotals{1, 0, 0}));
}

TEST(OutputLinesTest, SplitsAtLineFeeds) {
    std::vector<std::string> got;
    OutputLines lines("a\r\n\nb\r\rc\r\n");
    while (auto line = lines.next()) got.emplace_back(*line);
    EXPECT_THAT(got, ElementsAre("a", "", "b\r\rc"));
}

// Colour codes as pytest writes them with PY_COLORS=1 or --color=yes, inside
// the count line.
TEST(CountLine, PassesOverTerminalEscapes) {
    check_counts({
        {"\x1b[31m\x1b[1m2 failed\x1b[0m, \x1b[32m1 passed\x1b[0m, \x1b[33m1 skipped\x1b[0m\x1b[31m in 0.10s\x1b[0m",
         RunTotals{1, 2, 1}},
        {"\x1b[32m======= \x1b[32m\x1b[1m3 passed\x1b[0m\x1b[32m in 0.01s\x1b[0m\x1b[32m =======\x1b[0m",
         RunTotals{3, 0, 0}},
        // A line of escapes alone is no count line: the one above it is read.
        {"\x1b[33m1 skipped\x1b[0m in 1s\n\x1b[0m\n\x1b]0;title\x07\n", RunTotals{0, 0, 1}},
        {"1 passed in 1s\x1b", RunTotals{1, 0, 0}},     // cut short at the end of the line
        {"\x1b[1;3\n2 failed in 1s", RunTotals{0, 2, 0}},  // and never across a line break
        {"\x1b(B4 passed in 1s\x1b=", RunTotals{4, 0, 0}},  // two-byte escapes
        {"\x1b[38;5;208m5\x1b[0m skipped in 1s", RunTotals{0, 0, 5}},
    });
}

TEST(TerminalEscapes, StripsEveryFormFromOneLine) {
    EXPECT_EQ(strip_terminal_escapes("plain"), "plain");
    EXPECT_EQ(strip_terminal_escapes("\x1b[1m\x1b[31mred\x1b[0m and \x1b[?25lhidden\x1b[K"), "red and hidden");
    EXPECT_EQ(strip_terminal_escapes("a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\b"), "alinkb");
    EXPECT_EQ(strip_terminal_escapes("\x1b]0;title\x07rest"), "rest");
    EXPECT_EQ(strip_terminal_escapes("\x1b(Bx\x1b=y\x1b" "7z"), "xyz");
    EXPECT_EQ(strip_terminal_escapes("\x1b[12"), "");
    EXPECT_EQ(strip_terminal_escapes("\x1b[1\xc3\xa9"), "\xc3\xa9");
    EXPECT_EQ(PlainLine("\x1b[31mERROR: x\x1b[0m").text(), "ERROR: x");
}

// What pytest itself prints must read back to what the tests did: a captured
// log line is no failure, a parametrization id holding " - " stays whole, and
// a line a conftest prints after the count line changes no count.
TEST(PytestOutput, ReadsARealPytestRun) {
    test::TempDir dir;
    dir.write("conftest.py", "def pytest_unconfigure(config):\n    print('bye from unconfigure')\n");
    const std::string file = dir.write("test_mix.py",
                                       "import logging\n"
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
                                       "def test_param(v): assert False\n"
                                       "def test_log():\n"
                                       "    logging.getLogger('app').error('db connection lost')\n"
                                       "    assert False\n");
    const std::vector<std::string> handed = {file};
    const auto expected_ids = ElementsAre("test_mix.py::test_bad", "test_mix.py::test_param[a - b]",
                                          "test_mix.py::test_log", "test_mix.py::test_err");
    // In colour too, at every verbosity that prints a count line.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"-q"}, {"-q", "--color=yes"}, {"-v", "--color=yes"}, {"-vv", "--color=yes"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> argv = {test::test_python(), "-m", "pytest", "--no-header", "-rfE", "-p",
                                         "no:cacheprovider"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("test_mix.py");
        auto result = test::run_program(argv, {.cwd = dir.path()});
        ASSERT_EQ(result.exit_code, 1) << result.out << result.err;
        ASSERT_THAT(result.out, testing::HasSubstr("bye from unconfigure"));
        ASSERT_THAT(result.out, testing::HasSubstr("db connection lost"));
        EXPECT_EQ(read_count_line(result.out), (RunTotals{2, 4, 1})) << result.out;
        EXPECT_THAT(parse_failed_ids(result.out, handed), expected_ids) << result.out;
    }
}

}  // namespace
}  // namespace vorn
