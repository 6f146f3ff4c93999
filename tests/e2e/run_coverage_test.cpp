// Coverage fragments end to end: every chunk's pytest measures into
// COVERAGE_FILE (.coverage.vorn.N in rootdir, here through the project's
// conftest), and after the run the fragments are combined into .coverage; an
// interpreter whose coverage module cannot be imported leaves them, warning.
// Every process that ran tests, warm workers as well as pytest processes,
// ends normally: its exit handlers run, so coverage measured for the whole
// process (COVERAGE_PROCESS_START) is saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> fragments_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".coverage.vorn.")) names.push_back(name);
    }
    return names;
}

class RunCoverage : public RunProject {};

TEST_F(RunCoverage, FragmentsOfEveryChunkAreCombined) {
    copy_fixture("run_coverage");
    for (bool warm : {false, true}) {
        std::vector<std::string> args = {"-n", "2", "--chunk", "0"};
        if (warm) args.push_back("--warm");
        ProgramResult result = run(args);
        EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
        EXPECT_THAT(result.err, EndsWith("vorn: combined 2 coverage fragment(s) into .coverage\n"));
        EXPECT_TRUE(exists(".coverage"));
        EXPECT_THAT(fragments_in(m_dir.path()), IsEmpty());
        ProgramResult report = run_program({test_python(), "-m", "coverage", "report", "--include=lib.py"},
                                           {.cwd = m_dir.path()});
        EXPECT_THAT(report.out, HasSubstr("lib.py")) << report.err;
        std::filesystem::remove(path(".coverage"));
    }
}

TEST_F(RunCoverage, WithoutCoverageTheFragmentsStay) {
    copy_fixture("run_project");
    m_dir.write(".coverage.vorn.7", "left by an earlier run\n");
    // The interpreter finds a coverage module that cannot be imported. An
    // installed plugin such as pytest-cov would import it when pytest starts
    // and fail every chunk, so plugins are not loaded: only the combine step
    // is meant to meet the broken module.
    m_dir.write("shadow/coverage.py", "raise ImportError('coverage is not installed here')\n");
    ProgramResult result =
        run({"-k", "plain"}, {{"PYTHONPATH", path("shadow")}, {"PYTEST_DISABLE_PLUGIN_AUTOLOAD", "1"}});
    EXPECT_EQ(result.exit_code, 0) << result.err << result.out;
    EXPECT_THAT(result.err,
                EndsWith("vorn: warning: 1 coverage fragment(s) left uncombined (is `coverage` installed?)\n"));
    EXPECT_EQ(fragments_in(m_dir.path()), std::vector<std::string>{".coverage.vorn.7"});
}

// The pids a log of the fixture's conftest holds.
std::set<std::string> pids_in(const std::string& log) {
    const std::vector<std::string> lines = lines_of(read_file(log));
    return {lines.begin(), lines.end()};
}

TEST_F(RunCoverage, ExitHandlersRunInWarmWorkersAsInPytestProcesses) {
    copy_fixture("run_exit_handlers");
    const std::map<std::string, std::string> env = {{"PYTHONPATH", path("site")},
                                                    {"COVERAGE_PROCESS_START", path(".coveragerc")}};
    // pytest itself, for the counts and to show that the fixture logs its exits.
    const PytestRun pytest = run_pytest(m_dir.path(), {});
    ASSERT_EQ(pytest.exit_code, 0);
    ASSERT_EQ(pids_in(path("exited.log")), pids_in(path("ran.log")));
    for (bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "subprocess");
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".log") || (name.starts_with(".coverage") && name != ".coveragerc")) {
                std::filesystem::remove(entry.path());
            }
        }
        std::vector<std::string> args = {"-n", "2", "--chunk", "0", "--json"};
        if (warm) args.push_back("--warm");
        ProgramResult result = run(args, env);
        EXPECT_EQ(result.exit_code, pytest.exit_code) << result.err << result.out;
        EXPECT_EQ(run_summary_of(result.out).counts(), pytest.counts);

        // Every process that ran a test ran its exit handlers.
        const std::set<std::string> ran = pids_in(path("ran.log"));
        const std::set<std::string> exited = pids_in(path("exited.log"));
        EXPECT_FALSE(ran.empty());
        for (const std::string& pid : ran) EXPECT_TRUE(exited.count(pid)) << "process " << pid << " lost its exit";

        // And coverage saved what those processes measured.
        bool measured = false;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".coverage") || name == ".coveragerc") continue;
            ProgramResult report = run_program(
                {test_python(), "-m", "coverage", "report", "--data-file=" + entry.path().string(), "--include=lib.py"},
                {.cwd = m_dir.path()});
            static const std::regex kFull(R"(lib\.py +2 +0 +100%)");
            measured = measured || std::regex_search(report.out, kFull);
        }
        EXPECT_TRUE(measured) << "no coverage data measures lib.py";
    }
}

}  // namespace
}  // namespace vorn::test
