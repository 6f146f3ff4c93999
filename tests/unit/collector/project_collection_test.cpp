// Project collection: addopts values, selectors, common ancestors, the
// rootdir rule, roots from testpaths, --ignore and -m errors, the rules of
// the pytest the interpreter has, and the warnings for what is passed over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "collector/project_collection.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// pytest's --ignore and --ignore-glob test the walked paths made absolute
// from the invocation directory; --deselect takes node ID prefixes.
TEST(PytestExclusions, LeaveOutWhatPytestLeavesOut) {
    // Each case lists pytest options, the paths pytest is given, and the node IDs expected to
    // survive.
    struct Case {
        std::vector<std::string> args;  // pytest's options
        std::vector<std::string> roots;
        std::vector<std::string> kept;  // node IDs
    };
    // Ignore paths match whole components, so tests/leg leaves tests/legacy in place. Deselecting
    // tests/test_a.py::test_old also takes test_old2, whose ID begins with that text.
    const Case cases[] = {
        {{}, {"/p"}, {"tests/test_a.py::test_x", "tests/test_a.py::test_old", "tests/legacy/test_l.py::test_l",
                      "tests/test_b_slow.py::test_s", "tests/test_a.py::test_old2"}},
        {{"--ignore=tests/legacy"}, {"/p"},
         {"tests/test_a.py::test_x", "tests/test_a.py::test_old", "tests/test_b_slow.py::test_s",
          "tests/test_a.py::test_old2"}},
        {{"--ignore=tests/leg"}, {"/p"},
         {"tests/test_a.py::test_x", "tests/test_a.py::test_old", "tests/legacy/test_l.py::test_l",
          "tests/test_b_slow.py::test_s", "tests/test_a.py::test_old2"}},
        // "*" matches "/" in pytest's globs, and the glob is made absolute first.
        {{"--ignore-glob=*_slow.py"}, {"/p"},
         {"tests/test_a.py::test_x", "tests/test_a.py::test_old", "tests/legacy/test_l.py::test_l",
          "tests/test_a.py::test_old2"}},
        {{"--ignore-glob=*/leg*"}, {"/p"},
         {"tests/test_a.py::test_x", "tests/test_a.py::test_old", "tests/test_b_slow.py::test_s",
          "tests/test_a.py::test_old2"}},
        // A deselected prefix takes every test it begins.
        {{"--deselect", "tests/test_a.py::test_old"}, {"/p"},
         {"tests/test_a.py::test_x", "tests/legacy/test_l.py::test_l", "tests/test_b_slow.py::test_s"}},
        {{"--deselect=tests/test_a.py"}, {"/p"}, {"tests/legacy/test_l.py::test_l", "tests/test_b_slow.py::test_s"}},
        // A path pytest is given is never ignored, nor what lies above it.
        {{"--ignore=tests/legacy"}, {"/p/tests/legacy"}, {"tests/legacy/test_l.py::test_l"}},
        {{"--ignore-glob=*_slow.py"}, {"/p/tests/test_b_slow.py"}, {"tests/test_b_slow.py::test_s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.roots));
        // The file list is rebuilt each pass because the exclusions remove files and tests from it
        // in place.
        std::vector<CollectedFile> files = {
            {"tests/test_a.py", "/p/tests/test_a.py", {"test_x", "test_old", "test_old2"}},
            {"tests/legacy/test_l.py", "/p/tests/legacy/test_l.py", {"test_l"}},
            {"tests/test_b_slow.py", "/p/tests/test_b_slow.py", {"test_s"}},
        };
        const std::vector<std::string> given = c.roots;
        // Files outside every given root are dropped first, as collection from those roots would
        // never reach them.
        std::erase_if(files, [&](const CollectedFile& file) {
            return std::none_of(given.begin(), given.end(),
                                [&](const std::string& root) { return file.abs_path.starts_with(root); });
        });
        // Options are parsed from the case's arguments alone, and /p is the invocation directory
        // against which relative ignore paths and globs are made absolute.
        apply_pytest_exclusions(files, read_pytest_options(c.args, "", {}), c.roots, "/p");
        std::vector<std::string> kept;
        for (const CollectedFile& file : files) {
            // Surviving tests are flattened to path::name node IDs, and the comparison ignores
            // their order.
            for (const std::string& test : file.tests) kept.push_back(file.path + "::" + test);
        }
        EXPECT_THAT(kept, testing::UnorderedElementsAreArray(c.kept));
    }
}

// A selector keeps a test equal to it, or one that continues it with a parameter bracket or a ::
// child; a longer name such as test_p2 or TestXY is not kept.
TEST(SelectorKeeps, Table) {
    EXPECT_TRUE(selector_keeps("test_p", "test_p"));
    EXPECT_TRUE(selector_keeps("test_p[1]", "test_p"));
    EXPECT_FALSE(selector_keeps("test_p2", "test_p"));
    EXPECT_TRUE(selector_keeps("TestX::test_y[1]", "TestX"));
    EXPECT_TRUE(selector_keeps("TestX::test_y[1]", "TestX::test_y"));
    EXPECT_FALSE(selector_keeps("TestXY::test_y", "TestX"));
}

TEST(CommonAncestor, Table) {
    TempDir dir;
    dir.write("a/b/f.py", "");
    make_dirs(dir / "a/c");
    // With no paths, or with only a missing one, the invocation directory is returned. A file
    // contributes its directory, so f.py gives a/b, and a path nested in another yields the outer
    // one.
    EXPECT_EQ(common_ancestor("/inv", {}), "/inv");
    EXPECT_EQ(common_ancestor("/inv", {dir / "missing"}), "/inv");
    EXPECT_EQ(common_ancestor("/inv", {dir / "a/b", dir / "a/c"}), dir / "a");
    EXPECT_EQ(common_ancestor("/inv", {dir / "a/b", dir / "a"}), dir / "a");
    EXPECT_EQ(common_ancestor("/inv", {dir / "a/b/f.py"}), dir / "a/b");
}

// Runs collect_project in `cwd`.
Expected<CollectionResult> collect_in(const std::string& cwd, std::vector<std::string> paths,
                                      const std::optional<std::string>& marker = std::nullopt,
                                      const std::vector<std::string>& ignore = {},
                                      const std::optional<std::string>& python = std::nullopt) {
    // get_current_dir_name returns a heap string, which is released with free once the old
    // directory is restored.
    char* old = ::get_current_dir_name();
    // collect_project takes its invocation directory from the process, so the helper changes into
    // cwd for the call.
    EXPECT_EQ(::chdir(cwd.c_str()), 0);
    Expected<CollectionResult> result = collect_project(std::move(paths), python, marker, ignore);
    // The directory is restored whatever the result, so later tests start from the original one;
    // the EXPECTs record a failed chdir without returning early.
    EXPECT_EQ(::chdir(old), 0);
    ::free(old);
    return result;
}

TEST(Rootdir, SetupPyAboveTheAncestorWithoutConfiguration) {
    TempDir dir;
    dir.write("proj/setup.py", "");
    dir.write("proj/a/b/tests/test_x.py", "def test_x(): pass\n");
    Expected<CollectionResult> result = collect_in(dir / "proj/a/b", {"tests"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().settings.rootdir, dir / "proj");
    EXPECT_EQ(result.value().files.at(0).path, "a/b/tests/test_x.py");
}

TEST(Rootdir, ConfigurationWinsOverSetupPyAndAncestorFallback) {
    TempDir dir;
    dir.write("proj/setup.py", "");
    // tox.ini counts only with a [pytest] section; here it sits at the ancestor and wins over the
    // setup.py above it.
    dir.write("proj/sub/tox.ini", "[pytest]\n");
    dir.write("proj/sub/test_x.py", "def test_x(): pass\n");
    Expected<CollectionResult> result = collect_in(dir / "proj/sub", {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().settings.rootdir, dir / "proj/sub");
    EXPECT_EQ(result.value().settings.inifile, dir / "proj/sub/tox.ini");

    // No configuration, no setup.py: the common ancestor of the invocation directory and the argument.
    TempDir bare;
    bare.write("tests/unit/test_u.py", "def test_u(): pass\n");
    Expected<CollectionResult> plain = collect_in(bare.path(), {"tests/unit"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value().settings.rootdir, bare.path());
    EXPECT_EQ(plain.value().files.at(0).path, "tests/unit/test_u.py");
}

TEST(Rootdir, ConfigurationBelowTheAncestorIsFoundFromEachArgument) {
    TempDir dir;
    dir.write("x/pytest.ini", "[pytest]\npython_functions = check\n");
    dir.write("x/test_a.py", "def check_a(): pass\ndef test_a(): pass\n");
    dir.write("y/test_b.py", "def check_b(): pass\n");
    Expected<CollectionResult> result = collect_in(dir.path(), {"x", "y"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value().settings.rootdir, dir / "x");
    const TestTable table = as_table(result.value().files);
    EXPECT_THAT(table.at("test_a.py"), ElementsAre("check_a"));
    // y lies outside rootdir x, so its file is keyed by its absolute path.
    EXPECT_THAT(table.at(dir / "y/test_b.py"), ElementsAre("check_b"));
}

TEST(ProjectCollection, TestpathsSelectorsIgnoreAndMarks) {
    TempDir dir;
    // docs does not exist, so only tests becomes a root. Of the two -m options in addopts the
    // later one, fast, applies, which leaves out test_slow.
    dir.write("pytest.ini", "[pytest]\ntestpaths = tests docs\naddopts = -m slow -m=fast\n");
    dir.write("tests/test_a.py",
              "import pytest\n"
              "@pytest.mark.fast\n@pytest.mark.parametrize('x', [1, 2])\ndef test_p(x): pass\n"
              "@pytest.mark.fast\ndef test_p2(): pass\n"
              "@pytest.mark.slow\ndef test_slow(): pass\n");
    dir.write("tests/slow/test_s.py", "import pytest\n@pytest.mark.fast\ndef test_s(): pass\n");
    dir.write("other/test_o.py", "def test_o(): pass\n");

    Expected<CollectionResult> all = collect_in(dir.path(), {});
    ASSERT_TRUE(all);
    EXPECT_THAT(all.value().roots, ElementsAre(dir / "tests"));
    TestTable table = as_table(all.value().files);
    EXPECT_THAT(table.at("tests/test_a.py"), ElementsAre("test_p[1]", "test_p[2]", "test_p2"));
    // other lies outside testpaths and is not collected.
    EXPECT_EQ(table.count("other/test_o.py"), 0u);

    // The -m argument replaces the addopts marker, and tests/slow is ignored.
    Expected<CollectionResult> narrowed =
        collect_in(dir.path(), {"tests/test_a.py::test_p", "tests"}, std::string("slow or fast"), {"tests/slow"});
    ASSERT_TRUE(narrowed);
    table = as_table(narrowed.value().files);
    // The file named with a selector keeps only test_p's cases even though the tests argument also
    // covers it, so test_p2 and test_slow are left out despite matching the marker.
    EXPECT_THAT(table.at("tests/test_a.py"), ElementsAre("test_p[1]", "test_p[2]"));
    EXPECT_EQ(table.count("tests/slow/test_s.py"), 0u);

    // An argument ending in "::" names nothing; "::name" walks the invocation directory.
    Expected<CollectionResult> trailing = collect_in(dir / "other", {"test_o.py::"});
    ASSERT_TRUE(trailing);
    EXPECT_THAT(trailing.value().files, IsEmpty());
}

// pytest reads testpaths only when it runs from rootdir with no path
// argument, and expands each entry as a glob; run from a subdirectory, it
// collects that directory.
TEST(ProjectCollection, TestpathsApplyOnlyFromRootdirAndExpandAsGlobs) {
    TempDir dir;
    // The glob's * skips the hidden directory .h, and nosuch matches nothing and is dropped.
    dir.write("pytest.ini", "[pytest]\ntestpaths = pkgs/*/tests nosuch\n");
    dir.write("pkgs/a/tests/test_a.py", "def test_a(): pass\n");
    dir.write("pkgs/b/tests/test_b.py", "def test_b(): pass\n");
    dir.write("pkgs/.h/tests/test_h.py", "def test_h(): pass\n");
    dir.write("pkg/test_p.py", "def test_p(): pass\n");

    Expected<CollectionResult> top = collect_in(dir.path(), {});
    ASSERT_TRUE(top);
    EXPECT_THAT(top.value().roots, ElementsAre(dir / "pkgs/a/tests", dir / "pkgs/b/tests"));
    TestTable table = as_table(top.value().files);
    EXPECT_THAT(table, ElementsAre(testing::Key("pkgs/a/tests/test_a.py"), testing::Key("pkgs/b/tests/test_b.py")));

    // From pkg the pytest.ini above is still found and sets rootdir, but testpaths is not used, so
    // pkg alone is the root.
    Expected<CollectionResult> below = collect_in(dir / "pkg", {});
    ASSERT_TRUE(below);
    EXPECT_EQ(below.value().settings.rootdir, dir.path());
    EXPECT_THAT(below.value().roots, ElementsAre(dir / "pkg"));
    table = as_table(below.value().files);
    EXPECT_THAT(table, ElementsAre(testing::Key("pkg/test_p.py")));

    // Entries that match nothing leave the invocation directory.
    TempDir none;
    none.write("pytest.ini", "[pytest]\ntestpaths = nosuch*\n");
    none.write("test_n.py", "def test_n(): pass\n");
    Expected<CollectionResult> fallback = collect_in(none.path(), {});
    ASSERT_TRUE(fallback);
    EXPECT_THAT(fallback.value().roots, ElementsAre(none.path()));
    EXPECT_THAT(as_table(fallback.value().files), ElementsAre(testing::Key("test_n.py")));
}

TEST(ProjectCollection, WarnsAboutPathsAndInterpretersItPassesOver) {
    TempDir dir;
    dir.write("test_a.py", "def test_a(): pass\n");
    // The interpreter path does not exist, and two of the three arguments name missing paths.
    Expected<CollectionResult> result =
        collect_in(dir.path(), {"nosuch", "test_a.py", "gone/x.py::test_y"}, std::nullopt, {}, dir / "no-python");
    ASSERT_TRUE(result);
    // The interpreter warning comes first, then one warning per missing argument in order; the
    // selector after :: is dropped from the name in the warning.
    EXPECT_THAT(result.value().warnings,
                ElementsAre("cannot run the interpreter " + dir / "no-python" +
                                ": No such file or directory (os error 2); collecting without it",
                            "skipping nosuch: No such file or directory (os error 2)",
                            "skipping gone/x.py: No such file or directory (os error 2)"));
    EXPECT_THAT(as_table(result.value().files), ElementsAre(testing::Pair("test_a.py", ElementsAre("test_a"))));

    // A directory, or a file without the execute bit, cannot be run either.
    dir.write("not-executable", "");
    // A directory and a file without the execute bit both fail to start with permission denied,
    // which again gives a warning rather than an error.
    for (const std::string& python : {dir.path(), dir / "not-executable"}) {
        Expected<CollectionResult> refused = collect_in(dir.path(), {}, std::nullopt, {}, python);
        ASSERT_TRUE(refused);
        EXPECT_THAT(refused.value().warnings,
                    ElementsAre("cannot run the interpreter " + python +
                                ": Permission denied (os error 13); collecting without it"));
    }
    // With no interpreter given and every path present, nothing is passed over and no warning is
    // produced.
    Expected<CollectionResult> quiet = collect_in(dir.path(), {"test_a.py"});
    ASSERT_TRUE(quiet);
    EXPECT_THAT(quiet.value().warnings, IsEmpty());
}

// The configuration rules of the pytest the interpreter has: its version is
// asked once, and only when a file that the versions read differently is met.
TEST(ProjectCollection, ReadsTheConfigurationAsTheInterpretersPytestDoes) {
    TempDir fakes;
    // Each fake only echoes a version, and its recorded calls show when the version was asked.
    const std::string old_pytest = write_fake_python(fakes / "old-python", "echo 7.2.1");
    const std::string new_pytest = write_fake_python(fakes / "new-python", "echo 9.0.0");

    TempDir plain;
    plain.write("pytest.ini", "[pytest]\n");
    plain.write("test_a.py", "def test_a(): pass\n");
    ASSERT_TRUE(collect_in(plain.path(), {}, std::nullopt, {}, old_pytest));
    // A pytest.ini is read the same by every version, so the version is never asked.
    EXPECT_THAT(fake_python_calls(old_pytest), IsEmpty());

    // A bare [tool.pytest] table: settings only for pytest 9 and later.
    TempDir bare;
    bare.write("pyproject.toml", "[tool.pytest]\ntestpaths = [\"tests\"]\n");
    bare.write("tests/test_t.py", "def test_t(): pass\n");
    bare.write("bench/test_b.py", "def test_b(): pass\n");
    // pytest 7.2.1 ignores the bare table: there is no configuration file and testpaths does not
    // apply, so bench is collected too.
    Expected<CollectionResult> old_run = collect_in(bare.path(), {}, std::nullopt, {}, old_pytest);
    ASSERT_TRUE(old_run);
    EXPECT_EQ(old_run.value().settings.inifile, std::nullopt);
    EXPECT_THAT(as_table(old_run.value().files),
                ElementsAre(testing::Key("bench/test_b.py"), testing::Key("tests/test_t.py")));
    // The version was asked once for this collection.
    EXPECT_EQ(fake_python_calls(old_pytest).size(), 1u);
    // The newer interpreter and no interpreter at all both read the table as configuration, so
    // only tests is collected.
    for (const std::optional<std::string>& python : {std::optional<std::string>(new_pytest), std::optional<std::string>()}) {
        Expected<CollectionResult> new_run = collect_in(bare.path(), {}, std::nullopt, {}, python);
        ASSERT_TRUE(new_run);
        EXPECT_EQ(new_run.value().settings.inifile, bare / "pyproject.toml");
        EXPECT_THAT(as_table(new_run.value().files), ElementsAre(testing::Key("tests/test_t.py")));
    }

    // A pyproject without pytest settings: before 8.1 no configuration file,
    // so (before 8.0) the conftests above rootdir count too.
    TempDir outer;
    outer.write("conftest.py", "collect_ignore = ['proj/test_x.py']\n");
    outer.write("proj/pyproject.toml", "[tool.black]\nline-length = 80\n");
    outer.write("proj/test_x.py", "def test_x(): pass\n");
    outer.write("proj/test_y.py", "def test_y(): pass\n");
    // Under the old rules proj is still rootdir but has no configuration file. The outer
    // conftest's collect_ignore empties test_x.py, which stays listed without tests.
    Expected<CollectionResult> old_outer = collect_in(outer / "proj", {}, std::nullopt, {}, old_pytest);
    ASSERT_TRUE(old_outer);
    EXPECT_EQ(old_outer.value().settings.rootdir, outer / "proj");
    EXPECT_EQ(old_outer.value().settings.inifile, std::nullopt);
    EXPECT_THAT(as_table(old_outer.value().files),
                ElementsAre(testing::Pair("test_x.py", IsEmpty()), testing::Pair("test_y.py", ElementsAre("test_y"))));
    // The count is cumulative across runs: this collection added one more query.
    EXPECT_EQ(fake_python_calls(old_pytest).size(), 2u);
    // Under pytest 9 the pyproject is the configuration file and the outer conftest is not read,
    // so test_x is collected.
    Expected<CollectionResult> new_outer = collect_in(outer / "proj", {}, std::nullopt, {}, new_pytest);
    ASSERT_TRUE(new_outer);
    EXPECT_EQ(new_outer.value().settings.inifile, outer / "proj/pyproject.toml");
    EXPECT_THAT(as_table(new_outer.value().files),
                ElementsAre(testing::Pair("test_x.py", ElementsAre("test_x")), testing::Pair("test_y.py", ElementsAre("test_y"))));
}

TEST(ProjectCollection, InvalidMarkExpression) {
    TempDir dir;
    dir.write("test_a.py", "def test_a(): pass\n");
    // An empty marker string is parsed as an expression rather than taken as no marker, and the
    // parse fails.
    Expected<CollectionResult> empty = collect_in(dir.path(), {}, std::string(""));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "invalid -m expression: unexpected end of expression");
}

}  // namespace
}  // namespace vorn::test
