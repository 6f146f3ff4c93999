// testpaths entries expanded as Python's glob.glob(entry, recursive=True):
// the table was worked out once with the system's Python over the same tree
// and is kept here; and the order and joining of expand_testpaths.
#include "collector/testpaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/test_support.h"

namespace vorn::test {
namespace {

using List = std::vector<std::string>;

// Builds the tree that every case below is checked against. pkgs/a and its tests directory exist
// only through the file written beneath them. "linked" is a link to pkgs/a, so the "**" patterns
// reach linked/tests/test_a.py through it. pkgs/.hidden and .dot hold matches that appear only
// when a pattern component itself starts with ".".
void write_tree(const TempDir& dir) {
    for (const char* d : {"pkgs/b/tests", "pkgs/c", "pkgs/.hidden/tests", "tests/sub/deep"}) make_dirs(dir / d);
    for (const char* f : {"pkgs/a/tests/test_a.py", "pkgs/file.txt", "top.py", "tests/sub/deep/test_d.py",
                          ".dot/tests/test_x.py"}) {
        dir.write(f, "");
    }
    // The link target is relative to the link's own directory, so it resolves inside dir. An
    // ASSERT here returns from write_tree only, and the calling test still runs.
    ASSERT_EQ(::symlink("pkgs/a", (dir / "linked").c_str()), 0);
}

TEST(PythonGlob, MatchesWhatGlobGlobFinds) {
    TempDir dir;
    write_tree(dir);
    const struct Case {
        const char* pattern;
        List expected;  // sorted
    } cases[] = {
        {"pkgs/*/tests", {"pkgs/a/tests", "pkgs/b/tests"}},
        {"pkgs/*/tests/", {"pkgs/a/tests/", "pkgs/b/tests/"}},
        {"pkgs/**", {"pkgs/", "pkgs/a", "pkgs/a/tests", "pkgs/a/tests/test_a.py", "pkgs/b", "pkgs/b/tests", "pkgs/c", "pkgs/file.txt"}},
        {"**/tests", {"linked/tests", "pkgs/a/tests", "pkgs/b/tests", "tests"}},
        {"**", {"linked", "linked/tests", "linked/tests/test_a.py", "pkgs", "pkgs/a", "pkgs/a/tests", "pkgs/a/tests/test_a.py", "pkgs/b", "pkgs/b/tests", "pkgs/c", "pkgs/file.txt", "tests", "tests/sub", "tests/sub/deep", "tests/sub/deep/test_d.py", "top.py"}},
        {"pkgs/[ab]/tests", {"pkgs/a/tests", "pkgs/b/tests"}},
        {"pkgs/[!a]/tests", {"pkgs/b/tests"}},
        {"pkgs/.*/tests", {"pkgs/.hidden/tests"}},
        {"tests", {"tests"}},
        {"tests/", {"tests/"}},
        {"nosuch", {}},
        {"nosuch/*", {}},
        {"top.py/", {}},
        {"pkgs/?", {"pkgs/a", "pkgs/b", "pkgs/c"}},
        {"*", {"linked", "pkgs", "tests", "top.py"}},
        {"{a,b}", {}},
        {"pkgs/*/tests/*.py", {"pkgs/a/tests/test_a.py"}},
        {"p*s/*/t*", {"pkgs/a/tests", "pkgs/b/tests"}},
        {"tests/**/test_*.py", {"tests/sub/deep/test_d.py"}},
        {"**/test_*.py", {"linked/tests/test_a.py", "pkgs/a/tests/test_a.py", "tests/sub/deep/test_d.py"}},
        {".*/tests", {".dot/tests"}},
        {"linked/*", {"linked/tests"}},
        {"pkgs//a", {"pkgs//a"}},
        {"pkgs/*//tests", {"pkgs/a/tests", "pkgs/b/tests"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // A relative pattern is resolved against dir.path(), but the results stay relative. They
        // are sorted first because their order follows the directory listing.
        List got = python_glob(c.pattern, dir.path());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << c.pattern;
    }
    // An absolute pattern gives absolute paths.
    List absolute = python_glob(dir / "pkgs/[ab]/tests", "/nowhere");
    // The root "/nowhere" is ignored because the pattern is already absolute.
    std::sort(absolute.begin(), absolute.end());
    EXPECT_EQ(absolute, (List{dir / "pkgs/a/tests", dir / "pkgs/b/tests"}));
}

TEST(ExpandTestpaths, EachEntrySortedInTurnAndJoinedToRootdir) {
    TempDir dir;
    write_tree(dir);
    // Entries keep their given order, so tests comes before pkgs even though it sorts after it.
    // Only the matches inside one entry are sorted. An entry that matches nothing, like "nosuch",
    // drops out.
    EXPECT_EQ(expand_testpaths({"tests", "pkgs/*/tests", "nosuch", "top.py"}, dir.path()),
              (List{dir / "tests", dir / "pkgs/a/tests", dir / "pkgs/b/tests", dir / "top.py"}));
    // When no entry matches, the result is empty. The raw entries are not given back in its place.
    EXPECT_EQ(expand_testpaths({"nosuch*", "x"}, dir.path()), List{});
}

}  // namespace
}  // namespace vorn::test
