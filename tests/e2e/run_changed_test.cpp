// `vorn run --changed` never reports a stale green. Each case is a small
// project that passes; a recording --changed run; an edit that makes pytest
// fail; optionally runs that do not run the impacted file to a pass (a
// failure, a -k that leaves it out, another path, a --maxfail stop, a plain
// run); then two --changed runs, both of which must fail as pytest does.
// And the other side: with nothing changed, nothing runs, and an edit
// reaches only the test files that can see it, also through imports the
// statements do not show (an import function, PYTHONPATH).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Files = std::vector<std::pair<std::string, std::string>>;

// One stale-green scenario, read field by field by StaleGreen: write files, check pytest passes,
// record with --changed, apply edit, run each between entry, apply mend if set, then expect two
// failing --changed runs. Aggregate order matters, because kStaleCases fills these fields by
// position and leaves the trailing ones at their defaults.
struct StaleCase {
    const char* slug;                                  // the test's name
    const char* name;                                  // what the case is, in words
    Files files;                                       // a project whose tests all pass
    std::function<void(const TempDir&)> edit;          // makes pytest fail
    std::vector<std::vector<std::string>> between = {};  // runs after the edit, before the checked ones
    std::string cwd = "";                              // where vorn and pytest run, relative to the temp dir
    // Runs between see this map overlaid with between_env, an entry there replacing the one here
    // of the same name.
    std::map<std::string, std::string> env = {};       // for every run, pytest's own too
    std::map<std::string, std::string> between_env = {};  // for the runs between alone
    // Left empty, the mend step is skipped; when set, pytest must still fail afterwards, so the
    // checked runs still have a failure to report.
    std::function<void(const TempDir&)> mend = {};     // after the runs between: mends one failure, not all
    // Prepended to each vorn argument list after "run --python <interpreter>", so it applies to
    // the recording, between and checked runs alike.
    std::vector<std::string> mode = {};                // added to every vorn run ("--warm")
};

// Depends on no other file, so only an edit to the test file itself, a conftest or a package it
// sits in can change its outcome.
const std::string kPasses = "def test_value():\n    assert True\n";
// Passes only while helper.VALUE is 1; the edits that write "VALUE = 2" into some helper.py are
// what break it.
const std::string kUsesValue = "from helper import VALUE\n\n\ndef test_value():\n    assert VALUE == 1\n";

// Thin wrappers over TempDir, so the case lambdas below stay one line each.
void write(const TempDir& dir, const std::string& path, const std::string& text) { dir.write(path, text); }
// std::filesystem::remove throws on a filesystem error; a missing file only makes it return false.
void remove(const TempDir& dir, const std::string& path) { std::filesystem::remove(dir / path); }

// Two test files that fail once helper.py changes; pytest reaches test_a
// first (the newer file), stops there, and never runs test_b. Then test_a is
// mended, so that only test_b, which never ran, still fails.
StaleCase stopped_early(const char* slug, const char* name, std::map<std::string, std::string> env, std::vector<std::string> between,
                        std::vector<std::string> mode) {
    // Kept as a named value because the mend lambda captures it by copy and writes the same
    // passing text back.
    const std::string test_a = "def test_a():\n    assert True\n";
    // Fields by position: slug, name, files, edit, then between wrapped as a one-run list, an
    // empty cwd (the temp dir root), env, no between_env, the mend, and the mode.
    return StaleCase{slug,
                     name,
                     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", test_a},
                      {"tests/test_b.py", kUsesValue}},
                     [](const TempDir& d) {
                         // Breaks test_b.py through its import of helper.VALUE, while test_b.py
                         // itself stays unwritten.
                         write(d, "helper.py", "VALUE = 2\n");
                         // Makes test_a.py fail as well, so an exit-first option stops pytest at
                         // it.
                         write(d, "tests/test_a.py", "def test_a():\n    assert False\n");
                         // Sets test_b.py's time to 1'000'000'000, older than the test_a.py just
                         // written, so newest-first order runs test_a.py first and a stop there
                         // leaves test_b.py unrun.
                         set_mtime(d / "tests/test_b.py", 1000000000);
                     },
                     {std::move(between)},
                     "",
                     std::move(env),
                     {},
                     [test_a](const TempDir& d) { write(d, "tests/test_a.py", test_a); },
                     std::move(mode)};
}

// Entries with four fields use every default: no runs between, the temp dir root as cwd, no
// environment, no mend and no worker mode. A between of {{}} is one run with no arguments at all.
const StaleCase kStaleCases[] = {
    // Hashes recorded only for what passed.
    {"failed_test", "a failed test reruns until it passes",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); }},
    {"broken_conftest", "a conftest that cannot be imported fails the chunk as a whole",
     {{"pytest.ini", "[pytest]\n"}, {"tests/conftest.py", ""}, {"tests/test_a.py", kPasses}},
     [](const TempDir& d) { write(d, "tests/conftest.py", "raise RuntimeError('broken')\n"); }},
    {"exit_before_counts", "a test that ends pytest before its count line",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"},
      {"tests/test_a.py", "import os\n\nfrom helper import VALUE\n\n\ndef test_value():\n"
                          "    if VALUE != 1:\n        os._exit(1)\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); }},
    {"k_skips_file", "a -k run that leaves the impacted file out",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue},
      {"tests/test_other.py", "def test_other():\n    pass\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); },
     {{"--changed", "-k", "other"}}},
    {"k_skips_some_tests", "a -k run that runs only some of the impacted file's tests",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"},
      {"tests/test_a.py", "from helper import VALUE\n\n\ndef test_fine():\n    pass\n\n\n"
                          "def test_value():\n    assert VALUE == 1\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); },
     {{"--changed", "-k", "fine"}}},
    {"other_path", "a run of another path",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue},
      {"tests/test_other.py", "from helper import VALUE\n\n\ndef test_other():\n    assert VALUE\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); },
     {{"--changed", "tests/test_other.py"}}},
    {"maxfail_stop", "a --maxfail stop before the impacted file ran",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"},
      {"tests/test_a.py", "from helper import VALUE\n\n\ndef test_a():\n    assert VALUE == 1\n"},
      {"tests/test_b.py", "from helper import VALUE\n\n\ndef test_b():\n    assert VALUE == 1\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); },
     {{"--changed", "--maxfail", "1", "-n", "1", "--chunk", "0"}}},
    {"plain_run_between", "a plain run between two --changed runs",
     {{"pytest.ini", "[pytest]\n"}, {"tests/test_a.py", kPasses}},
     [](const TempDir& d) { write(d, "tests/test_a.py", "def test_value():\n    assert False\n"); },
     {{}}},
    // Dependencies that vanish or stop parsing.
    {"module_deleted", "an imported module deleted",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue}},
     [](const TempDir& d) { remove(d, "helper.py"); }},
    {"module_unparsable", "an imported module that no longer parses",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = (1\n"); }},
    {"fixture_deleted", "a conftest with the fixture deleted",
     {{"pytest.ini", "[pytest]\n"},
      {"tests/conftest.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 1\n"},
      {"tests/test_a.py", "def test_value(value):\n    assert value == 1\n"}},
     [](const TempDir& d) { remove(d, "tests/conftest.py"); }},
    {"conftest_unparsable", "a conftest that no longer parses",
     {{"pytest.ini", "[pytest]\n"}, {"conftest.py", "VALUE = 1\n"}, {"tests/test_a.py", kPasses}},
     [](const TempDir& d) { write(d, "conftest.py", "def (:\n"); }},
    // Package __init__ files Python runs.
    {"middle_package", "the middle package of import a.b.c",
     {{"pytest.ini", "[pytest]\n"}, {"a/__init__.py", ""}, {"a/b/__init__.py", ""}, {"a/b/c.py", "VALUE = 1\n"},
      {"tests/test_a.py", "import a.b.c\n\n\ndef test_value():\n    assert a.b.c.VALUE == 1\n"}},
     [](const TempDir& d) { write(d, "a/b/__init__.py", "raise ImportError('broken package')\n"); }},
    {"star_import_package", "the package of a star import",
     {{"pytest.ini", "[pytest]\n"}, {"pkg/__init__.py", ""}, {"pkg/mod.py", "VALUE = 1\n"},
      {"tests/test_a.py", "from pkg.mod import *\n\n\ndef test_value():\n    assert VALUE == 1\n"}},
     [](const TempDir& d) { write(d, "pkg/__init__.py", "raise ImportError('broken package')\n"); }},
    {"own_package", "the test file's own package",
     {{"pytest.ini", "[pytest]\n"}, {"tests/__init__.py", ""}, {"tests/sub/__init__.py", ""},
      {"tests/sub/test_a.py", kPasses}},
     [](const TempDir& d) { write(d, "tests/__init__.py", "raise RuntimeError('broken package')\n"); }},
    {"new_package_init", "a package __init__ added since the last run",
     {{"pytest.ini", "[pytest]\n"}, {"tests/sub/test_a.py", kPasses}},
     [](const TempDir& d) { write(d, "tests/sub/__init__.py", "raise RuntimeError('new package')\n"); }},
    // Where pytest imports from.
    {"module_beside_test", "a module beside a test file in a directory that is not a package",
     {{"pytest.ini", "[pytest]\n"}, {"tests/helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue}},
     [](const TempDir& d) { write(d, "tests/helper.py", "VALUE = 2\n"); }},
    {"pythonpath_module", "a module in a pythonpath directory",
     {{"pytest.ini", "[pytest]\npythonpath = libs\n"}, {"libs/helper.py", "VALUE = 1\n"},
      {"tests/test_a.py", kUsesValue}},
     [](const TempDir& d) { write(d, "libs/helper.py", "VALUE = 2\n"); }},
    {"src_copy", "the copy in src of a module that rootdir holds too",
     {{"pytest.ini", "[pytest]\npythonpath = src\n"}, {"helper.py", "VALUE = 1\n"}, {"src/helper.py", "VALUE = 1\n"},
      {"tests/test_a.py", kUsesValue}},
     [](const TempDir& d) { write(d, "src/helper.py", "VALUE = 2\n"); }},
    // Imports the module visitor does not read.
    {"lazy_import_in_test", "a lazy import in a test function",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"},
      {"tests/test_a.py", "def test_value():\n    from helper import VALUE\n    assert VALUE == 1\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); }},
    {"lazy_import_in_fixture", "a lazy import in a fixture",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"},
      {"tests/conftest.py",
       "import pytest\n\n\n@pytest.fixture\ndef value():\n    import helper\n    return helper.VALUE\n"},
      {"tests/test_a.py", "def test_value(value):\n    assert value == 1\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); }},
    {"nested_imports", "imports in a class body, a loop and a with block",
     {{"pytest.ini", "[pytest]\n"}, {"in_class.py", "VALUE = 1\n"}, {"in_loop.py", "VALUE = 1\n"},
      {"in_with.py", "VALUE = 1\n"},
      {"tests/test_a.py",
       "import contextlib\n\nfor _ in range(1):\n    import in_loop\n\nwith contextlib.suppress():\n    import in_with\n\n\n"
       "class TestA:\n    import in_class\n\n    def test_value(self):\n"
       "        assert self.in_class.VALUE == in_loop.VALUE == in_with.VALUE == 1\n"}},
     [](const TempDir& d) { write(d, "in_with.py", "VALUE = 2\n"); }},
    // Plugins and conftests outside the usual places.
    {"addopts_plugin", "a plugin loaded by -p in addopts",
     {{"pytest.ini", "[pytest]\naddopts = -p myplugin\n"},
      {"myplugin.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 1\n"},
      {"tests/test_a.py", "def test_value(value):\n    assert value == 1\n"}},
     [](const TempDir& d) {
         // Only the plugin changes; the test file names no module, so just the -p in addopts links
         // it to the fixture.
         write(d, "myplugin.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 2\n");
     }},
    {"pytest_plugins_text", "pytest_plugins as one comma-separated text",
     {{"pytest.ini", "[pytest]\n"}, {"conftest.py", "pytest_plugins = 'plug_a,plug_b'\n"}, {"plug_a.py", ""},
      {"plug_b.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 1\n"},
      {"tests/test_a.py", "def test_value(value):\n    assert value == 1\n"}},
     [](const TempDir& d) {
         // plug_b appears only inside the comma-separated string in the root conftest, not as a
         // separate list item.
         write(d, "plug_b.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 2\n");
     }},
    {"conftest_above_rootdir", "a conftest above rootdir without a configuration file",
     {{"conftest.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 1\n"},
      {"proj/tests/test_a.py", "def test_value(value):\n    assert value == 1\n"}},
     [](const TempDir& d) {
         // With cwd "proj" and no configuration file, this conftest sits in the parent of the
         // directory vorn and pytest run in.
         write(d, "conftest.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 2\n");
     },
     {},
     "proj"},
    // pytest's options from every source, grouped or spelled out: a run
    // that pytest may stop early, or that leaves tests out, records no pass
    // for the tests it never reached.
    stopped_early("exitfirst_grouped", "-x grouped after --", {}, {"--changed", "--", "-sx"}, {}),
    stopped_early("exitfirst_grouped_warm", "-x grouped after -- in warm workers", {}, {"--changed", "--", "-vx"}, {"--warm"}),
    stopped_early("exitfirst_env", "-x in PYTEST_ADDOPTS", {{"PYTEST_ADDOPTS", "-x"}},
                  {"--changed"}, {}),
    stopped_early("exitfirst_long_env_warm", "--exitfirst in PYTEST_ADDOPTS in warm workers",
                  {{"PYTEST_ADDOPTS", "--exitfirst"}}, {"--changed"},
                  {"--warm"}),
    {"keyword_env", "-k in PYTEST_ADDOPTS that leaves the impacted file out",
     {{"pytest.ini", "[pytest]\n"}, {"helper.py", "VALUE = 1\n"}, {"tests/test_a.py", kUsesValue},
      {"tests/test_b.py", "def test_b():\n    pass\n"}},
     [](const TempDir& d) { write(d, "helper.py", "VALUE = 2\n"); },
     {{"--changed"}},
     "",
     {},
     {{"PYTEST_ADDOPTS", "-k b"}}},
    {"plugin_env", "a plugin loaded by -p in PYTEST_ADDOPTS",
     {{"pytest.ini", "[pytest]\n"},
      {"myplugin.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 1\n"},
      {"tests/test_a.py", "def test_value(value):\n    assert value == 1\n"}},
     [](const TempDir& d) {
         // As in addopts_plugin, but the -p comes only from PYTEST_ADDOPTS, which env passes to
         // every run, pytest's reference runs included.
         write(d, "myplugin.py", "import pytest\n\n\n@pytest.fixture\ndef value():\n    return 2\n");
     },
     {},
     "",
     {{"PYTEST_ADDOPTS", "-p myplugin"}}},
};

// Unlike run(), both helpers take the working directory, so a StaleGreen case can run in its own
// TempDir or in a subdirectory of it.
class RunChanged : public RunProject {
protected:
    // The argument vector becomes run, --python, the test interpreter, then args in order;
    // with_mode's flags therefore land after the interpreter path.
    ProgramResult run_in(const std::string& cwd, std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) {
        std::vector<std::string> full = {"run", "--python", test_python()};
        full.insert(full.end(), args.begin(), args.end());
        return run_vorn(full, ProgramOptions{.cwd = cwd, .env = std::move(env)});
    }
    // Reference pytest run; -p no:cacheprovider turns off pytest's cache plugin, so it leaves no
    // cache of its own in the project between vorn's runs.
    ProgramResult pytest_in(const std::string& cwd, std::map<std::string, std::string> env = {}) {
        return run_program({test_python(), "-m", "pytest", "-q", "-p", "no:cacheprovider"},
                           ProgramOptions{.cwd = cwd, .env = std::move(env)});
    }
};

// gtest finds this PrintTo by argument-dependent lookup and prints the case's description in
// failure output instead of the raw bytes of the struct.
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

// One test per case, so that each stays well within its time under load.
class StaleGreen : public RunChanged, public ::testing::WithParamInterface<StaleCase> {};

// The slug becomes the test name suffix, so each slug must be unique and hold only letters, digits
// and underscores, as gtest requires.
std::string case_name(const ::testing::TestParamInfo<StaleCase>& info) { return info.param.slug; }

// Each case checks that neither the first --changed run after a breaking edit nor the one after it
// reports success, whatever ran in between.
TEST_P(StaleGreen, AnEditThatBreaksATestFailsTheNextChangedRuns) {
    {
        const StaleCase& c = GetParam();
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [path, text] : c.files) dir.write(path, text);
        // An empty cwd means the temp dir itself; "proj" gives <tempdir>/proj, the layout
        // conftest_above_rootdir needs.
        const std::string cwd = c.cwd.empty() ? dir.path() : dir / c.cwd;

        // For example, mode {"--warm"} and {"--changed", "--json"} give --warm --changed --json.
        auto with_mode = [&](std::vector<std::string> args) {
            args.insert(args.begin(), c.mode.begin(), c.mode.end());
            return args;
        };
        // If the project failed already, a failing --changed run later would prove nothing about
        // the edit.
        ASSERT_EQ(pytest_in(cwd, c.env).exit_code, 0) << "the project must pass before the edit";
        // This run records the state that the edit must later invalidate; it has to pass, or
        // nothing is recorded as green.
        ProgramResult record = run_in(cwd, with_mode({"--changed", "--json"}), c.env);
        ASSERT_EQ(record.exit_code, 0) << record.out << record.err;

        c.edit(dir);
        // Confirms the edit truly breaks pytest, so a zero exit later can only be a stale green.
        ASSERT_NE(pytest_in(cwd, c.env).exit_code, 0) << "pytest must fail after the edit";
        // For keyword_env, env is empty and between_env adds PYTEST_ADDOPTS=-k b, so only the run
        // between leaves test_a.py out.
        std::map<std::string, std::string> between_env = c.env;
        for (const auto& [name, value] : c.between_env) between_env[name] = value;
        // Results are ignored: these runs only shape what vorn has recorded, and some of them pass
        // while the impacted file never runs.
        for (const std::vector<std::string>& args : c.between) run_in(cwd, with_mode(args), between_env);
        if (c.mend) {
            c.mend(dir);
            // The mend fixes test_a.py alone; test_b.py, never run since the edit, still has to
            // fail.
            ASSERT_NE(pytest_in(cwd, c.env).exit_code, 0) << "pytest must still fail after the mend";
        }
        // The first --changed run fails, and so does the next: a failure
        // does not count as the file having seen the edit.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Uses c.env without between_env, so the checked runs see the project exactly as
            // pytest's reference runs did.
            ProgramResult changed = run_in(cwd, with_mode({"--changed", "--json"}), c.env);
            EXPECT_EQ(changed.exit_code, 1) << "run " << attempt << "\n" << changed.out << changed.err;
            // "chunks":0 in the JSON would mean vorn scheduled nothing, the stale green in its
            // plainest form.
            EXPECT_THAT(changed.out, Not(HasSubstr("\"chunks\":0,"))) << "run " << attempt;
        }
        // Any process still working in the temp dir, warm workers among them, would show up here
        // and make the test fail.
        EXPECT_EQ(processes_working_in(dir.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleGreen, ::testing::ValuesIn(kStaleCases), case_name);

// Builds three test files with four tests: test_a.py imports mod_a at the top, test_b.py imports
// mod_b only inside test_b, and test_c.py imports nothing.
TEST_F(RunChanged, NothingChangedRunsNothingAndAnEditReachesOnlyItsImporters) {
    m_dir.write("pytest.ini", "[pytest]\n");
    m_dir.write("conftest.py", "");
    m_dir.write("tests/__init__.py", "");
    m_dir.write("mod_a.py", "VALUE = 1\n");
    m_dir.write("mod_b.py", "VALUE = 1\n");
    m_dir.write("tests/test_a.py", "from mod_a import VALUE\n\n\ndef test_a():\n    assert VALUE == 1\n");
    m_dir.write("tests/test_b.py",
                "def test_b():\n    import mod_b\n    assert mod_b.VALUE == 1\n\n\ndef test_b2():\n    pass\n");
    m_dir.write("tests/test_c.py", "def test_c():\n    pass\n");

    ProgramResult first = run({"--changed", "--json"});
    EXPECT_EQ(first.exit_code, 0) << first.err;
    // With no record yet, all 4 tests run: test_a, test_b, test_b2 and test_c.
    EXPECT_THAT(first.err, StartsWith("vorn: no previous run recorded; running everything\n"
                                      "vorn: running 4 tests across "));
    // Two unchanged runs in a row: the first must run nothing, and so must the second, so a run
    // that ran nothing must not upset the record.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProgramResult unchanged = run({"--changed", "--json"});
        EXPECT_EQ(unchanged.exit_code, 0) << unchanged.err;
        EXPECT_THAT(unchanged.err, StartsWith("vorn: running 0 tests across "));
        EXPECT_THAT(unchanged.out, HasSubstr("\"chunks\":0,\"collected\":4,"));
    }

    // An edit reaches only its importer, a lazy one included.
    m_dir.write("mod_b.py", "VALUE = 1  # edited\n");
    // mod_b.py's text changed, and only test_b.py reaches it, through a lazy import, so its whole
    // file reruns: test_b and test_b2 make 2.
    ProgramResult edited = run({"--changed", "--json"});
    EXPECT_EQ(edited.exit_code, 0) << edited.err;
    EXPECT_THAT(edited.err, StartsWith("vorn: running 2 tests across "));
    EXPECT_THAT(edited.out, HasSubstr("\"passed\":2,"));
    // The passing rerun recorded mod_b.py's new text, so nothing is left to run.
    EXPECT_THAT(run({"--changed"}).err, StartsWith("vorn: running 0 tests across "));

    // The package __init__ and the conftest reach every test file below them.
    m_dir.write("tests/__init__.py", "# edited\n");
    // tests/__init__.py is the package of all three test files, so all 4 tests run again.
    EXPECT_THAT(run({"--changed"}).err, StartsWith("vorn: running 4 tests across "));
    // That passing run recorded the new __init__ too, so the next run has nothing to do.
    EXPECT_THAT(run({"--changed"}).err, StartsWith("vorn: running 0 tests across "));
}

// Imports the statements do not show: a literal importlib.import_module or
// __import__ call, and a module found through PYTHONPATH (which pytest
// imports from). An edit of the module reruns its importer, in both worker
// modes, with pytest's counts and exit code; with nothing changed, nothing runs.
struct HiddenImportCase {
    const char* name;
    // Every case has tests/test_other.py as well, a file nothing imports, which must never rerun
    // after an edit of dyn.
    Files files;  // tests/test_dyn.py reaches app/dyn.py (VALUE = 1) through `dyn`
    // Path of the module the test edits, relative to the project root.
    std::string dyn;
    // Passed to every vorn and pytest run of the case; only pythonpath_env sets it, putting libs
    // on PYTHONPATH.
    std::map<std::string, std::string> env;
};

// Imports nothing, so after an edit of dyn only test_dyn.py's single test may run.
const std::string kOtherTest = "def test_other():\n    pass\n";

const HiddenImportCase kHiddenImportCases[] = {
    {"importlib",
     {{"pytest.ini", "[pytest]\n"}, {"app/__init__.py", ""}, {"app/dyn.py", "VALUE = 1\n"},
      {"tests/test_dyn.py",
       "import importlib\n\n\ndef test_dyn():\n    assert importlib.import_module('app.dyn').VALUE == 1\n"},
      {"tests/test_other.py", kOtherTest}},
     "app/dyn.py",
     {}},
    {"dunder_import",
     {{"pytest.ini", "[pytest]\n"}, {"app/__init__.py", ""}, {"app/dyn.py", "VALUE = 1\n"},
      {"tests/test_dyn.py", "def test_dyn():\n    assert __import__('app.dyn', fromlist=['VALUE']).VALUE == 1\n"},
      {"tests/test_other.py", kOtherTest}},
     "app/dyn.py",
     {}},
    {"pythonpath_env",
     {{"pytest.ini", "[pytest]\n"}, {"libs/app/__init__.py", ""}, {"libs/app/dyn.py", "VALUE = 1\n"},
      {"tests/test_dyn.py", "from app.dyn import VALUE\n\n\ndef test_dyn():\n    assert VALUE == 1\n"},
      {"tests/test_other.py", kOtherTest}},
     "libs/app/dyn.py",
     {{"PYTHONPATH", "libs"}}},
};

struct WorkerMode {
    const char* name;
    std::vector<std::string> args;
};
// Each hidden-import case runs once per mode here: with no extra flag and with --warm.
const WorkerMode kWorkerModes[] = {{"subprocess", {}}, {"warm", {"--warm"}}};

using HiddenImportParam = std::tuple<HiddenImportCase, WorkerMode>;

void PrintTo(const HiddenImportCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const WorkerMode& m, std::ostream* os) { *os << m.name; }

// changed_run appends the mode's flags after --changed --json and passes the case's environment on
// each call.
class HiddenImports : public RunProject, public ::testing::WithParamInterface<HiddenImportParam> {
protected:
    ProgramResult changed_run() {
        std::vector<std::string> args = {"--changed", "--json"};
        const WorkerMode& mode = std::get<1>(GetParam());
        args.insert(args.end(), mode.args.begin(), mode.args.end());
        return run(args, std::get<0>(GetParam()).env);
    }
};

TEST_P(HiddenImports, AnEditOfTheModuleRerunsItsImporter) {
    const HiddenImportCase& c = std::get<0>(GetParam());
    for (const auto& [path, text] : c.files) m_dir.write(path, text);
    ASSERT_EQ(run_pytest(m_dir.path(), {}, c.env).exit_code, 0) << "the project must pass before the edit";
    ProgramResult record = changed_run();
    ASSERT_EQ(record.exit_code, 0) << record.out << record.err;
    // 2 passed means test_dyn and test_other, all the project collects.
    EXPECT_EQ(run_summary_of(record.out).passed, 2u);

    ProgramResult unchanged = changed_run();
    EXPECT_EQ(unchanged.exit_code, 0) << unchanged.err;
    EXPECT_THAT(unchanged.err, StartsWith("vorn: running 0 tests across "));

    m_dir.write(c.dyn, "VALUE = 2\n");
    // Reference counts from pytest on test_dyn.py alone, the only file vorn should rerun.
    const PytestRun pytest = run_pytest(m_dir.path(), {"tests/test_dyn.py"}, c.env);
    ASSERT_EQ(pytest.exit_code, 1);
    // Run twice, so the failure must not count as test_dyn.py having seen the edited module.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProgramResult edited = changed_run();
        EXPECT_EQ(edited.exit_code, pytest.exit_code) << "run " << attempt << "\n" << edited.out << edited.err;
        // Exactly 1 test runs: test_dyn, not test_other.
        EXPECT_THAT(edited.err, StartsWith("vorn: running 1 tests across ")) << "run " << attempt;
        EXPECT_EQ(run_summary_of(edited.out).counts(), pytest.counts) << "run " << attempt;
    }

    // The comment makes the text differ from the recorded one while VALUE is 1 again, so
    // test_dyn.py reruns and passes.
    m_dir.write(c.dyn, "VALUE = 1  # mended\n");
    ProgramResult mended = changed_run();
    EXPECT_EQ(mended.exit_code, 0) << mended.out << mended.err;
    // One test, test_dyn, ran and passed, with no failure and no skip.
    EXPECT_EQ(run_summary_of(mended.out).counts(), (PytestCounts{1, 0, 0}));
    // The mended run passed and was recorded, so nothing runs after it.
    EXPECT_THAT(changed_run().err, StartsWith("vorn: running 0 tests across "));
}

// Combine crosses 3 cases with 2 modes into 6 tests.
INSTANTIATE_TEST_SUITE_P(Cases, HiddenImports,
                         ::testing::Combine(::testing::ValuesIn(kHiddenImportCases), ::testing::ValuesIn(kWorkerModes)),
                         [](const ::testing::TestParamInfo<HiddenImportParam>& param_info) {
                             // Names join case and mode, such as importlib_subprocess or
                             // pythonpath_env_warm.
                             return std::string(std::get<0>(param_info.param).name) + "_" + std::get<1>(param_info.param).name;
                         });

}  // namespace
}  // namespace vorn::test
