// Settings with pytest's defaults, the matchers built from patterns, and the
// rule that keeps the walk out of directories.
#include "config/settings.h"

#include <gtest/gtest.h>

#include "config/ini_reader.h"
#include "platform/paths.h"
#include "fake_fs.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using List = std::vector<std::string>;

// Reduces each Glob to its pattern text so matcher lists can be compared as plain strings.
List patterns(const std::vector<platform::Glob>& globs) {
    List out;
    for (const platform::Glob& g : globs) out.push_back(g.pattern());
    return out;
}

// A missing section becomes an empty map, but inifile is still set to the given path.
Settings from_ini(const std::string& text) {
    std::optional<ConfigMap> map = read_ini_section(text, "pytest");
    return settings_from_config("/r", "/r/pytest.ini", map.value_or(ConfigMap{}));
}

// The class and function defaults act as case-sensitive prefixes, so "testFoo" fails "Test" and
// "TestFoo" fails "test".
TEST(Settings, UsesPytestDefaultsWithoutConfiguration) {
    const Settings s = settings_from_config("/r", std::nullopt, {});
    EXPECT_EQ(s.rootdir, "/r");
    EXPECT_EQ(s.inifile, std::nullopt);
    EXPECT_EQ(s.testpaths, List{});
    EXPECT_EQ(s.addopts, List{});
    EXPECT_EQ(s.usefixtures, List{});
    EXPECT_EQ(patterns(s.python_files.name_matchers), (List{"test_*.py", "*_test.py"}));
    EXPECT_EQ(patterns(s.python_files.path_matchers), List{});
    EXPECT_EQ(patterns(s.norecursedirs.name_matchers),
              (List{"*.egg", ".*", "_darcs", "build", "CVS", "dist", "node_modules", "venv", "{arch}", "__pycache__"}));
    EXPECT_TRUE(name_matches_any(s.python_classes, "TestFoo"));
    EXPECT_FALSE(name_matches_any(s.python_classes, "testFoo"));
    EXPECT_TRUE(name_matches_any(s.python_functions, "test_x"));
    EXPECT_FALSE(name_matches_any(s.python_functions, "TestFoo"));
}

TEST(Settings, ConfiguredKeysReplaceTheDefaults) {
    const Settings s = from_ini(
        "[pytest]\n"
        "norecursedirs = build\n"
        "testpaths = tests  integration\n"
        "addopts = -k 'not slow' -x\n"
        "python_files = check_*.py tests/test_*.py bad_[.py\n"
        "python_classes = Check Test*Suite\n"
        "usefixtures = db  tmp\n"
        "Python_Functions = ignored\n");
    EXPECT_EQ(s.inifile, "/r/pytest.ini");
    EXPECT_EQ(patterns(s.norecursedirs.name_matchers), (List{"build", "__pycache__"}));
    EXPECT_EQ(s.testpaths, (List{"tests", "integration"}));
    EXPECT_EQ(s.addopts, (List{"-k", "not slow", "-x"}));
    EXPECT_EQ(s.usefixtures, (List{"db", "tmp"}));
    EXPECT_EQ(patterns(s.python_files.name_matchers), (List{"check_*.py", "bad_[.py"}));
    EXPECT_EQ(patterns(s.python_files.path_matchers), List{"*/tests/test_*.py"});
    // "Check" has no glob characters and acts as a prefix. "Test*Suite" is a glob and must match
    // the whole name, so "TestBigSuiteX" fails. The default "Test" is gone, so "TestFoo" fails.
    EXPECT_TRUE(name_matches_any(s.python_classes, "CheckThis"));
    EXPECT_TRUE(name_matches_any(s.python_classes, "TestBigSuite"));
    EXPECT_FALSE(name_matches_any(s.python_classes, "TestBigSuiteX"));
    EXPECT_FALSE(name_matches_any(s.python_classes, "TestFoo"));
    // Keys are exact: "Python_Functions" is another key, so the default stays.
    EXPECT_TRUE(name_matches_any(s.python_functions, "test_x"));
}

// A key that is present but empty clears its patterns instead of falling back to the defaults, yet
// norecursedirs still gets "__pycache__".
TEST(Settings, APresentEmptyKeyLeavesNoPatterns) {
    const Settings s = from_ini("[pytest]\npython_files =\npython_classes =\nnorecursedirs =\n");
    EXPECT_TRUE(s.python_files.name_matchers.empty());
    EXPECT_TRUE(s.python_files.path_matchers.empty());
    EXPECT_TRUE(s.python_classes.empty());
    EXPECT_FALSE(name_matches_any(s.python_classes, "TestFoo"));
    EXPECT_EQ(patterns(s.norecursedirs.name_matchers), List{"__pycache__"});
}

// Presence decides: an empty present list is returned as is, and a missing key or a key in another
// case gets the default.
TEST(Settings, ConfigListCopiesThePresentKeyOrTheDefaults) {
    const ConfigMap map{{"a", {"x", "y"}}, {"empty", {}}};
    EXPECT_EQ(config_list(map, "a", {"d"}), (List{"x", "y"}));
    EXPECT_EQ(config_list(map, "empty", {"d"}), List{});
    EXPECT_EQ(config_list(map, "missing", {"d"}), List{"d"});
    EXPECT_EQ(config_list(map, "A", {"d"}), List{"d"});
}

// As pytest's fnmatch_ex (expectations checked against it): a pattern with
// "/" matches a whole absolute path with "*/" before it, so at any depth and
// outside rootdir too; a backslash is an ordinary character of a name.
TEST(Settings, BuildsPathMatchersByTheTextAsWritten) {
    const PathMatchers m =
        build_path_matchers({"check_*.py", "tests/test_*.py", "a\\b", "[oops", "{x,y}/z", "/abs/only"});
    EXPECT_EQ(patterns(m.name_matchers), (List{"check_*.py", "a\\b", "[oops"}));
    EXPECT_EQ(patterns(m.path_matchers), (List{"*/tests/test_*.py", "*/{x,y}/z", "/abs/only"}));
    struct Case {
        const char* path;
        bool name;
        bool path_pattern;
    } cases[] = {
        {"/r/check_a.py", true, false},
        {"/r/tests/test_a.py", false, true},
        {"/r/x/tests/test_a.py", false, true},
        {"/outside/tests/test_a.py", false, true},
        {"/r/tests/sub/test_a.py", false, false},
        {"/r/tests/test_a/b.py", false, true},  // "*" crosses "/"
        {"/r/mytests/test_a.py", false, false},
        {"/r/a\\b", true, false},
        {"/r/a/b", false, false},
        {"/r/[oops", true, false},
        {"/r/{x,y}/z", false, true},
        {"/r/y/z", false, false},
        {"/abs/only", false, true},
        {"/r/abs/only", false, false},
    };
    for (const Case& c : cases) {
        const std::string_view name = *platform::path_file_name(c.path);
        EXPECT_EQ(m.matches_name(name), c.name) << c.path;
        EXPECT_EQ(m.matches_path(c.path), c.path_pattern) << c.path;
    }
}

// A pattern without glob characters matches as a prefix, and one with them must match the whole
// name. Braces never count as glob syntax, and an unclosed "[" is literal, so an empty pattern is
// a prefix of everything.
TEST(Settings, CompilesNamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool expected;
    } cases[] = {
        {"Test", "TestFoo", true},
        {"Test", "Test", true},
        {"Test", "MyTest", false},
        {"Check", "CheckThis", true},
        {"test", "TestFoo", false},
        {"", "anything", true},
        {"Test*Suite", "TestASuite", true},
        {"Test*Suite", "TestASuiteB", false},
        {"Test*Suite", "XTestASuite", false},
        {"test_?", "test_a", true},
        {"test_?", "test_ab", false},
        {"[TC]heck", "Check", true},
        {"[TC]heck", "Checks", false},
        {"Test{A,B}", "Test{A,B}x", true},  // braces alone make no glob
        {"Test{A,B}", "TestA", false},
        {"Test{A,B}*", "TestBx", false},  // nor do they in a glob
        {"Test{A,B}*", "Test{A,B}x", true},
        {"Test[abc", "Test[abc", true},  // a "[" never closed is a character
        {"Test[abc", "Testa", false},
    };
    for (const Case& c : cases) {
        std::optional<NamePattern> p = compile_name_pattern(c.pattern);
        ASSERT_TRUE(p) << c.pattern;
        EXPECT_EQ(p->matches(c.name), c.expected) << c.pattern << " vs " << c.name;
    }
    // A lone "{" adds no glob syntax, so the pattern compiles to a prefix.
    EXPECT_TRUE(std::holds_alternative<NamePattern::Prefix>(compile_name_pattern("Test{")->pattern));
    // An empty pattern list matches nothing, unlike a list that holds the empty pattern.
    EXPECT_FALSE(name_matches_any({}, "TestFoo"));
}

// The single empty prefix matches even names without the default "test" prefix.
TEST(Settings, AnEmptyNamePatternMatchesEveryName) {
    const Settings all = settings_from_config("/r", std::nullopt, {{"python_functions", {""}}});
    EXPECT_TRUE(name_matches_any(all.python_functions, "helper"));
}

// Expectations checked against pytest's fnmatch_ex over the same patterns.
TEST(ExcludedDir, FollowsNamesPathsAndVirtualEnvironments) {
    const Settings defaults = settings_from_config("/r", std::nullopt, {});
    const Settings configured =
        settings_from_config("/r", std::nullopt, {{"norecursedirs", {"docs/build", "src/*", "gen", "/abs/only"}}});
    // The fake holds only "/r/env/pyvenv.cfg", so "/r/env" is excluded under both settings as a
    // virtual environment, and every other directory depends on the patterns alone.
    test::FakeConfigFs fs;
    fs.file("/r/env/pyvenv.cfg", "home = /usr/bin\n");
    struct Case {
        const Settings& settings;
        const char* dir;
        bool expected;
    } cases[] = {
        {defaults, "/r/build", true},
        {defaults, "/r/a/build", true},
        {defaults, "/r/builds", false},
        {defaults, "/r/.git", true},
        {defaults, "/r/a/.hidden", true},
        {defaults, "/r/x.egg", true},
        {defaults, "/r/__pycache__", true},
        {defaults, "/r/arch", false},  // "{arch}" is a name, not an alternation
        {defaults, "/r/{arch}", true},
        {defaults, "/r/Build", false},
        {defaults, "/r/tests", false},
        {defaults, "/r/env", true},  // holds pyvenv.cfg
        {defaults, "/r/env/pyvenv.cfg", false},
        {defaults, "/outside/build", true},
        {defaults, "/", false},
        {defaults, "/r/build/..", false},
        {defaults, "/r/build/.", true},
        {defaults, "/r/\xff" "build", false},
        {defaults, "/r/.\xff", false},  // not valid UTF-8: no test applies
        {configured, "/r/build", false},
        {configured, "/r/docs/build", true},
        {configured, "/r/x/docs/build", true},  // "*/docs/build": at any depth
        {configured, "/outside/docs/build", true},
        {configured, "/r/docs/builds", false},
        {configured, "/r/src/a", true},
        {configured, "/r/src/a/b", true},
        {configured, "/r/src", false},
        {configured, "/r/mysrc/a", false},
        {configured, "/r/x/gen", true},
        {configured, "/abs/only", true},
        {configured, "/r/abs/only", false},  // an absolute pattern gets no "*/"
        {configured, "/r/__pycache__", true},
        {configured, "/r/env", true},
    };
    // Other cases show that "/" has no name to test, that a trailing "." is judged as the
    // directory before it while ".." is not excluded, and that a path that is not valid UTF-8
    // passes no test.
    for (const Case& c : cases) {
        EXPECT_EQ(is_excluded_dir(c.settings, c.dir, fs), c.expected) << c.dir;
    }
}

// Patterns are checked first. "/r/build" is excluded with no file probed, and "pyvenv.cfg" is
// asked about only for a directory that no pattern excludes.
TEST(ExcludedDir, AsksForPyvenvOnlyWhenNoPatternExcludes) {
    const Settings s = settings_from_config("/r", std::nullopt, {});
    test::FakeConfigFs fs;
    EXPECT_TRUE(is_excluded_dir(s, "/r/build", fs));
    EXPECT_TRUE(fs.asked().empty());
    EXPECT_FALSE(is_excluded_dir(s, "/r/tests", fs));
    EXPECT_EQ(fs.asked(), (std::set<std::string>{"/r/tests/pyvenv.cfg"}));
}

// This uses the overload without a file-system argument, so it checks the real disk. The marker
// must be a regular file, and a directory that does not exist is not excluded.
TEST(ExcludedDir, RecognisesAVirtualEnvironmentOnDisk) {
    test::TempDir tmp;
    tmp.write("env/pyvenv.cfg", "home = /usr/bin\n");
    test::make_dirs(tmp / "other/pyvenv.cfg");  // a directory of that name does not count
    const Settings s = settings_from_config(tmp.path(), std::nullopt, {});
    EXPECT_TRUE(is_excluded_dir(s, tmp / "env"));
    EXPECT_FALSE(is_excluded_dir(s, tmp / "other"));
    EXPECT_FALSE(is_excluded_dir(s, tmp / "missing"));
}

}  // namespace
}  // namespace vorn
