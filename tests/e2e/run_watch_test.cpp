// `vorn run --watch` end to end with the real pytest and the real file
// watcher: after the first run, a changed test file is rerun alone; a changed
// module that is not a test file reruns nothing until a test file changes,
// and warm workers (the same processes as before) then run the fresh module;
// what runs write themselves (".vorn", "__pycache__") and non-Python files
// rerun nothing, but a project that itself lies inside such a directory is
// watched; a root given as a file watches its whole directory, and -k
// applies again to reruns. The watcher keeps sight of the project: a test
// directory replaced (as by a checkout) is watched again, directories the
// walk skips are neither watched nor rerun, a file reached through a linked
// directory is rerun under the path the first run gave it, and a changed
// configuration file is reported. Ctrl-C, sent to the whole process group as
// a terminal sends it, ends vorn by the signal with nothing more printed and
// nothing left running. Every wait is bounded and ends as soon as vorn has
// printed what it waits for; only the checks that nothing happens wait a
// fixed time (four quiet periods).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "run_support.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using Stream = LiveProgram::Stream;

constexpr const char* kWatching = "vorn: watching for changes (Ctrl-C to stop)\n";
constexpr auto kPatience = 60s;
// Long enough for a batch to end and be dropped: four quiet periods.
constexpr auto kNothingComes = 1000ms;

// One rerun, as the loop reports it up to its next wait: "{files}" test files
// changed, "{tests}" tests run by "{workers}" ("2 subprocess") and the given
// counts of the summary.
std::string rerun_pattern(int files, int tests, const std::string& summary, const std::string& workers) {
    return "vorn: change detected in " + std::to_string(files) + " test file\\(s\\); rerunning\n" +
           "vorn: running " + std::to_string(tests) + " tests across " + workers + " workers\n" + "vorn: " +
           summary + " across 1 chunk\\(s\\) \\([01] failed\\) in [0-9]+\\.[0-9]{2}s\n" +
           "vorn: watching for changes \\(Ctrl-C to stop\\)\n";
}

class RunWatch : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("pytest.ini", "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider\n");
        m_dir.write("tests/test_alpha.py", "def test_one():\n    pass\n\ndef test_two():\n    pass\n");
        m_dir.write("tests/test_beta.py",
                    "from helper import VALUE\n\ndef test_value():\n    assert VALUE == 1, f'VALUE is {VALUE}'\n");
        m_dir.write("tests/helper.py", "VALUE = 1\n");
    }

    // Starts `vorn run --watch` with `args` in `cwd` (the project) and waits
    // for its first run to end.
    std::unique_ptr<LiveProgram> start(const std::vector<std::string>& args, const std::string& cwd = "") {
        std::vector<std::string> argv = {vorn_executable(), "run", "--python", test_python(), "--watch"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto program = std::make_unique<LiveProgram>(argv, ProgramOptions{.cwd = cwd.empty() ? m_dir.path() : cwd});
        m_first_run = next_wait(*program);
        return program;
    }

    // What vorn writes on standard error up to its next "watching" message.
    std::string next_wait(LiveProgram& program) {
        std::optional<std::string> part = program.read_until(Stream::Err, kWatching, kPatience);
        EXPECT_TRUE(part) << "no \"watching\" message; standard error so far:\n" << program.text(Stream::Err);
        return part.value_or("");
    }

    // The next whole line vorn writes on standard error.
    std::string next_change_message(LiveProgram& program) {
        std::optional<std::string> line = program.read_until(Stream::Err, "\n", kPatience);
        EXPECT_TRUE(line) << "nothing more on standard error:\n" << program.text(Stream::Err);
        return line.value_or("");
    }

    // Ctrl-C: vorn ends by the signal, prints nothing more, and leaves no process behind.
    void interrupt(LiveProgram& program, const std::vector<pid_t>& children) {
        const std::size_t err_before = program.text(Stream::Err).size();
        const std::size_t out_before = program.text(Stream::Out).size();
        program.signal_group(SIGINT);
        std::optional<ProgramResult> result = program.wait(kPatience);
        ASSERT_TRUE(result) << "vorn still runs after SIGINT";
        EXPECT_EQ(result->signal, SIGINT);
        EXPECT_EQ(result->err.substr(err_before), "") << "output after Ctrl-C";
        EXPECT_EQ(result->out.substr(out_before), "");
        EXPECT_EQ(program.wait_for_group_end(10s), std::vector<pid_t>{}) << "processes left behind";
        for (pid_t child : children) EXPECT_NE(::kill(child, 0), 0) << "child " << child << " still exists";
        EXPECT_EQ(processes_working_in(m_dir.path()), std::vector<std::string>{});
    }

    TempDir m_dir;
    std::string m_first_run;
};

TEST_F(RunWatch, ReRunsOnlyTheChangedTestFileAndIgnoresWhatRunsWriteThemselves) {
    auto vorn = start({"-n", "2"});
    EXPECT_THAT(m_first_run, MatchesRegex("vorn: running 3 tests across 2 subprocess workers\n"
                                          "vorn: 3 passed, 0 failed, 0 skipped across 1 chunk\\(s\\) .*\n" +
                                          std::string("vorn: watching for changes \\(Ctrl-C to stop\\)\n")));

    m_dir.write("tests/test_alpha.py", "def test_one():\n    pass\n\ndef test_three():\n    assert False\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(1, 2, "1 passed, 1 failed, 0 skipped", "2 subprocess")));
    EXPECT_THAT(vorn->text(Stream::Out), HasSubstr("FAILED tests/test_alpha.py::test_three"));
    EXPECT_THAT(vorn->text(Stream::Out), Not(HasSubstr("test_beta")));
    EXPECT_EQ(read_file(m_dir / ".vorn/lastfailed"), "tests/test_alpha.py::test_three\n");

    // The cache, bytecode, other extensions and a directory named like a
    // module: nothing to rerun, and nothing said.
    m_dir.write(".vorn/test_cached.py", "x = 1\n");
    m_dir.write("tests/__pycache__/test_alpha.py", "x = 1\n");
    m_dir.write("tests/test_alpha.pyc", "");
    m_dir.write("tests/test_gamma.PY", "def test_x():\n    pass\n");
    make_dirs(m_dir / "tests/test_dir.py");
    EXPECT_EQ(vorn->read_for(Stream::Err, kNothingComes), "");

    // The next change reruns that file alone.
    m_dir.write("tests/test_beta.py", "def test_value():\n    pass\n\ndef test_more():\n    pass\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(1, 2, "2 passed, 0 failed, 0 skipped", "2 subprocess")));

    // Two files saved together: one rerun.
    m_dir.write("tests/test_alpha.py", "def test_one():\n    pass\n");
    m_dir.write("tests/test_beta.py", "def test_value():\n    pass\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(2, 2, "2 passed, 0 failed, 0 skipped", "2 subprocess")));

    interrupt(*vorn, {});
}

TEST_F(RunWatch, AChangedModuleWaitsForATestFileAndWarmWorkersRunItFresh) {
    // One worker, so that every chunk goes to the same slot.
    auto vorn = start({"-n", "1", "--warm"});
    EXPECT_THAT(m_first_run, HasSubstr("vorn: 3 passed, 0 failed"));
    const std::vector<pid_t> workers = vorn->descendants();
    ASSERT_FALSE(workers.empty()) << "no warm worker";

    m_dir.write("tests/helper.py", "VALUE = 2\n");
    EXPECT_EQ(vorn->read_for(Stream::Err, kNothingComes), "") << "a module that is not a test file reruns nothing";

    m_dir.write("tests/test_beta.py",
                "from helper import VALUE\n\ndef test_value():\n    assert VALUE == 1, f'VALUE is now {VALUE}'\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(1, 1, "0 passed, 1 failed, 0 skipped", "1 warm")));
    EXPECT_THAT(vorn->text(Stream::Out), HasSubstr("VALUE is now 2"));
    EXPECT_EQ(vorn->descendants(), workers) << "the warm workers of the first run serve the reruns";

    interrupt(*vorn, workers);
}

TEST_F(RunWatch, AFileRootWatchesItsDirectoryAndReRunsKeepTheKeyword) {
    auto vorn = start({"-n", "2", "-k", "one or value", "tests/test_alpha.py"});
    EXPECT_THAT(m_first_run, HasSubstr("vorn: running 1 tests across 2 subprocess workers\n"));

    // Not a root of the first run, but in the watched directory.
    m_dir.write("tests/test_beta.py", "def test_value():\n    pass\n\ndef test_other():\n    pass\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(1, 1, "1 passed, 0 failed, 0 skipped", "2 subprocess")));

    interrupt(*vorn, {});
}

TEST_F(RunWatch, AProjectInsideADirectoryNamedTargetIsWatchedAllTheSame) {
    const std::string project = m_dir / "target/proj";
    copy_tree(m_dir / "tests", project + "/tests");
    write_file(project + "/pytest.ini", read_file(m_dir / "pytest.ini"));
    auto vorn = start({"-n", "1"}, project);
    EXPECT_THAT(m_first_run, HasSubstr("vorn: 3 passed, 0 failed"));

    write_file(project + "/tests/test_alpha.py", "def test_one():\n    pass\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(1, 1, "1 passed, 0 failed, 0 skipped", "1 subprocess")));
    // A "target" below the project is still build output.
    write_file(project + "/tests/target/test_built.py", "def test_x():\n    pass\n");
    EXPECT_EQ(vorn->read_for(Stream::Err, kNothingComes), "");

    interrupt(*vorn, {});
}

// The inotify watches of trees (not the followed names) that process `pid`
// holds, from /proc.
std::size_t tree_watches_of(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() != "anon_inode:inotify") continue;
        std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            const std::size_t at = line.find(" mask:");
            if (!line.starts_with("inotify wd:") || at == std::string::npos) continue;
            count += (std::stoul(line.substr(at + 6), nullptr, 16) & 0x400 /* IN_DELETE_SELF */) != 0;
        }
    }
    return count;
}

// The same in both worker modes.
class RunWatchModes : public RunWatch, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::string> mode_args(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-n", "1"});
        if (GetParam()) args.push_back("--warm");
        return args;
    }
    // vorn's summary line for pytest's counts on `args`.
    std::string summary_for(const std::vector<std::string>& args) {
        const PytestCounts counts = pytest_counts(m_dir.path(), args);
        return "vorn: " + std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed, " +
               std::to_string(counts.skipped) + " skipped";
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, RunWatchModes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "warm" : "subprocess"; });

// `mv tests tests_old && cp -r tests_old tests`: the new directory is watched
// and a later save reruns; the old one is not (its saves never rerun as tests/).
TEST_P(RunWatchModes, AReplacedTestDirectoryIsWatchedAgain) {
    auto vorn = start(mode_args({}));
    EXPECT_THAT(m_first_run, HasSubstr("vorn: 3 passed, 0 failed"));
    const std::vector<pid_t> workers = vorn->descendants();

    std::filesystem::rename(m_dir / "tests", m_dir / "tests_old");
    copy_tree(m_dir / "tests_old", m_dir / "tests");
    // What took the directory's place is new to the watcher: its test files rerun.
    EXPECT_THAT(next_wait(*vorn), HasSubstr("test file(s); rerunning\n"));

    m_dir.write("tests_old/test_alpha.py", "def test_old_copy():\n    assert False\n");
    m_dir.write("tests/test_alpha.py", "def test_one():\n    pass\n\ndef test_three():\n    assert False\n");
    const std::string summary = summary_for({"tests/test_alpha.py"});
    ASSERT_TRUE(vorn->read_until(Stream::Err, summary, kPatience)) << vorn->text(Stream::Err);
    next_wait(*vorn);
    EXPECT_THAT(vorn->text(Stream::Out), HasSubstr("FAILED tests/test_alpha.py::test_three"));
    EXPECT_THAT(vorn->text(Stream::Out), Not(HasSubstr("test_old_copy")));
    EXPECT_EQ(read_file(m_dir / ".vorn/lastfailed"), "tests/test_alpha.py::test_three\n");
    interrupt(*vorn, workers);
}

// A tree that is mostly a virtual environment and build output: saves there
// (pip rewriting a package's tests) rerun nothing and record nothing, and
// only the project's own directories are watched.
TEST_P(RunWatchModes, DirectoriesTheWalkSkipsAreNeitherWatchedNorReRun) {
    m_dir.write("pytest.ini", "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider\n"
                              "norecursedirs = .* build legacy\n");
    for (int i = 0; i < 20; ++i) {
        m_dir.write(".venv/lib/python3/site-packages/pkg" + std::to_string(i) + "/tests/test_core.py",
                    "def test_core():\n    pass\n");
    }
    m_dir.write("build/lib/tests/test_built.py", "def test_built():\n    pass\n");
    m_dir.write("legacy/test_old.py", "def test_old():\n    pass\n");
    auto vorn = start(mode_args({"."}));
    EXPECT_THAT(m_first_run, HasSubstr("vorn: 3 passed, 0 failed"));
    const std::vector<pid_t> workers = vorn->descendants();
    EXPECT_EQ(tree_watches_of(vorn->pid()), 2u) << "the project directory and tests";

    const std::string failing = "def test_core():\n    assert False\n";
    m_dir.write(".venv/lib/python3/site-packages/pkg3/tests/test_core.py", failing);
    m_dir.write("build/lib/tests/test_built.py", failing);
    m_dir.write("legacy/test_old.py", failing);
    EXPECT_EQ(vorn->read_for(Stream::Err, kNothingComes), "");

    m_dir.write("tests/test_alpha.py", "def test_one():\n    pass\n\ndef test_three():\n    assert False\n");
    const std::string rerun = next_wait(*vorn);
    EXPECT_THAT(rerun, HasSubstr("vorn: change detected in 1 test file(s); rerunning\n"));
    EXPECT_THAT(rerun, HasSubstr(summary_for({"tests/test_alpha.py"})));
    EXPECT_EQ(read_file(m_dir / ".vorn/lastfailed"), "tests/test_alpha.py::test_three\n");
    interrupt(*vorn, workers);
}

// tests/ext links to a directory outside the project: its file is rerun as
// tests/ext/test_e.py, the ID --lf then finds.
TEST_P(RunWatchModes, AFileThroughALinkedDirectoryKeepsTheFirstRunsPath) {
    TempDir outside;
    outside.write("test_e.py", "def test_e():\n    pass\n");
    std::filesystem::create_directory_symlink(outside.path(), m_dir / "tests/ext");
    auto vorn = start(mode_args({}));
    EXPECT_THAT(m_first_run, HasSubstr("vorn: 4 passed, 0 failed"));
    const std::vector<pid_t> workers = vorn->descendants();

    outside.write("test_e.py", "def test_e():\n    assert False\n");
    const std::string rerun = next_wait(*vorn);
    EXPECT_THAT(rerun, HasSubstr("vorn: change detected in 1 test file(s); rerunning\n"));
    EXPECT_THAT(rerun, HasSubstr(summary_for({"tests/ext/test_e.py"})));
    EXPECT_THAT(vorn->text(Stream::Out), HasSubstr("FAILED tests/ext/test_e.py::test_e"));
    EXPECT_EQ(read_file(m_dir / ".vorn/lastfailed"), "tests/ext/test_e.py::test_e\n");
    interrupt(*vorn, workers);

    const ProgramResult again =
        run_vorn({"run", "--python", test_python(), "--lf", "--json"}, ProgramOptions{.cwd = m_dir.path()});
    EXPECT_EQ(again.exit_code, 1) << again.err;
    EXPECT_EQ(run_summary_of(again.out).counts(), pytest_counts(m_dir.path(), {"tests/ext/test_e.py"}));
}

TEST_F(RunWatch, AChangedConfigurationFileIsReported) {
    auto vorn = start({"-n", "1"});
    std::ofstream(m_dir / "pytest.ini", std::ios::app) << "python_files = check_*.py\n";
    const std::string warning =
        "vorn: warning: " + (m_dir / "pytest.ini") + " changed; restart vorn to apply it\n";
    EXPECT_EQ(next_change_message(*vorn), warning);
    // The first run's settings stay: test_*.py files are still the test files.
    m_dir.write("tests/test_alpha.py", "def test_one():\n    pass\n");
    EXPECT_THAT(next_wait(*vorn), MatchesRegex(rerun_pattern(1, 1, "1 passed, 0 failed, 0 skipped", "1 subprocess")));
    interrupt(*vorn, {});
}

TEST_F(RunWatch, CtrlCDuringARerunKillsItsPytestProcesses) {
    auto vorn = start({"-n", "2"});
    m_dir.write("tests/test_slow.py", "import time\n\ndef test_slow():\n    time.sleep(60)\n");
    ASSERT_TRUE(vorn->read_until(Stream::Err, "vorn: running 1 tests", kPatience));
    // The pytest process is running the slow test.
    std::vector<pid_t> children;
    for (auto deadline = std::chrono::steady_clock::now() + kPatience;
         children.empty() && std::chrono::steady_clock::now() < deadline;) {
        children = vorn->descendants();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(children.empty());
    interrupt(*vorn, children);
}

}  // namespace
}  // namespace vorn::test
