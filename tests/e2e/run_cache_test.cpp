// What one run leaves for the next, end to end: a failure recorded in
// .vorn/lastfailed runs first next time and is all that --lf keeps; --changed
// runs everything the first time, then only the test files that an edit can
// affect; changed files run before unchanged ones, newer before older; and a
// --maxfail stop removes the chunks still queued.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class RunCache : public RunProject {
protected:
    void SetUp() override {
        copy_fixture("run_project");
        // Oldest to newest: plain, fail, skip, math.
        set_mtime(path("tests/test_plain.py"), 1'000'000'000);
        set_mtime(path("tests/test_fail.py"), 1'100'000'000);
        set_mtime(path("tests/test_skip.py"), 1'200'000'000);
        set_mtime(path("tests/test_math.py"), 1'300'000'000);
    }
    // One chunk per file on one thread: the logged order is the run order.
    ProgramResult run_in_order(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-n", "1", "--chunk", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
};

const std::vector<std::string> kNewestFirst = {
    "tests/test_math.py::test_double", "tests/test_math.py::test_double_negative", "tests/test_skip.py::test_present",
    "tests/test_fail.py::test_fine",   "tests/test_fail.py::test_wrong",           "tests/test_plain.py::test_plain",
};

TEST_F(RunCache, RecordedFailureRunsFirstNextTime) {
    ProgramResult first = run_in_order();
    EXPECT_EQ(first.exit_code, 1);
    EXPECT_EQ(take_run_order(), kNewestFirst);
    EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_fail.py::test_wrong\n");

    ProgramResult second = run_in_order();
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_THAT(take_run_order(),
                ElementsAre("tests/test_fail.py::test_fine", "tests/test_fail.py::test_wrong",
                            "tests/test_math.py::test_double", "tests/test_math.py::test_double_negative",
                            "tests/test_skip.py::test_present", "tests/test_plain.py::test_plain"));

    // Fixed: the file ran, so its entry is dropped and the order is by time again.
    m_dir.write("tests/test_fail.py", "def test_fine():\n    pass\n\n\ndef test_wrong():\n    pass\n");
    set_mtime(path("tests/test_fail.py"), 1'100'000'000);
    EXPECT_EQ(run_in_order().exit_code, 0);
    EXPECT_EQ(read(".vorn/lastfailed"), "");
    take_run_order();
    EXPECT_EQ(run_in_order().exit_code, 0);
    EXPECT_EQ(take_run_order(), kNewestFirst);
}

TEST_F(RunCache, ChangedFilesRunBeforeNewerUnchangedOnes) {
    EXPECT_EQ(run_in_order({"-k", "not wrong"}).exit_code, 0);
    take_run_order();
    // The edited file keeps an old time; being changed puts it first anyway.
    m_dir.write("tests/test_plain.py", "def test_plain():\n    assert 'b' > 'a'\n");
    set_mtime(path("tests/test_plain.py"), 1'000'000'000);
    EXPECT_EQ(run_in_order({"-k", "not wrong"}).exit_code, 0);
    EXPECT_EQ(take_run_order(), (std::vector<std::string>{
                                    "tests/test_plain.py::test_plain", "tests/test_math.py::test_double",
                                    "tests/test_math.py::test_double_negative", "tests/test_skip.py::test_present",
                                    "tests/test_fail.py::test_fine"}));
}

TEST_F(RunCache, LastFailedKeepsOnlyTheRecordedFailures) {
    ProgramResult nothing_recorded = run({"--lf", "--json"});
    EXPECT_EQ(nothing_recorded.exit_code, 1);
    EXPECT_THAT(nothing_recorded.err,
                StartsWith("vorn: no previously failed tests recorded; running everything\n"
                           "vorn: running 7 tests across "));
    EXPECT_THAT(nothing_recorded.out, HasSubstr("\"collected\":7,"));

    ProgramResult rerun = run({"--lf", "--json"});
    EXPECT_EQ(rerun.exit_code, 1);
    EXPECT_THAT(rerun.err, StartsWith("vorn: running 1 tests across "));
    EXPECT_THAT(rerun.err, Not(HasSubstr("no previously failed")));
    EXPECT_THAT(rerun.out, HasSubstr("\"collected\":1,"));
    EXPECT_THAT(rerun.out, HasSubstr("\"failed_ids\":[\"tests/test_fail.py::test_wrong\"]"));

    // Records none of the selected tests stands for (a deleted file's, one
    // outside the paths given) leave every selected test to run, as pytest's
    // own --lf; the deleted file's record goes, the other one stays.
    m_dir.write(".vorn/lastfailed", "tests/test_gone.py::test_old\ntests/test_fail.py::test_wrong\n");
    const PytestCounts pytest = pytest_counts(m_dir.path(), {"tests/test_plain.py"});
    ProgramResult stale = run({"--lf", "--json", "tests/test_plain.py"});
    EXPECT_EQ(stale.exit_code, 0) << stale.out << stale.err;
    EXPECT_THAT(stale.err, StartsWith("vorn: none of the 2 recorded failure(s) is among the selected tests; "
                                      "running them all\n"));
    EXPECT_EQ(run_summary_of(stale.out).counts(), pytest) << stale.out << stale.err;
    EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_fail.py::test_wrong\n");
}

TEST_F(RunCache, ChangedRunsOnlyWhatAnEditCanAffect) {
    ProgramResult first = run({"--changed", "--json"});
    EXPECT_EQ(first.exit_code, 1);
    EXPECT_THAT(first.err, StartsWith("vorn: no previous run recorded; running everything\n"
                                      "vorn: running 7 tests across "));
    // Every dependency is recorded, not only the test files.
    EXPECT_THAT(read(".vorn/hashes"), HasSubstr("\tutil.py\n"));
    EXPECT_THAT(read(".vorn/hashes"), HasSubstr("\tconftest.py\n"));
    EXPECT_THAT(read(".vorn/hashes"), HasSubstr("\tpytest.ini\n"));

    // Nothing changed, but test_fail.py has not passed with what it sees
    // now: it runs again (the other files, in the same chunk, passed).
    ProgramResult unchanged = run({"--changed", "--json"});
    EXPECT_EQ(unchanged.exit_code, 1) << unchanged.err;
    EXPECT_THAT(unchanged.err, StartsWith("vorn: running 2 tests across "));
    // Tests left out by --changed still count as collected.
    EXPECT_THAT(unchanged.out, HasSubstr("\"chunks\":1,\"collected\":7,"));
    EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_fail.py::test_wrong\n");

    m_dir.write("tests/test_fail.py", "def test_fine():\n    pass\n\n\ndef test_wrong():\n    pass\n");
    EXPECT_EQ(run({"--changed"}).exit_code, 0);
    ProgramResult settled = run({"--changed", "--json"});
    EXPECT_EQ(settled.exit_code, 0) << settled.err;
    EXPECT_THAT(settled.err, StartsWith("vorn: running 0 tests across "));
    EXPECT_THAT(settled.out, HasSubstr("\"chunks\":0,\"collected\":7,"));

    m_dir.write("util.py", "def double(x):\n    return x + x\n");
    take_run_order();
    ProgramResult edited = run({"--changed", "--json"});
    EXPECT_EQ(edited.exit_code, 0) << edited.err;
    EXPECT_THAT(edited.err, StartsWith("vorn: running 2 tests across "));
    EXPECT_THAT(edited.out, HasSubstr("\"passed\":2,"));
    EXPECT_THAT(take_run_order(), ElementsAre("tests/test_math.py::test_double", "tests/test_math.py::test_double_negative"));

    // The conftest applies to every test file.
    m_dir.write("conftest.py", read("conftest.py") + "# edited\n");
    ProgramResult everything = run({"--changed"});
    EXPECT_THAT(everything.err, StartsWith("vorn: running 7 tests across "));
}

TEST_F(RunCache, MaxfailStopsQueuedChunks) {
    // The failing file is the newest, so its chunk runs first.
    set_mtime(path("tests/test_fail.py"), 1'400'000'000);
    for (const std::vector<std::string>& stop : {std::vector<std::string>{"-x"}, {"--maxfail", "1"}}) {
        ProgramResult result = run_in_order(stop);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_THAT(result.err, HasSubstr("vorn: 1 passed, 1 failed, 0 skipped across 4 chunk(s) (1 failed) in "));
        EXPECT_THAT(result.err, testing::EndsWith("vorn: stopped early (--maxfail): 3 chunk(s) not run\n"));
        EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_fail.py::test_wrong"));
        EXPECT_THAT(take_run_order(), ElementsAre("tests/test_fail.py::test_fine", "tests/test_fail.py::test_wrong"));
    }
    // Two failures allowed: nothing is stopped.
    ProgramResult result = run_in_order({"--maxfail", "2"});
    EXPECT_THAT(result.err, Not(HasSubstr("stopped early")));
    EXPECT_EQ(take_run_order().size(), 6u);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// A failed test renamed since (still failing): pytest no longer finds the
// recorded ID, and --lf runs its whole file, as pytest's own --lf does, so
// the failure is not forgotten.
class RenamedFailure : public RunProject, public ::testing::WithParamInterface<const char*> {};

TEST_P(RenamedFailure, LastFailedRunsItsFile) {
    m_dir.write("pytest.ini", "[pytest]\n");
    m_dir.write("tests/test_r.py", "def test_old():\n    assert False\n\n\ndef test_ok():\n    pass\n");
    m_dir.write("tests/test_gone.py", "def test_g():\n    assert False\n");
    std::vector<std::string> mode;
    if (std::string(GetParam()) == "warm") mode.push_back("--warm");
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), mode.begin(), mode.end());
        args.push_back("--json");
        return args;
    };
    ASSERT_EQ(run(with({})).exit_code, 1);
    ASSERT_THAT(lines_of(read(".vorn/lastfailed")),
                ::testing::UnorderedElementsAre("tests/test_r.py::test_old", "tests/test_gone.py::test_g"));

    m_dir.write("tests/test_r.py", "def test_new():\n    assert False\n\n\ndef test_ok():\n    pass\n");
    std::filesystem::remove(path("tests/test_gone.py"));
    const PytestCounts pytest = pytest_counts(m_dir.path(), {"tests/test_r.py"});
    const ProgramResult lf = run(with({"--lf"}));
    EXPECT_EQ(lf.exit_code, 1) << lf.out << lf.err;
    EXPECT_EQ(run_summary_of(lf.out).counts(), pytest) << lf.out << lf.err;
    EXPECT_THAT(lines_of(read(".vorn/lastfailed")), ::testing::Contains("tests/test_r.py::test_new"));
    // The deleted file's failure can never run again; its record goes.
    EXPECT_THAT(read(".vorn/lastfailed"), Not(HasSubstr("test_gone.py")));
}

INSTANTIATE_TEST_SUITE_P(Modes, RenamedFailure, ::testing::Values("subprocess", "warm"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
}  // namespace vorn::test
