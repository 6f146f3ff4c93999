// `vorn run` against pytest itself: on projects where static collection
// cannot see everything (tests made at import time, definitions that do not
// exist at run time, files that do not parse, conftest ignore lists, module
// level importorskip), vorn's passed / failed / skipped counts and exit code
// must be pytest's, in both worker modes, for any chunk size and worker count.
// Every expected count is pytest's own, computed by running it on the same
// files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kModes[] = {"subprocess", "warm"};

std::vector<std::string> with_mode(std::vector<std::string> args, const std::string& mode) {
    if (mode == "warm") args.push_back("--warm");
    args.push_back("--json");
    return args;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class RunParity : public RunProject {
protected:
    void SetUp() override { copy_fixture("run_runtime_tests"); }
    // pytest counts a module skipped at import even when -k deselects all of
    // its tests; vorn, which applies -k itself, never hands such a module to
    // pytest. Narrowed runs are compared without it.
    void remove_skipped_module() { std::filesystem::remove(path("test_optional_module.py")); }
};

// The fixture's 4 static tests (in a run, which knows its interpreter's
// version) stand for 17 that pytest collects: classes and tests made at
// import time (a module that binds names through globals() goes whole), a
// file with none written out, an ignored file, a module skipped by
// importorskip, and listed tests that do not exist.
TEST_F(RunParity, CountsArePytestsForEveryChunkSizeAndWorkerCount) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"-n", "1"}},
        {{"-n", "3", "--chunk", "0"}},
        {{"-n", "4", "--chunk", "1", "test_generated.py", "test_only_runtime.py"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& arg : c.args) {
            if (arg.ends_with(".py")) paths.push_back(arg);
        }
        const PytestCounts expected = pytest_counts(m_dir.path(), paths);
        for (const std::string mode : kModes) {
            SCOPED_TRACE(mode + " " + ::testing::PrintToString(c.args));
            const ProgramResult result = run(with_mode(c.args, mode));
            EXPECT_EQ(result.exit_code, 1) << result.err;
            const RunSummary summary = run_summary_of(result.out);
            EXPECT_EQ(summary.counts(), expected) << result.out << result.err;
            EXPECT_THAT(summary.failed_ids, ElementsAre("test_only_runtime.py::test_made_2"));
            EXPECT_THAT(result.err, Not(HasSubstr("warning")));
        }
    }
    // The static count stays what it was; only pytest's counts grew.
    const RunSummary whole = run_summary_of(run({"--json"}).out);
    EXPECT_EQ(whole.collected, 4u);
    EXPECT_EQ(whole.counts(), (PytestCounts{14, 1, 2}));
}

// A narrowed run hands node IDs; those pytest cannot find leave their chunk,
// which runs without them, and one warning gives their number.
TEST_F(RunParity, TestsPytestCannotFindAreLeftOutWithOneWarning) {
    remove_skipped_module();
    const PytestCounts expected = pytest_counts(m_dir.path(), {"-k", "guarded"});
    for (const std::string mode : kModes) {
        for (const std::string chunk : {"1", "256"}) {
            SCOPED_TRACE(mode + " --chunk " + chunk);
            const ProgramResult result = run(with_mode({"-k", "guarded", "-n", "2", "--chunk", chunk}, mode));
            EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
            const RunSummary summary = run_summary_of(result.out);
            EXPECT_EQ(summary.collected, 4u);
            EXPECT_EQ(summary.failed_chunks, 0u);
            EXPECT_EQ(summary.counts(), expected) << result.err;
            EXPECT_EQ(occurrences(result.err, "vorn: warning: pytest did not find 2 collected test(s)\n"), 1u)
                << result.err;
            EXPECT_EQ(occurrences(result.err, "warning"), 1u) << result.err;
        }
    }
}

// A parametrised fixture that static collection does not see changes every
// ID pytest makes; handed the IDs vorn made, pytest finds none, and the
// plain name then runs the cases pytest really has.
TEST_F(RunParity, ParametrisedIdsPytestNamesOtherwiseRunUnderThePlainName) {
    m_dir.write("helpers_p.py", "import pytest\n\n\n@pytest.fixture(params=['p1', 'p2'])\n"
                                "def p(request):\n    return request.param\n");
    m_dir.write("conftest.py", read("conftest.py") + "\nfrom helpers_p import *  # noqa\n");
    m_dir.write("test_i.py", "import pytest\n\n\n@pytest.mark.parametrize('x', [1, 2])\n"
                             "def test_a(p, x):\n    pass\n\n\ndef test_other():\n    pass\n");
    remove_skipped_module();
    const PytestRun expected = run_pytest(m_dir.path(), {"-k", "test_a", "test_i.py"});
    ASSERT_EQ(expected.counts, (PytestCounts{4, 0, 0}));
    for (const std::string mode : kModes) {
        for (const std::string chunk : {"1", "256"}) {
            SCOPED_TRACE(mode + " --chunk " + chunk);
            const ProgramResult result = run(with_mode({"-k", "test_a", "--chunk", chunk, "test_i.py"}, mode));
            EXPECT_EQ(result.exit_code, expected.exit_code) << result.out << result.err;
            EXPECT_EQ(run_summary_of(result.out).counts(), expected.counts) << result.out << result.err;
        }
    }
}

// A run in which pytest found none of the tests it was handed did not pass.
TEST_F(RunParity, ARunOfTestsPytestCannotFindAtAllDoesNotPass) {
    remove_skipped_module();
    for (const std::string mode : kModes) {
        SCOPED_TRACE(mode);
        const ProgramResult result = run(with_mode({"-k", "needs_optional or TestOptional", "test_guarded.py"}, mode));
        EXPECT_EQ(result.exit_code, 5) << result.out << result.err;
        EXPECT_EQ(run_summary_of(result.out).counts(), (PytestCounts{0, 0, 0}));
    }
}

// A module that fails to import lists its tests statically, and pytest finds
// none of them: the collection error it reports instead still fails the run,
// while the rest of the chunk runs.
TEST_F(RunParity, ACollectionErrorBehindMissingTestsStillFailsTheRun) {
    m_dir.write("test_import_error.py", "import no_such_module_for_vorn\n\n\ndef test_needs_it():\n    pass\n");
    for (const std::string mode : kModes) {
        SCOPED_TRACE(mode);
        const ProgramResult result = run(with_mode({"-k", "import_error or always", "-n", "1"}, mode));
        EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
        const RunSummary summary = run_summary_of(result.out);
        EXPECT_EQ(summary.counts(), (PytestCounts{1, 1, 0})) << result.out;
        EXPECT_THAT(summary.failed_ids, ElementsAre("test_import_error.py"));
        EXPECT_THAT(result.out, HasSubstr("ModuleNotFoundError: No module named 'no_such_module_for_vorn'"));
        EXPECT_THAT(result.err, HasSubstr("vorn: warning: pytest did not find 1 collected test(s)\n"));
    }
}

// pytest reports a test file that does not parse as a collection error; so
// does vorn, narrowed or not, and the other files' counts stay pytest's.
TEST_F(RunParity, AFileThatDoesNotParseFailsTheRun) {
    m_dir.write("test_broken.py", "def test_broken(:\n    pass\n");
    remove_skipped_module();
    struct Case {
        std::vector<std::string> args;
    } cases[] = {{{"-n", "2"}}, {{"-n", "2", "--chunk", "0", "-k", "always"}}};
    for (const Case& c : cases) {
        std::vector<std::string> pytest_args = {"--ignore=test_broken.py"};
        if (c.args.back() == "always") pytest_args.insert(pytest_args.end(), {"-k", "always"});
        PytestCounts expected = pytest_counts(m_dir.path(), pytest_args);
        expected.failed += 1;  // the collection error
        for (const std::string mode : kModes) {
            SCOPED_TRACE(mode + " " + ::testing::PrintToString(c.args));
            const ProgramResult result = run(with_mode(c.args, mode));
            EXPECT_EQ(result.exit_code, 1) << result.err;
            const RunSummary summary = run_summary_of(result.out);
            EXPECT_EQ(summary.counts(), expected) << result.out;
            EXPECT_THAT(summary.failed_ids, Contains("test_broken.py"));
            EXPECT_THAT(result.out, HasSubstr("SyntaxError"));
            EXPECT_THAT(result.err, HasSubstr("vorn: warning: skipping " + path("test_broken.py") + " (parse error"));
        }
    }
}

// The exit code is pytest's (a collection error, 2, reads as a failed run):
// files without static tests are not "nothing collected".
TEST(RunParityExitCodes, ExitCodeIsPytestsWhenNoTestIsWrittenOut) {
    struct Case {
        std::string name;
        std::string source;
    } cases[] = {
        {"made at import", "for i in range(3):\n    exec(f'def test_{i}():\\n    pass\\n')\n"},
        {"failing, made at import", "exec('def test_x():\\n    assert False\\n')\n"},
        {"expected to fail", "import pytest\nexec('@pytest.mark.xfail\\ndef test_x():\\n    assert False\\n')\n"},
        {"no tests at all", "VALUE = 1\n"},
        {"does not parse", "def test_x(:\n    pass\n"},
        {"skipped module", "import pytest\npytest.skip('no', allow_module_level=True)\n\n\ndef test_x():\n    pass\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("pytest.ini", "[pytest]\n");
        dir.write("test_only.py", c.source);
        const PytestRun pytest = run_pytest(dir.path(), {});
        for (const std::string mode : kModes) {
            SCOPED_TRACE(c.name + ", " + mode);
            const ProgramResult result =
                run_vorn(with_mode({"run", "--python", test_python()}, mode), ProgramOptions{.cwd = dir.path()});
            EXPECT_EQ(result.exit_code, pytest.exit_code == 2 ? 1 : pytest.exit_code) << result.out << result.err;
            EXPECT_EQ(run_summary_of(result.out).counts(), pytest.counts) << result.out;
            EXPECT_EQ(processes_working_in(dir.path()), std::vector<std::string>{}) << "processes left behind";
        }
    }
}

// --changed selects whole files: one whose dependencies did not change stays
// out even when it has no static test.
TEST_F(RunParity, ChangedLeavesOutUnchangedFilesWithoutStaticTests) {
    ASSERT_EQ(run({"--changed"}).exit_code, 1);
    // Only the file that failed runs again: the files that passed, those
    // without static tests among them, stay out.
    const ProgramResult again = run({"--changed", "--json"});
    EXPECT_EQ(again.exit_code, 1) << again.err;
    EXPECT_EQ(run_summary_of(again.out).counts(), pytest_counts(m_dir.path(), {"test_only_runtime.py"}));
    EXPECT_EQ(run_summary_of(again.out).chunks, 1u);

    for (const std::string mode : kModes) {
        SCOPED_TRACE(mode);
        m_dir.write("test_only_runtime.py",
                    "# " + mode + "\nfor i in range(4):\n    exec(f'def test_made_{i}():\\n    pass\\n')\n");
        const PytestCounts expected = pytest_counts(m_dir.path(), {"test_only_runtime.py"});
        EXPECT_EQ(expected, (PytestCounts{4, 0, 0}));
        const ProgramResult changed = run(with_mode({"--changed"}, mode));
        EXPECT_EQ(changed.exit_code, 0) << changed.err;
        EXPECT_EQ(run_summary_of(changed.out).counts(), expected);
    }
    // Its pass, handed whole, is recorded like any other.
    const ProgramResult unchanged = run({"--changed", "--json"});
    EXPECT_EQ(unchanged.exit_code, 0) << unchanged.err;
    EXPECT_EQ(run_summary_of(unchanged.out).counts(), PytestCounts{});
    EXPECT_EQ(run_summary_of(unchanged.out).chunks, 0u);
}

// A failure pytest reported for a test made at import time is forgotten once
// that file runs clean: the file was run, though it lists no static test.
TEST_F(RunParity, AFixedTestMadeAtImportTimeLeavesTheFailureRecord) {
    ASSERT_EQ(run({}).exit_code, 1);
    EXPECT_EQ(read(".vorn/lastfailed"), "test_only_runtime.py::test_made_2\n");
    m_dir.write("test_only_runtime.py", "for i in range(4):\n    exec(f'def test_made_{i}():\\n    pass\\n')\n");
    EXPECT_EQ(run({"--warm"}).exit_code, 0);
    EXPECT_EQ(read(".vorn/lastfailed"), "");
}

// --lf reruns a recorded failure of a test made at import time, which no
// static test stands for: pytest is handed its ID.
TEST_F(RunParity, LastFailedRerunsATestMadeAtImportTime) {
    ASSERT_EQ(run({}).exit_code, 1);
    ASSERT_EQ(read(".vorn/lastfailed"), "test_only_runtime.py::test_made_2\n");
    for (const std::string mode : kModes) {
        SCOPED_TRACE(mode);
        const ProgramResult result = run(with_mode({"--lf"}, mode));
        EXPECT_EQ(result.exit_code, 1) << result.err;
        const RunSummary summary = run_summary_of(result.out);
        EXPECT_EQ(summary.counts(), (PytestCounts{0, 1, 0})) << result.err;
        EXPECT_THAT(summary.failed_ids, ElementsAre("test_only_runtime.py::test_made_2"));
    }
}

// Any worker count is at most one thread, slot and worker per chunk.
TEST_F(RunParity, HugeWorkerCountsRunOnePerChunk) {
    const PytestCounts expected = pytest_counts(m_dir.path(), {});
    for (const std::string workers : {"18446744073709551615", "100000000"}) {
        for (const std::string mode : kModes) {
            SCOPED_TRACE(mode + " -n " + workers);
            const ProgramResult result = run(with_mode({"-n", workers, "--chunk", "0"}, mode));
            EXPECT_EQ(result.exit_code, 1) << result.err;
            EXPECT_THAT(result.err, StartsWith("vorn: running 4 tests across " + workers + " " + mode + " workers\n"));
            EXPECT_EQ(run_summary_of(result.out).counts(), expected);
        }
    }
}

// A file handed whole is one argument however many tests it lists, so a
// chunk of long node IDs no longer outgrows the system's argument limit.
TEST(RunParityLongPaths, AFileOfManyTestsWithALongPathRuns) {
    TempDir top;
    std::string dir = top.path();
    for (int level = 0; level < 14; ++level) dir += "/" + std::string(250, 'd');
    std::string source;
    for (int i = 0; i < 1000; ++i) source += "def test_" + std::to_string(i) + "():\n    pass\n";
    write_file(top.path() + "/pytest.ini", "[pytest]\n");
    write_file(dir + "/test_many.py", source);
    for (const std::string mode : kModes) {
        SCOPED_TRACE(mode);
        const ProgramResult result =
            run_vorn(with_mode({"run", "--python", test_python(), "-n", "1"}, mode), ProgramOptions{.cwd = top.path()});
        EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        const RunSummary summary = run_summary_of(result.out);
        EXPECT_EQ(summary.collected, 1000u);
        EXPECT_EQ(summary.counts(), (PytestCounts{1000, 0, 0}));
    }
}

// A vorn run and a pytest run over the same fixture project: vorn's command
// line, in both worker modes, gives pytest's counts and exit code for pytest's.
struct ParityCase {
    std::vector<std::string> vorn;
    std::vector<std::string> pytest;
};

class ProjectParity : public RunProject {
protected:
    void expect_runs_as_pytest(const std::vector<ParityCase>& cases) {
        for (const ParityCase& c : cases) {
            const PytestRun expected = run_pytest(m_dir.path(), c.pytest);
            for (const std::string mode : kModes) {
                SCOPED_TRACE(mode + " " + ::testing::PrintToString(c.vorn));
                const ProgramResult result = run(with_mode(c.vorn, mode));
                EXPECT_EQ(result.exit_code, expected.exit_code) << result.out << result.err;
                EXPECT_EQ(run_summary_of(result.out).counts(), expected.counts) << result.out << result.err;
            }
        }
    }
};

// Directories whose files a conftest's pytest_ignore_collect hook, or a
// computed collect_ignore, decides on go to pytest whole, so that the hook
// leaves out what it leaves out (a file that only parses on Python 2
// included); narrowed runs hand pytest their -k, -m and --ignore for them.
class HookParity : public ProjectParity {
protected:
    void SetUp() override { copy_fixture("agreement/ignore_hooks"); }
};

TEST_F(HookParity, HookedDirectoriesRunAsPytestRunsThem) {
    expect_runs_as_pytest({
        {{"-n", "2"}, {}},
        {{"-n", "3", "--chunk", "1"}, {}},
        {{"-k", "kept or computed"}, {"-k", "kept or computed"}},
        {{"-k", "inner", "hooked"}, {"-k", "inner", "hooked"}},
        {{"--ignore", "hooked/inner"}, {"--ignore", "hooked/inner"}},
        {{"hooked/inner"}, {"hooked/inner"}},
        {{"test_top.py::test_top", "computed"}, {"test_top.py::test_top", "computed"}},
    });
}

// --lf reruns the recorded failures of a hooked directory by their IDs, and
// nothing else of it.
TEST_F(HookParity, LastFailedRunsTheRecordedFailuresOnly) {
    write_file(path("hooked/test_kept.py"), "def test_kept():\n    assert False\n\ndef test_other():\n    pass\n");
    EXPECT_EQ(run({}).exit_code, 1);
    for (const std::string mode : kModes) {
        SCOPED_TRACE(mode);
        const ProgramResult result = run(with_mode({"--lf"}, mode));
        EXPECT_EQ(result.exit_code, 1) << result.err;
        const RunSummary summary = run_summary_of(result.out);
        EXPECT_EQ(summary.counts(), (PytestCounts{0, 1, 0})) << result.out << result.err;
        EXPECT_THAT(summary.failed_ids, ElementsAre("hooked/test_kept.py::test_kept"));
    }
}

// Ignore lists vorn can read run as pytest runs them; the directory holding a
// file a list names only under a condition goes to pytest whole.
class IgnoreListParity : public ProjectParity {
protected:
    void SetUp() override { copy_fixture("agreement/ignore_lists"); }
};

TEST_F(IgnoreListParity, ListsRunAsPytestRunsThem) {
    expect_runs_as_pytest({
        {{"-n", "3", "--chunk", "1"}, {}},
        {{"-k", "not top"}, {"-k", "not top"}},
        {{"cond", "nested/inner"}, {"cond", "nested/inner"}},
        {{"test_a_legacy.py", "cond/test_needs_extra.py"}, {"test_a_legacy.py", "cond/test_needs_extra.py"}},
    });
}

// A module that binds its test classes through globals(), or defines one on
// a base made by a call, goes to pytest whole, narrowed by pytest itself, so
// that the tests it makes run.
class RuntimeNameParity : public ProjectParity {
protected:
    void SetUp() override { copy_fixture("agreement/runtime_names"); }
};

TEST_F(RuntimeNameParity, MadeClassesRunAsPytestRunsThem) {
    expect_runs_as_pytest({
        {{"-n", "2", "--chunk", "1"}, {}},
        {{"-k", "native or other"}, {"-k", "native or other"}},
        {{"-k", "build"}, {"-k", "build"}},
        {{"-k", "inherited"}, {"-k", "inherited"}},
    });
}

}  // namespace
}  // namespace vorn::test
