// A run records what pytest ran, whatever pytest printed, end to end in both
// worker modes beside pytest's own counts and exit code: a chunk cut off by
// os._exit after a failure, failure lines the user switched off (-rN, -r s,
// --no-summary), a line a conftest prints after the count line, a captured
// "ERROR" log line, and a parametrization id holding " - ". lastfailed and
// --changed never forget a failure, and hold no ID pytest did not report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

const std::vector<std::string> kModes = {"subprocess", "warm"};

// How a run splits its files into pytest invocations: one chunk for all of
// them (pytest's own run of the same files), or one per file (one pytest run
// per file, their counts summed).
struct Layout {
    const char* name;
    std::vector<std::string> args;
    bool per_file;
};

const Layout kOneChunk = {"one_chunk", {"-n", "1"}, false};
const Layout kChunkPerFile = {"chunk_per_file", {"-n", "1", "--chunk", "0"}, true};

std::vector<std::string> joined(std::vector<std::string> front, const std::vector<std::string>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

class RunRecordsProject : public RunProject {
protected:
    void SetUp() override { m_dir.write("pytest.ini", "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider\n"); }

    ProgramResult run_in(const std::string& mode, std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        if (mode == "warm") args.insert(args.begin(), "--warm");
        return run(args);
    }
    std::vector<std::string> lastfailed() const { return lines_of(read(".vorn/lastfailed")); }
    void forget() { std::filesystem::remove_all(m_dir / ".vorn"); }

    // What pytest gives for `files` run as the layout runs them: vorn's exit
    // code is 1 when any of its chunks' pytest failed.
    PytestRun pytest_as(const Layout& layout, const std::vector<std::string>& files,
                        const std::vector<std::string>& options = {}) {
        if (!layout.per_file) return run_pytest(m_dir.path(), joined(options, files));
        PytestRun sum{.exit_code = 0};
        for (const std::string& file : files) {
            const PytestRun one = run_pytest(m_dir.path(), joined(options, {file}));
            sum.counts.passed += one.counts.passed;
            sum.counts.failed += one.counts.failed;
            sum.counts.skipped += one.counts.skipped;
            if (one.exit_code != 0 && one.exit_code != 5) sum.exit_code = 1;
        }
        return sum;
    }
};

class RunRecords : public RunRecordsProject {};

class RunRecordsByLayout : public RunRecordsProject, public ::testing::WithParamInterface<Layout> {};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// A test ends the process after another one failed: pytest prints no summary,
// so the files of its chunk are recorded as failed whole, and --lf after the
// other failure is mended still runs the crashing file and fails, as pytest
// does on those files.
TEST_P(RunRecordsByLayout, ExitAfterAFailureKeepsTheFileFailed) {
    const Layout& layout = GetParam();
    const std::string crash = "tests/test_a_crash.py";
    const std::string other = "tests/test_b_other.py";
    m_dir.write(crash, "import os\n\n\ndef test_fails():\n    assert False\n\n\ndef test_exits():\n    os._exit(1)\n");
    const std::string failing = "def test_other():\n    assert False\n";
    const std::string mended = "def test_other():\n    assert True\n";
    m_dir.write(other, failing);
    const PytestRun pytest_first = pytest_as(layout, {crash, other});
    m_dir.write(other, mended);
    // --lf runs the other file's recorded failure and the crashed file.
    const PytestRun pytest_again = pytest_as(layout, {crash, other});
    ASSERT_EQ(pytest_first.exit_code, 1);
    ASSERT_EQ(pytest_again.exit_code, 1);
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        forget();
        m_dir.write(other, failing);
        ProgramResult first = run_in(mode, layout.args);
        EXPECT_EQ(first.exit_code, pytest_first.exit_code) << first.err;
        EXPECT_EQ(run_summary_of(first.out).counts(), pytest_first.counts) << first.out;
        // In one chunk with the crash, the other file's failure is not named either.
        if (layout.per_file) {
            EXPECT_THAT(lastfailed(), UnorderedElementsAre(other + "::test_other", crash));
        } else {
            EXPECT_THAT(lastfailed(), UnorderedElementsAre(other, crash));
        }

        m_dir.write(other, mended);
        ProgramResult again = run_in(mode, joined({"--lf"}, layout.args));
        EXPECT_EQ(again.exit_code, pytest_again.exit_code) << again.err << again.out;
        EXPECT_EQ(run_summary_of(again.out).counts(), pytest_again.counts) << again.out;
        EXPECT_EQ(run_summary_of(again.out).collected, 3u);
        if (layout.per_file) {
            EXPECT_THAT(lastfailed(), ElementsAre(crash));
        } else {
            EXPECT_THAT(lastfailed(), UnorderedElementsAre(other, crash));
        }
        ProgramResult still = run_in(mode, joined({"--lf"}, layout.args));
        EXPECT_EQ(still.exit_code, 1) << still.err << still.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RunRecordsByLayout, ::testing::Values(kOneChunk, kChunkPerFile),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct SwitchedOff {
    const char* name;
    std::vector<std::string> option;
    Layout layout;
};

void PrintTo(const SwitchedOff& c, std::ostream* os) { *os << c.name; }

class FailureLinesSwitchedOff : public RunRecordsProject, public ::testing::WithParamInterface<SwitchedOff> {};

// The user's options switch pytest's failure lines off. The failures are
// recorded as their files, never as passes: a second --changed after one of
// them is mended runs what still fails, and fails, as pytest does. A file
// that shares a chunk with an unnamed failure is never taken for a pass.
TEST_P(FailureLinesSwitchedOff, LeaveTheFilesFailed) {
    const SwitchedOff& c = GetParam();
    const std::string a = "tests/test_a.py";
    const std::string b = "tests/test_b.py";
    const std::string a_fails = "def test_a():\n    assert False\n";
    const std::string a_passes = "def test_a():\n    assert True\n";
    m_dir.write(b, "def test_b():\n    assert False\n");
    m_dir.write(a, a_fails);
    const PytestRun pytest_first = pytest_as(c.layout, {a, b}, c.option);
    m_dir.write(a, a_passes);
    const PytestRun pytest_second = pytest_as(c.layout, {a, b}, c.option);
    // Apart, test_a.py's chunk passed and is recorded; test_b.py still fails.
    const PytestRun pytest_third = c.layout.per_file ? pytest_as(c.layout, {b}, c.option) : pytest_second;
    ASSERT_EQ(pytest_first.exit_code, 1);
    ASSERT_EQ(pytest_second.exit_code, 1);
    ASSERT_EQ(pytest_third.exit_code, 1);
    const std::vector<std::string> args = joined(joined({"--changed"}, c.layout.args), joined({"--"}, c.option));
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        forget();
        m_dir.write(a, a_fails);
        ProgramResult first = run_in(mode, args);
        EXPECT_EQ(first.exit_code, pytest_first.exit_code) << first.err;
        EXPECT_EQ(run_summary_of(first.out).counts(), pytest_first.counts);
        EXPECT_THAT(lastfailed(), UnorderedElementsAre(a, b));

        m_dir.write(a, a_passes);
        ProgramResult second = run_in(mode, args);
        EXPECT_EQ(second.exit_code, pytest_second.exit_code) << second.err;
        EXPECT_EQ(run_summary_of(second.out).counts(), pytest_second.counts);
        if (c.layout.per_file) {
            EXPECT_THAT(lastfailed(), ElementsAre(b));
        } else {
            EXPECT_THAT(lastfailed(), UnorderedElementsAre(a, b));
        }

        ProgramResult third = run_in(mode, args);
        EXPECT_EQ(third.exit_code, pytest_third.exit_code) << third.err;
        EXPECT_EQ(run_summary_of(third.out).counts(), pytest_third.counts);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, FailureLinesSwitchedOff,
                         ::testing::Values(SwitchedOff{"rN_one_chunk", {"-rN"}, kOneChunk},
                                           SwitchedOff{"rN_chunk_per_file", {"-rN"}, kChunkPerFile},
                                           SwitchedOff{"r_s_one_chunk", {"-r", "s"}, kOneChunk},
                                           SwitchedOff{"r_s_chunk_per_file", {"-r", "s"}, kChunkPerFile},
                                           SwitchedOff{"no_summary_one_chunk", {"--no-summary"}, kOneChunk},
                                           SwitchedOff{"no_summary_chunk_per_file", {"--no-summary"}, kChunkPerFile}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A conftest prints after pytest's count line: the counts still stand, so
// --maxfail stops and --changed settles.
TEST_F(RunRecords, OutputAfterTheCountLineChangesNoCount) {
    m_dir.write("tests/conftest.py", "def pytest_unconfigure(config):\n    print('bye from unconfigure')\n");
    m_dir.write("tests/test_ok.py", "def test_one():\n    pass\n\n\ndef test_two():\n    pass\n");
    set_mtime(path("tests/test_ok.py"), 1'200'000'000);
    m_dir.write("tests/test_bad.py", "def test_bad():\n    assert False\n");
    const ProgramResult pytest = run_program({test_python(), "-m", "pytest", "-q", "-p", "no:cacheprovider", "tests"},
                                             ProgramOptions{.cwd = m_dir.path()});
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        forget();
        m_dir.write("tests/test_bad.py", "def test_bad():\n    assert False\n");
        set_mtime(path("tests/test_bad.py"), 1'300'000'000);
        ProgramResult result = run_in(mode, {"-n", "1", "--chunk", "0"});
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_THAT(result.out, HasSubstr("bye from unconfigure"));
        const RunSummary summary = run_summary_of(result.out);
        EXPECT_EQ(summary.counts(), (PytestCounts{2, 1, 0}));
        EXPECT_THAT(summary.failed_ids, ElementsAre("tests/test_bad.py::test_bad"));

        ProgramResult stopped = run_in(mode, {"-n", "1", "--chunk", "0", "--maxfail", "1"});
        EXPECT_EQ(stopped.exit_code, 1) << stopped.err;
        EXPECT_THAT(stopped.err, HasSubstr("vorn: stopped early (--maxfail): 1 chunk(s) not run\n"));

        m_dir.write("tests/test_bad.py", "def test_bad():\n    assert True\n");
        set_mtime(path("tests/test_bad.py"), 1'300'000'000);
        EXPECT_EQ(run_in(mode, {"--changed"}).exit_code, 0);
        ProgramResult settled = run_in(mode, {"--changed"});
        EXPECT_THAT(settled.err, StartsWith("vorn: running 0 tests across "));
    }
    // pytest's own report, with the conftest's line after its count line.
    EXPECT_EQ(pytest.exit_code, 1);
    EXPECT_THAT(pytest.out, HasSubstr("1 failed, 2 passed in "));
    EXPECT_THAT(pytest.out, HasSubstr("bye from unconfigure\n"));
}

// A failing test logs at level ERROR: the captured log line is shown with the
// failure and is no ID. Once the test passes, --lf has nothing left to run.
TEST_F(RunRecords, LoggedErrorLineIsNoFailure) {
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        forget();
        m_dir.write("tests/test_log.py",
                    "import logging\n\n\ndef test_log():\n    logging.getLogger('app').error('db connection lost')\n"
                    "    assert False\n");
        const PytestRun pytest_failed = run_pytest(m_dir.path(), {"tests"});
        ProgramResult failed = run_in(mode, {});
        EXPECT_EQ(failed.exit_code, pytest_failed.exit_code) << failed.err;
        EXPECT_EQ(pytest_failed.exit_code, 1);
        EXPECT_EQ(run_summary_of(failed.out).counts(), pytest_failed.counts);
        EXPECT_THAT(failed.out, HasSubstr("ERROR    app:test_log.py:5 db connection lost"));
        EXPECT_THAT(run_summary_of(failed.out).failed_ids, ElementsAre("tests/test_log.py::test_log"));
        EXPECT_THAT(lastfailed(), ElementsAre("tests/test_log.py::test_log"));

        m_dir.write("tests/test_log.py", "def test_log():\n    pass\n");
        const PytestRun pytest_mended = run_pytest(m_dir.path(), {"tests"});
        ProgramResult mended = run_in(mode, {"--lf"});
        EXPECT_EQ(mended.exit_code, pytest_mended.exit_code) << mended.err;
        EXPECT_EQ(pytest_mended.exit_code, 0);
        EXPECT_EQ(run_summary_of(mended.out).counts(), pytest_mended.counts);
        EXPECT_EQ(read(".vorn/lastfailed"), "");
        EXPECT_EQ(run_in(mode, {"--lf"}).exit_code, 0);
    }
}

// "test_eval[1 - 2]" is recorded whole, whether the file went to pytest whole
// or as node IDs. Static collection lists the test by its plain name (its ids
// hold blanks), so --lf hands pytest that name and gets both cases, as pytest
// itself does when handed it.
TEST_F(RunRecords, IdHoldingADashIsKeptWhole) {
    m_dir.write("tests/test_eval.py",
                "import pytest\n\n\n@pytest.mark.parametrize('expr', ['1 - 2', '3'])\n"
                "def test_eval(expr):\n    assert eval(expr) > 0\n");
    const std::string id = "tests/test_eval.py::test_eval[1 - 2]";
    const PytestRun whole = run_pytest(m_dir.path(), {"tests"});
    const PytestRun by_name = run_pytest(m_dir.path(), {"tests/test_eval.py::test_eval"});
    for (const std::vector<std::string>& narrowing : std::vector<std::vector<std::string>>{{}, {"-k", "eval"}}) {
        for (const std::string& mode : kModes) {
            SCOPED_TRACE(mode + " " + testing::PrintToString(narrowing));
            forget();
            ProgramResult first = run_in(mode, narrowing);
            EXPECT_EQ(first.exit_code, whole.exit_code) << first.err;
            EXPECT_EQ(run_summary_of(first.out).counts(), whole.counts);
            EXPECT_THAT(run_summary_of(first.out).failed_ids, ElementsAre(id));
            EXPECT_THAT(lastfailed(), ElementsAre(id));

            ProgramResult again = run_in(mode, {"--lf"});
            EXPECT_EQ(again.exit_code, by_name.exit_code) << again.err;
            EXPECT_EQ(run_summary_of(again.out).counts(), by_name.counts);
            EXPECT_THAT(run_summary_of(again.out).failed_ids, ElementsAre(id));
            EXPECT_THAT(lastfailed(), ElementsAre(id));
        }
    }
    EXPECT_EQ(whole.exit_code, 1);
    EXPECT_EQ(whole.counts, (PytestCounts{1, 1, 0}));
}

}  // namespace
}  // namespace vorn::test
