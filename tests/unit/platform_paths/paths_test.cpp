// Lexical path rules: equality and "lies below" on component lists, path
// order, and the parent/final-name/join helpers used to walk up directories.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::platform {
namespace {

// A leading "/" becomes a component of its own; empty and "." parts are dropped except a leading
// "."; ".." is kept as text; a backslash separates components like "/".
TEST(Paths, SplitsIntoComponents) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(path_components("/a/b"), (V{"/", "a", "b"}));
    EXPECT_EQ(path_components("a//./b/"), (V{"a", "b"}));
    EXPECT_EQ(path_components("a\\b/c"), (V{"a", "b", "c"}));
    EXPECT_EQ(path_components("./a"), (V{".", "a"}));
    EXPECT_EQ(path_components("a/../b"), (V{"a", "..", "b"}));
    EXPECT_EQ(path_components(""), V{});
    EXPECT_EQ(path_components("/"), V{"/"});
}

// Both functions work on component lists, so ".." is not resolved ("a/../b" differs from "b"),
// case matters, and an absolute path never equals a relative one.
TEST(Paths, ComparesComponentLists) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"a/b", "a/b", true},
        {"a/b", "a\\b", true},
        {"a//b", "a/b", true},
        {"a/./b", "a/b", true},
        {"a/b/", "a/b", true},
        {"/a/b", "/a//b/.", true},
        {"a/b", "a/B", false},
        {"/a", "a", false},
        {"./a", "a", false},
        {"a/../b", "b", false},
        {"a/b", "a/b/c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // path_compare must agree with path_equal on which pairs are equal.
        EXPECT_EQ(path_compare(c.a, c.b) == 0, c.equal) << c.a << " vs " << c.b;
    }
}

// The test compares components, not string prefixes: "/rx/a" is not below "/r", a path lies below
// itself, and a relative path is never below an absolute one.
TEST(Paths, TellsWhetherAPathLiesBelowAnother) {
    EXPECT_TRUE(path_is_below("/r/a/b", "/r"));
    EXPECT_TRUE(path_is_below("/r", "/r"));
    EXPECT_TRUE(path_is_below("/r/a", "/r/"));
    EXPECT_TRUE(path_is_below("r\\a", "r"));
    EXPECT_FALSE(path_is_below("/rx/a", "/r"));
    EXPECT_FALSE(path_is_below("/r", "/r/a"));
    EXPECT_FALSE(path_is_below("r/a", "/r"));
    EXPECT_TRUE(path_is_below("/anything", "/"));
}

TEST(Paths, FindsTheDeepestDirectoryHoldingAPath) {
    // The list is unsorted; the answer is the deepest match, whatever its place in the list.
    const std::vector<std::string> dirs = {"/r", "/r/a/b", "/r/a", "/rx/a/b/c"};
    EXPECT_EQ(deepest_dir_holding(dirs, "/r/a/b/test_x.py"), "/r/a/b");
    // "/r/a/bc" is not below "/r/a/b", so the match falls back to "/r/a".
    EXPECT_EQ(deepest_dir_holding(dirs, "/r/a/bc/test_x.py"), "/r/a");
    EXPECT_EQ(deepest_dir_holding(dirs, "/r/a"), "/r/a");
    EXPECT_EQ(deepest_dir_holding(dirs, "/rx/test_x.py"), std::nullopt);
    EXPECT_EQ(deepest_dir_holding({}, "/r"), std::nullopt);
}

TEST(Paths, OrdersByComponentsAndBytes) {
    std::vector<std::string> paths = {"b", "a/b", "a", "a-b", "a/b/c", "\xc3\xa9", "Z", "a/a"};
    std::sort(paths.begin(), paths.end(), path_less);
    // "a" < "a-b" by bytes, but "a/b" is the component list ["a","b"], which
    // comes right after its prefix ["a"]; bytes above 0x7f sort last.
    EXPECT_EQ(paths, (std::vector<std::string>{"Z", "a", "a/a", "a/b", "a/b/c", "a-b", "b", "\xc3\xa9"}));
    EXPECT_LT(path_compare("a", "a/b"), 0);
    EXPECT_GT(path_compare("a/b", "a"), 0);
}

// The root and the empty path have neither a parent nor a name; a one-part relative path has "" as
// its parent; "." and ".." have a parent but no name.
TEST(Paths, TakesParentsAndFinalNames) {
    struct Case {
        const char* path;
        std::optional<std::string_view> parent;
        std::optional<std::string_view> name;
    } cases[] = {
        {"/a/b", "/a", "b"},
        {"/a", "/", "a"},
        {"/", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"a", "", "a"},
        {"a/b/", "a", "b"},
        {"a/b/.", "a", "b"},
        {"/a//b", "/a", "b"},
        {"a/..", "a", std::nullopt},
        {"..", "", std::nullopt},
        {".", "", std::nullopt},
        {"a\\b", "", "a\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_parent(c.path), c.parent) << c.path;
        EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
    }
    // Walking up ends at the root.
    std::vector<std::string> chain;
    // The loop stops when path_parent returns nullopt, which happens once it reaches "/".
    for (std::optional<std::string_view> dir = "/x/y/z"; dir; dir = path_parent(*dir)) chain.emplace_back(*dir);
    EXPECT_EQ(chain, (std::vector<std::string>{"/x/y/z", "/x/y", "/x", "/"}));
}

// A second part that starts at the root replaces the first one, and a trailing slash on the first
// part is not doubled.
TEST(Paths, Joins) {
    EXPECT_EQ(path_join("/a", "b"), "/a/b");
    EXPECT_EQ(path_join("/a/", "b"), "/a/b");
    EXPECT_EQ(path_join("/", "b"), "/b");
    EXPECT_EQ(path_join("", "b"), "b");
    EXPECT_EQ(path_join("/a", "/b"), "/b");
}

// As os.path.abspath: by the text alone, so ".." after a link takes the link
// away rather than going to its target's parent.
TEST(Paths, MakesAbsoluteByTheText) {
    // ".." removes the previous component by text; above "/" it stays at "/" ("/p/q" + "../../.."
    // gives "/"); with an empty directory the result stays relative, extra ".." are kept
    // ("a/../.." gives ".."), and nothing left gives ".".
    const struct {
        const char* dir;
        const char* path;
        const char* absolute;
    } cases[] = {
        {"/p", "tests", "/p/tests"},
        {"/p", "./tests//sub/", "/p/tests/sub"},
        {"/p", "tests/link/..", "/p/tests"},
        {"/p/q", "../../..", "/"},
        {"/p", "/x/./y/../z", "/x/z"},
        {"/p", "", "/p"},
        {"/", ".", "/"},
        {"", "a/../..", ".."},
        {"", "a/..", "."},
        {"", "./a/b", "a/b"},
        {"/p", "a\\b", "/p/a\\b"},  // a backslash is part of a Linux name
    };
    // Each failure message shows the directory and the path that produced it.
    for (const auto& c : cases) EXPECT_EQ(path_absolute(c.dir, c.path), c.absolute) << c.dir << " + " << c.path;
}

}  // namespace
}  // namespace vorn::platform
