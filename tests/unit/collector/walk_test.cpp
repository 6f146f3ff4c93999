// The test file walk on real directory trees: what counts as a test file,
// pruning, links, order and duplicates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collector/walk.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// rfind(prefix, 0) == 0 is a prefix test. Paths under dir lose the "dir/" part, and any other path
// is kept whole, so a stray absolute path shows in a failure message.
std::vector<std::string> relative_to(const TempDir& dir, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(p.rfind(dir.path() + "/", 0) == 0 ? p.substr(dir.path().size() + 1) : p);
    return out;
}

TEST(Walk, TestFilesByNameInPathOrder) {
    TempDir dir;
    for (const char* f : {"tests/a/test_x.py", "tests/a-b/test_y.py", "test_B.py", "test_a.py", "b_test.py",
                          "test_c.PY", "test_d.txt", "helper.py", "tests/a/conftest.py"}) {
        dir.write(f, "");
    }
    const Settings settings = project_settings(dir.path());
    // The default patterns are test_*.py and *_test.py, matched with case. That leaves out
    // test_c.PY, test_d.txt, helper.py and conftest.py. Order goes by path component: "a" sorts
    // before "a-b", whereas a plain string compare would put "a-b/" first because '-' is below
    // '/'. Uppercase sorts first, so test_B.py comes before test_a.py.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir.path()}, settings)),
                ElementsAre("b_test.py", "test_B.py", "test_a.py", "tests/a/test_x.py", "tests/a-b/test_y.py"));
}

TEST(Walk, PruningByNorecursedirsButNeverTheRoot) {
    TempDir dir;
    dir.write("build/test_root.py", "");
    dir.write("build/build/test_inner.py", "");
    dir.write("build/.hidden/test_h.py", "");
    dir.write("build/node_modules/test_n.py", "");
    dir.write("build/venv/pyvenv.cfg", "");
    dir.write("build/venv/test_v.py", "");
    dir.write("build/.gitignore", "sub/\n");
    dir.write("build/sub/test_s.py", "");
    const Settings settings = project_settings(dir.path());
    // The root "build" is walked even though its name is pruned below it, where build/build is
    // skipped. .hidden, node_modules and the venv (marked by pyvenv.cfg) are pruned too. The
    // ".gitignore" entry does not keep sub out.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir / "build"}, settings)),
                ElementsAre("build/sub/test_s.py", "build/test_root.py"));

    // A configured norecursedirs without ".*" walks hidden directories like any other.
    const Settings hidden_ok = project_settings(dir.path(), {{"norecursedirs", {"build"}}, {"python_files", {"*.py"}}});
    // With norecursedirs set to just "build", .hidden and node_modules are walked. The venv is
    // still skipped, so that check works apart from the list.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir / "build"}, hidden_ok)),
                ElementsAre("build/.hidden/test_h.py",
                            "build/node_modules/test_n.py", "build/sub/test_s.py", "build/test_root.py"));
}

TEST(Walk, HiddenTestFileMatchesAStarPattern) {
    TempDir dir;
    dir.write(".test_x.py", "");
    dir.write(".py", "");
    // Here "*" matches a leading dot in a file name, and it also matches the empty stem of ".py".
    EXPECT_THAT(relative_to(dir, walk_test_files({dir.path()}, project_settings(dir.path(), {{"python_files", {"*.py"}}}))),
                ElementsAre(".py", ".test_x.py"));
}

// As pytest's fnmatch_ex: a pattern with "/" is matched against the whole
// path with "*/" before it, so below rootdir at any depth and outside it too.
TEST(Walk, PathPatternsMatchTheWholePath) {
    TempDir dir;
    dir.write("proj/tests/test_a.py", "");
    dir.write("proj/other/test_b.py", "");
    dir.write("proj/deep/tests/test_d.py", "");
    dir.write("outside/tests/test_c.py", "");
    const Settings settings = project_settings(dir / "proj", {{"python_files", {"tests/test_*.py"}}});
    // "tests/test_*.py" matches proj/deep/tests and outside/tests but not proj/other. The output
    // is sorted over all roots, so outside comes before proj even though it was given second.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir / "proj", dir / "outside"}, settings)),
                ElementsAre("outside/tests/test_c.py", "proj/deep/tests/test_d.py", "proj/tests/test_a.py"));
}

TEST(Walk, FileRootsAreTakenUnchanged) {
    TempDir dir;
    dir.write("notes.txt", "");
    dir.write("test_a.py", "");
    // With no python_files patterns, a walked directory yields nothing.
    const Settings empty_patterns = project_settings(dir.path(), {{"python_files", {}}});
    EXPECT_THAT(walk_test_files({dir.path()}, empty_patterns), IsEmpty());
    // A root that is a file is returned even though it matches no pattern, while test_a.py found
    // by walking is not.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir / "notes.txt", dir.path()}, empty_patterns)),
                ElementsAre("notes.txt"));
}

TEST(Walk, OverlappingRootsAndSpellingsGiveEachFileOnce) {
    TempDir dir;
    dir.write("tests/unit/test_u.py", "");
    dir.write("tests/test_t.py", "");
    const Settings settings = project_settings(dir.path());
    char* old = ::get_current_dir_name();
    // The relative roots are resolved against the working directory. The old one is restored
    // before the checks, and get_current_dir_name's buffer is released with free.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::vector<std::string> walked =
        walk_test_files({"tests", "tests/unit", "tests/unit/test_u.py", dir / "tests/unit/test_u.py", "missing"},
                        settings);
    ASSERT_EQ(::chdir(old), 0);
    ::free(old);
    // Five spellings give two absolute paths, each once. The relative and absolute forms of
    // test_u.py merge, and the missing root is passed over silently.
    EXPECT_THAT(walked, ElementsAre(dir / "tests/test_t.py", dir / "tests/unit/test_u.py"));
}

TEST(Walk, LinksAreFollowedAndLoopsDropped) {
    TempDir dir;
    dir.write("outside/test_out.py", "");
    dir.write("proj/sub/test_s.py", "");
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "proj/ext").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "proj/sub").c_str(), (dir / "proj/twin").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "proj").c_str(), (dir / "proj/sub/loop").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "proj/test_broken.py").c_str()), 0);
    // The "ext/test_*.py" pattern matches through the followed link, since the whole path is
    // matched. twin yields its own copy of test_s.py under its own path. loop would give
    // proj/sub/loop/sub/test_s.py if it were followed. The dangling test_broken.py is left out.
    const Settings settings = project_settings(dir / "proj", {{"python_files", {"ext/test_*.py", "test_s.py"}}});
    EXPECT_THAT(relative_to(dir, walk_test_files({dir / "proj"}, settings)),
                ElementsAre("proj/ext/test_out.py", "proj/sub/test_s.py", "proj/twin/test_s.py"));
}

TEST(Walk, NamesThatAreNotUtf8ArePassedOver) {
    TempDir dir;
    dir.write("test_ok.py", "");
    dir.write("test_\xff.py", "");
    // The second name is not valid UTF-8, so it is passed over without an error.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir.path()}, project_settings(dir.path()))), ElementsAre("test_ok.py"));
}

// pytest collects regular files only; a device or a FIFO under a test file's
// name is passed over before anything opens it.
TEST(Walk, OnlyRegularFilesAreTestFiles) {
    TempDir dir;
    dir.write("test_ok.py", "");
    ASSERT_EQ(::symlink("/dev/zero", (dir / "test_zero.py").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "test_fifo.py").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir / "test_ok.py").c_str(), (dir / "test_link.py").c_str()), 0);
    // The link to a regular file is kept under the link's own name.
    EXPECT_THAT(relative_to(dir, walk_test_files({dir.path()}, project_settings(dir.path()))),
                ElementsAre("test_link.py", "test_ok.py"));
}

TEST(Walk, NoRootsNoFiles) {
    TempDir dir;
    EXPECT_THAT(walk_test_files({}, project_settings(dir.path())), IsEmpty());
}

}  // namespace
}  // namespace vorn::test
