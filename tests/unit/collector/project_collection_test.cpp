// Project collection: addopts values, selectors, common ancestors, the
// rootdir rule, roots from testpaths, --ignore and -m errors.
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
    struct Case {
        std::vector<std::string> args;  // pytest's options
        std::vector<std::string> roots;
        std::vector<std::string> kept;  // node IDs
    };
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
        std::vector<CollectedFile> files = {
            {"tests/test_a.py", "/p/tests/test_a.py", {"test_x", "test_old", "test_old2"}},
            {"tests/legacy/test_l.py", "/p/tests/legacy/test_l.py", {"test_l"}},
            {"tests/test_b_slow.py", "/p/tests/test_b_slow.py", {"test_s"}},
        };
        const std::vector<std::string> given = c.roots;
        std::erase_if(files, [&](const CollectedFile& file) {
            return std::none_of(given.begin(), given.end(),
                                [&](const std::string& root) { return file.abs_path.starts_with(root); });
        });
        apply_pytest_exclusions(files, read_pytest_options(c.args, "", {}), c.roots, "/p");
        std::vector<std::string> kept;
        for (const CollectedFile& file : files) {
            for (const std::string& test : file.tests) kept.push_back(file.path + "::" + test);
        }
        EXPECT_THAT(kept, testing::UnorderedElementsAreArray(c.kept));
    }
}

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
    EXPECT_EQ(common_ancestor("/inv", {}), "/inv");
    EXPECT_EQ(common_ancestor("/inv", {dir / "missing"}), "/inv");
    EXPECT_EQ(common_ancestor("/inv", {dir / "a/b", dir / "a/c"}), dir / "a");
    EXPECT_EQ(common_ancestor("/inv", {dir / "a/b", dir / "a"}), dir / "a");
    EXPECT_EQ(common_ancestor("/inv", {dir / "a/b/f.py"}), dir / "a/b");
}

// Runs collect_project in `cwd`.
Expected<CollectionResult> collect_in(const std::string& cwd, std::vector<std::string> paths,
                                      const std::optional<std::string>& marker = std::nullopt,
                                      const std::vector<std::string>& ignore = {}) {
    char* old = ::get_current_dir_name();
    EXPECT_EQ(::chdir(cwd.c_str()), 0);
    Expected<CollectionResult> result = collect_project(std::move(paths), std::nullopt, marker, ignore);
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
    EXPECT_THAT(table.at(dir / "y/test_b.py"), ElementsAre("check_b"));
}

TEST(ProjectCollection, TestpathsSelectorsIgnoreAndMarks) {
    TempDir dir;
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
    EXPECT_EQ(table.count("other/test_o.py"), 0u);

    Expected<CollectionResult> narrowed =
        collect_in(dir.path(), {"tests/test_a.py::test_p", "tests"}, std::string("slow or fast"), {"tests/slow"});
    ASSERT_TRUE(narrowed);
    table = as_table(narrowed.value().files);
    EXPECT_THAT(table.at("tests/test_a.py"), ElementsAre("test_p[1]", "test_p[2]"));
    EXPECT_EQ(table.count("tests/slow/test_s.py"), 0u);

    // An argument ending in "::" names nothing; "::name" walks the invocation directory.
    Expected<CollectionResult> trailing = collect_in(dir / "other", {"test_o.py::"});
    ASSERT_TRUE(trailing);
    EXPECT_THAT(trailing.value().files, IsEmpty());
}

TEST(ProjectCollection, InvalidMarkExpression) {
    TempDir dir;
    dir.write("test_a.py", "def test_a(): pass\n");
    Expected<CollectionResult> empty = collect_in(dir.path(), {}, std::string(""));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "invalid -m expression: unexpected end of expression");
}

}  // namespace
}  // namespace vorn::test
