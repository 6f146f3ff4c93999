// `vorn run` end to end with the real pytest: passes and failures with their
// exit codes, the banner and summary, kept outputs on standard output, -k from
// the command line or addopts, the xdist warning, pytest arguments after "--",
// warm workers, the JSON summary, the --daemon refusal and collection errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "platform/json.h"
#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Expected verbatim, trailing newline included, as the first line of standard error; the xdist
// test below also checks that it appears only once.
constexpr const char* kXdistWarning =
    "vorn: warning: addopts contains pytest-xdist options (-n/--dist); each vorn chunk will nest its own xdist "
    "workers \xe2\x80\x94 consider removing them for vorn runs\n";

class RunCommand : public RunProject {
protected:
    void SetUp() override { copy_fixture("run_project"); }
    // Replaces pytest.ini whole, keeping testpaths and the disabled cacheprovider so that only the
    // given addopts differ; tests call it between runs to switch configurations.
    void write_ini(const std::string& addopts) {
        m_dir.write("pytest.ini", "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider " + addopts + "\n");
    }
};

// With --chunk 0 the seven tests land in four chunks, as many as the test files listed in
// .vorn/hashes below; only the chunk holding test_wrong fails.
TEST_F(RunCommand, FailingTestGivesExitCode1WithItsOutputOnStandardOutput) {
    ProgramResult result = run({"-n", "2", "--chunk", "0"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, StartsWith("vorn: running 7 tests across 2 subprocess workers\n"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 5 passed, 1 failed, 1 skipped across 4 chunk(s) (1 failed) in "));
    // The summary is the last line of standard error, its time always shown with exactly two
    // decimals.
    EXPECT_THAT(lines_of(result.err).back(), MatchesRegex(R"(vorn: 5 passed, .* in [0-9]+\.[0-9][0-9]s)"));
    // Only the failed chunk's pytest report, verbatim.
    EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_fail.py::test_wrong - AssertionError: arithmetic - broken"));
    // Output of chunks that passed is not kept, so nothing from test_math reaches standard output.
    EXPECT_THAT(result.out, Not(HasSubstr("test_math")));
    // lastfailed lists failed ids one per line, and .vorn ignores itself through a .gitignore of
    // "*".
    EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_fail.py::test_wrong\n");
    EXPECT_EQ(read(".vorn/.gitignore"), "*\n");
    const std::vector<std::string> hashes = lines_of(read(".vorn/hashes"));
    ASSERT_EQ(hashes.size(), 4u);
    // Each hashes line is sixteen hex digits, a tab, then the test file's path.
    EXPECT_THAT(hashes, testing::Each(MatchesRegex("[0-9a-f]{16}\ttests/test_[a-z]+\\.py")));
}

TEST_F(RunCommand, PassingAndSkippedTestsGiveExitCode0) {
    // "not wrong" drops the one failing test, leaving 6 of 7; with nothing failed, standard output
    // stays empty and lastfailed is rewritten empty.
    ProgramResult result = run({"-k", "not wrong", "-n", "1"});
    EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, StartsWith("vorn: running 6 tests across 1 subprocess workers\n"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 5 passed, 0 failed, 1 skipped across 1 chunk(s) (0 failed) in "));
    EXPECT_EQ(read(".vorn/lastfailed"), "");
}

// Exit code 5 is pytest's own code for a run that collected no tests; the JSON summary still
// reports zero chunks.
TEST_F(RunCommand, NothingLeftToRunGivesExitCode5) {
    ProgramResult result = run({"-k", "no_such_test", "--json"});
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_THAT(result.err, StartsWith("vorn: running 0 tests across "));
    EXPECT_THAT(result.err, ContainsRegex(R"(vorn: 0 passed, 0 failed, 0 skipped across 0 chunk\(s\) \(0 failed\) in [0-9]+\.[0-9][0-9]s)"));
    // The JSON keys come in alphabetical order, which is why "chunks" precedes "collected".
    EXPECT_THAT(result.out, StartsWith("{\"chunks\":0,\"collected\":0,\"failed\":0,"));
    // Both cache files are still rewritten.
    EXPECT_EQ(read(".vorn/lastfailed"), "");
    // No file had a test left to hash.
    EXPECT_EQ(read(".vorn/hashes"), "\n");

    // A directory with no project at all, reached through run_vorn with its own cwd, ends the same
    // way as a filter that matches nothing.
    TempDir empty;
    ProgramResult none = run_vorn({"run", "--python", test_python()}, {.cwd = empty.path()});
    EXPECT_EQ(none.exit_code, 5);
    EXPECT_THAT(none.err, StartsWith("vorn: running 0 tests across "));
}

// "-n 0" still runs the chunk: the banner reports 0 workers, yet one chunk passes.
TEST_F(RunCommand, ZeroWorkersRunOneThread) {
    ProgramResult result = run({"-n", "0", "-k", "plain"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, StartsWith("vorn: running 1 tests across 0 subprocess workers\n"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 1 passed, 0 failed, 0 skipped across 1 chunk(s) (0 failed)"));
}

TEST_F(RunCommand, DefaultWorkerCountIsTheUsableCpus) {
    // Counts the CPUs in this process's affinity mask rather than all CPUs online, falling back to
    // 1 if the call fails; the banner must report the same number.
    const long cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<long>(CPU_COUNT(&set)) : 1L;
    }();
    ProgramResult result = run({"-k", "plain"});
    EXPECT_THAT(result.err, StartsWith("vorn: running 1 tests across " + std::to_string(cpus) + " subprocess workers\n"));
}

// The -k in addopts selects 1 test; a -k on the command line replaces it rather than joining it,
// so "double" alone selects 2.
TEST_F(RunCommand, KeywordFromAddoptsUnlessGivenOnTheCommandLine) {
    write_ini("-k plain");
    ProgramResult from_addopts = run({"--json"});
    EXPECT_EQ(from_addopts.exit_code, 0) << from_addopts.err;
    EXPECT_THAT(from_addopts.out, HasSubstr("\"collected\":1,"));

    ProgramResult from_command_line = run({"-k", "double", "--json"});
    EXPECT_EQ(from_command_line.exit_code, 0) << from_command_line.err;
    EXPECT_THAT(from_command_line.out, HasSubstr("\"collected\":2,"));

    // An unclosed parenthesis makes the addopts expression invalid; the error comes before the
    // banner and exits with 1.
    write_ini("-k \"plain and (\"");
    ProgramResult invalid = run({});
    EXPECT_EQ(invalid.exit_code, 1);
    EXPECT_THAT(invalid.err, StartsWith("vorn: invalid -k expression: "));
    EXPECT_THAT(invalid.err, Not(HasSubstr("vorn: running")));
}

// Two xdist options in addopts still give a single warning: searching again from position 1 finds
// no second copy.
TEST_F(RunCommand, XdistOptionsInAddoptsWarnOnce) {
    // "-n 0" keeps xdist from starting workers, so the run itself still works.
    write_ini("-n 0 --dist no -k plain");
    ProgramResult result = run({});
    EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
    EXPECT_THAT(result.err, StartsWith(kXdistWarning));
    EXPECT_EQ(result.err.find(kXdistWarning, 1), std::string::npos);

    // Glued forms are read as pytest reads them.
    write_ini("-n0 -k plain");
    ProgramResult glued = run({});
    EXPECT_EQ(glued.exit_code, 0) << glued.err;
    EXPECT_THAT(glued.err, StartsWith(kXdistWarning));

    write_ini("-k plain");
    // Arguments after "--" go to pytest untouched and are not checked for xdist options, so no
    // warning appears.
    ProgramResult without = run({"--", "-n", "0"});
    EXPECT_EQ(without.exit_code, 0) << without.err;
    EXPECT_THAT(without.err, Not(HasSubstr("xdist")));
}

// "-v" only has to be accepted by every chunk; the unknown option makes pytest exit with a usage
// error, which counts as a failed chunk while "failed" stays 0, and pytest's complaint is kept on
// standard output.
TEST_F(RunCommand, PytestArgumentsReachEveryChunk) {
    ProgramResult verbose = run({"-k", "plain", "--", "-v"});
    EXPECT_EQ(verbose.exit_code, 0) << verbose.err;
    // A chunk that pytest ends with a usage error fails the run, though no test failed.
    ProgramResult bad = run({"-k", "plain", "--json", "--", "--no-such-pytest-option"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_THAT(bad.out, HasSubstr("--no-such-pytest-option"));
    EXPECT_THAT(bad.out, HasSubstr("\"failed\":0,\"failed_chunks\":1,"));
}

// Warm workers must give the same counts, kept failure report and failed_ids as the subprocess run
// in the first test.
TEST_F(RunCommand, WarmWorkersRunTheSameTests) {
    ProgramResult result = run({"--warm", "-n", "2", "--chunk", "0", "--json"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, StartsWith("vorn: running 7 tests across 2 warm workers\n"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 5 passed, 1 failed, 1 skipped across 4 chunk(s) (1 failed) in "));
    EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_fail.py::test_wrong"));
    EXPECT_THAT(result.out, HasSubstr("\"failed_ids\":[\"tests/test_fail.py::test_wrong\"]"));
}

// With three workers the chunk count is still 4, so chunking under --chunk 0 does not depend on
// the number of workers.
TEST_F(RunCommand, JsonSummaryCarriesEveryCount) {
    ProgramResult result = run({"-n", "3", "--chunk", "0", "--json"});
    EXPECT_EQ(result.exit_code, 1);
    // The summary is the last line of standard output, after the kept outputs.
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(result.out.ends_with("}\n"));
    auto parsed = json::parse(lines.back());
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const json::Object* summary = parsed->get<json::Object>();
    ASSERT_NE(summary, nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *summary) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("chunks", "collected", "failed", "failed_chunks", "failed_ids", "passed", "seconds",
                                  "skipped", "skipped_chunks"));
    // Returns the integer stored under key; a key that is missing or not an integer records a test
    // failure and yields -1.
    auto number = [&](const char* key) -> std::int64_t {
        for (const auto& [k, v] : *summary) {
            if (k == key && v.get<std::int64_t>()) return *v.get<std::int64_t>();
        }
        ADD_FAILURE() << key << " is not an integer";
        return -1;
    };
    EXPECT_EQ(number("chunks"), 4);
    EXPECT_EQ(number("collected"), 7);
    EXPECT_EQ(number("failed"), 1);
    EXPECT_EQ(number("failed_chunks"), 1);
    EXPECT_EQ(number("passed"), 5);
    EXPECT_EQ(number("skipped"), 1);
    EXPECT_EQ(number("skipped_chunks"), 0);
    // "seconds" and "failed_ids" are not integers, so they are checked by type here.
    for (const auto& [key, value] : *summary) {
        if (key == "seconds") {
            ASSERT_TRUE(value.is<double>());
            EXPECT_GT(*value.get<double>(), 0.0);
        }
        if (key == "failed_ids") {
            ASSERT_TRUE(value.is<json::Array>());
            ASSERT_EQ(value.get<json::Array>()->size(), 1u);
            EXPECT_EQ(*value.get<json::Array>()->front().get<std::string>(), "tests/test_fail.py::test_wrong");
        }
    }
    // "seconds" keeps its full precision: never cut to the summary's two decimals.
    EXPECT_THAT(lines.back(), ContainsRegex("\"seconds\":[0-9]+\\.[0-9]{3,}"));
}

// The notice that --lf found nothing is printed before the refusal, so collection and filtering
// run first; the refusal then writes no .vorn directory.
TEST_F(RunCommand, DaemonIsRefusedAfterCollectionAndTheFilters) {
    ProgramResult result = run({"--daemon", "--lf"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "vorn: no previously failed tests recorded; running everything\n"
              "vorn: --daemon is not available in this version\n");
    EXPECT_FALSE(exists(".vorn"));

    // An invalid -k expression is reported before the --daemon refusal is reached.
    ProgramResult bad_keyword = run({"--daemon", "-k", "("});
    EXPECT_EQ(bad_keyword.exit_code, 1);
    EXPECT_THAT(bad_keyword.err, StartsWith("vorn: invalid -k expression: "));
}

// A plugin named by -p after "--" gives a parametrized test a fixture with
// params: the run hands pytest its plain name and every case runs, in both
// worker modes.
TEST(RunPlugins, PluginAfterDashDashShapesTheIdsHandedToPytest) {
    // The banner counts the 3 collected ids while pytest reports 6 passes, because the plugin's
    // fixture params expand each case when the chunk runs.
    for (const bool warm : {false, true}) {
        TempDir dir;
        copy_tree(fixture_path("agreement/fixture_option_plugin"), dir.path());
        // This fixture's ini has no testpaths, only the disabled cacheprovider.
        dir.write("pytest.ini", "[pytest]\naddopts = -p no:cacheprovider\n");
        std::vector<std::string> args{"run", "--python", test_python(), "-n", "1"};
        if (warm) args.push_back("--warm");
        args.insert(args.end(), {"--", "-p", "fixtures_plugin"});
        const ProgramResult result = run_vorn(args, ProgramOptions{.cwd = dir.path()});
        EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
        EXPECT_THAT(result.err, HasSubstr("vorn: running 3 tests across 1 "));
        EXPECT_THAT(result.err, HasSubstr("vorn: 6 passed, 0 failed, 0 skipped"));
    }
}

// A dangling "and" in -m is rejected before anything runs, with nothing on standard output.
TEST_F(RunCommand, CollectionErrorGivesExitCode1) {
    ProgramResult result = run({"-m", "slow and"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "vorn: invalid -m expression: unexpected end of expression\n");
    EXPECT_EQ(result.out, "");
}

// A path argument that is not there is named on standard error and runs
// nothing, in either worker mode; the other arguments still run.
TEST_F(RunCommand, AMissingPathIsNamedAndRunsNothing) {
    // The warning gives the path and the OS error text, and comes before the banner.
    const std::string warning = "vorn: warning: skipping tests/nosuch.py: No such file or directory (os error 2)\n";
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "subprocess");
        std::vector<std::string> args{"-n", "1", "--json", "tests/nosuch.py"};
        if (warm) args.push_back("--warm");
        ProgramResult alone = run(args);
        // With the missing path as the only argument nothing is collected, so the exit code is 5.
        EXPECT_EQ(alone.exit_code, 5);
        EXPECT_THAT(alone.err, StartsWith(warning + "vorn: running 0 tests across "));
        args.push_back("tests/test_math.py");
        ProgramResult with_other = run(args);
        EXPECT_EQ(with_other.exit_code, 0) << with_other.err << with_other.out;
        EXPECT_THAT(with_other.err, StartsWith(warning));
        // The counts must match real pytest run on test_math.py alone: the missing path adds no
        // tests and fails no chunk.
        EXPECT_EQ(run_summary_of(with_other.out).counts(), pytest_counts(m_dir.path(), {"tests/test_math.py"}));
    }
}

}  // namespace
}  // namespace vorn::test
