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

class RunRecords : public RunProject {
protected:
    void SetUp() override { m_dir.write("pytest.ini", "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider\n"); }

    ProgramResult run_in(const std::string& mode, std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        if (mode == "warm") args.insert(args.begin(), "--warm");
        return run(args);
    }
    std::vector<std::string> lastfailed() const { return lines_of(read(".vorn/lastfailed")); }
    void forget() { std::filesystem::remove_all(m_dir / ".vorn"); }
};

// A test ends the process after another one failed: pytest prints no summary,
// so the file is recorded as failed whole, and --lf after the other failure
// is mended still runs it and fails, as pytest does.
TEST_F(RunRecords, ExitAfterAFailureKeepsTheFileFailed) {
    m_dir.write("tests/test_a_crash.py",
                "import os\n\n\ndef test_fails():\n    assert False\n\n\ndef test_exits():\n    os._exit(1)\n");
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        forget();
        m_dir.write("tests/test_b_other.py", "def test_other():\n    assert False\n");
        ProgramResult first = run_in(mode, {"-n", "1", "--chunk", "0"});
        EXPECT_EQ(first.exit_code, 1) << first.err;
        EXPECT_THAT(lastfailed(), UnorderedElementsAre("tests/test_b_other.py::test_other", "tests/test_a_crash.py"));

        m_dir.write("tests/test_b_other.py", "def test_other():\n    assert True\n");
        ProgramResult again = run_in(mode, {"--lf", "-n", "1", "--chunk", "0"});
        EXPECT_EQ(again.exit_code, 1) << again.err << again.out;
        EXPECT_EQ(run_summary_of(again.out).collected, 3u);
        EXPECT_THAT(lastfailed(), ElementsAre("tests/test_a_crash.py"));
    }
    EXPECT_EQ(run_pytest(m_dir.path(), {"tests"}).exit_code, 1);
}

// The user's options switch pytest's failure lines off. The failures are
// recorded as their files, never as passes: a second --changed after one of
// them is mended runs what still fails, and fails, as pytest does.
TEST_F(RunRecords, FailureLinesSwitchedOffLeaveTheFilesFailed) {
    const std::vector<std::vector<std::string>> options = {{"-rN"}, {"-r", "s"}, {"--no-summary"}};
    for (const std::vector<std::string>& option : options) {
        for (const std::string& mode : kModes) {
            SCOPED_TRACE(mode + " " + testing::PrintToString(option));
            forget();
            m_dir.write("tests/test_a.py", "def test_a():\n    assert False\n");
            m_dir.write("tests/test_b.py", "def test_b():\n    assert False\n");
            std::vector<std::string> args = {"--changed", "-n", "1", "--chunk", "0", "--"};
            args.insert(args.end(), option.begin(), option.end());
            std::vector<std::string> pytest_args = option;
            pytest_args.push_back("tests");

            ProgramResult first = run_in(mode, args);
            const PytestRun pytest_first = run_pytest(m_dir.path(), pytest_args);
            EXPECT_EQ(first.exit_code, pytest_first.exit_code) << first.err;
            EXPECT_EQ(run_summary_of(first.out).counts(), pytest_first.counts);
            EXPECT_THAT(lastfailed(), UnorderedElementsAre("tests/test_a.py", "tests/test_b.py"));

            m_dir.write("tests/test_a.py", "def test_a():\n    assert True\n");
            ProgramResult second = run_in(mode, args);
            const PytestRun pytest_second = run_pytest(m_dir.path(), pytest_args);
            EXPECT_EQ(second.exit_code, 1) << second.err;
            EXPECT_EQ(pytest_second.exit_code, 1);
            EXPECT_EQ(run_summary_of(second.out).counts(), pytest_second.counts);
            EXPECT_THAT(lastfailed(), ElementsAre("tests/test_b.py"));

            // test_a.py's chunk passed and is recorded; test_b.py's still fails.
            ProgramResult third = run_in(mode, args);
            EXPECT_EQ(third.exit_code, 1) << third.err;
            EXPECT_EQ(run_summary_of(third.out).counts(), (PytestCounts{0, 1, 0}));
        }
    }
}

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
        ProgramResult failed = run_in(mode, {});
        EXPECT_EQ(failed.exit_code, 1) << failed.err;
        EXPECT_THAT(failed.out, HasSubstr("ERROR    app:test_log.py:5 db connection lost"));
        EXPECT_THAT(run_summary_of(failed.out).failed_ids, ElementsAre("tests/test_log.py::test_log"));
        EXPECT_THAT(lastfailed(), ElementsAre("tests/test_log.py::test_log"));

        m_dir.write("tests/test_log.py", "def test_log():\n    pass\n");
        ProgramResult mended = run_in(mode, {"--lf"});
        EXPECT_EQ(mended.exit_code, 0) << mended.err;
        EXPECT_EQ(run_summary_of(mended.out).counts(), (PytestCounts{1, 0, 0}));
        EXPECT_EQ(read(".vorn/lastfailed"), "");
        EXPECT_EQ(run_in(mode, {"--lf"}).exit_code, 0);
    }
    EXPECT_EQ(run_pytest(m_dir.path(), {"tests"}).exit_code, 0);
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
