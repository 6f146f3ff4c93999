// The decisions of watch mode on a real tree: the directory a root is watched
// through; events entering the change set (as reported, in path order, each
// once, errors adding nothing); which changed paths are relevant (the walk's
// directory rule included) and how the set drains; the purge list; and the
// rerun set by python_files, by name and by rootdir-relative path.
#include "commands/watch_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using platform::WatchEvent;

// Runs with the current directory in `dir`, restored afterwards.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : m_old(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

class WatchBatch : public ::testing::Test {
protected:
    void SetUp() override { m_settings = settings_from_config(m_dir.path(), std::nullopt, {}); }
    std::string file(const std::string& relative, const std::string& contents = "") {
        return m_dir.write(relative, contents);
    }
    bool relevant(const std::string& path, const std::vector<std::string>& watched) const {
        return is_relevant_change(path, watched, m_settings);
    }
    test::TempDir m_dir;
    Settings m_settings;
};

TEST_F(WatchBatch, AFileRootIsWatchedThroughItsDirectory) {
    file("tests/test_a.py");
    file("test_top.py");
    test::make_dirs(m_dir / "pkg");
    InDirectory here(m_dir.path());
    struct Case {
        std::string root;
        std::string dir;
    } cases[] = {
        {"tests/test_a.py", "tests"},
        {"test_top.py", "."},  // a bare file name: the current directory
        {"./test_top.py", "."},
        {m_dir / "tests/test_a.py", m_dir / "tests"},
        {"pkg", "pkg"},
        {"tests/", "tests/"},
        {"missing/test_x.py", "missing/test_x.py"},  // no metadata: the root itself
    };
    for (const Case& c : cases) EXPECT_EQ(watch_dir_for_root(c.root), c.dir) << c.root;
}

TEST_F(WatchBatch, EventsEnterTheSetAsReportedInPathOrderAndOnce) {
    const std::string a = file("x/a/b.py");
    const std::string dash = file("x/a-b.py");
    fs::create_directory_symlink(m_dir / "x", m_dir / "link");
    const std::string gone = m_dir / "x/removed.py";

    ChangeSet changes;
    collect_watch_event(WatchEvent{{dash, m_dir / "link/a/b.py", gone}, {}}, changes);
    collect_watch_event(WatchEvent{{a, dash}, {}}, changes);
    collect_watch_event(WatchEvent{{m_dir / "x/other.py"}, "the watcher's own trouble"}, changes);
    // A link keeps its path, as the first run's walk named the file; "a"
    // before "a-b" component by component, though '-' sorts before '/'.
    EXPECT_THAT(changes, ElementsAre(m_dir / "link/a/b.py", a, dash, gone));
}

TEST_F(WatchBatch, OnlyExistingPythonFilesOutsideToolDirectoriesAreRelevant) {
    test::make_dirs(m_dir / "pkg.py");
    ::mkfifo((m_dir / "pipe.py").c_str(), 0600);
    fs::create_symlink(file("real/mod.py"), m_dir / "linked.py");
    fs::create_symlink(m_dir / "nowhere.py", m_dir / "dangling.py");
    struct Case {
        std::string path;
        bool relevant;
    } cases[] = {
        {file("test_a.py"), true},
        {file("src/pkg/util.py"), true},
        {file("..py"), true},  // its last dot is not its first character
        {file("targets/test_a.py"), true},
        {file("my.git/test_a.py"), true},
        {m_dir / "linked.py", true},
        {file(".py"), false},
        {file("test_a.PY"), false},
        {file("test_a.pyc"), false},
        {file("test_a.py.txt"), false},
        {file("py"), false},
        {file(".git/hooks/x.py"), false},
        {file(".vorn/x.py"), false},
        {file("target/test_a.py"), false},
        {file("a/b/target/c/test_a.py"), false},
        {file("tests/__pycache__/test_a.py"), false},
        {m_dir / "pkg.py", false},       // a directory
        {m_dir / "pipe.py", false},      // not a regular file
        {m_dir / "dangling.py", false},  // no metadata
        {m_dir / "removed.py", false},
    };
    const std::vector<std::string> watched = {fs::canonical(m_dir.path())};
    for (const Case& c : cases) EXPECT_EQ(relevant(c.path, watched), c.relevant) << c.path;
}

// A tool directory above the watched root is the project's home, not a tool's
// output: only the components below the deepest watched directory holding
// the path count, and a path below none is judged on all of them.
TEST_F(WatchBatch, ToolDirectoriesCountOnlyBelowTheWatchedRoot) {
    const std::string base = fs::canonical(m_dir.path());
    const std::string project = base + "/target/proj";
    const std::string nested = project + "/build/__pycache__/gen";
    struct Case {
        std::string path;
        std::vector<std::string> watched;
        bool relevant;
    } cases[] = {
        {file("target/proj/tests/test_a.py"), {project}, true},
        {file("target/proj/test_top.py"), {project}, true},
        {file("target/proj/.git/x.py"), {project}, false},
        {file("target/proj/sub/target/test_b.py"), {project}, false},
        {file("target/proj/tests/__pycache__/test_a.py"), {project}, false},
        {file(".vorn/proj/tests/test_a.py"), {base + "/.vorn/proj/tests"}, true},
        // Nested roots: the deepest one decides.
        {file("target/proj/build/__pycache__/gen/test_g.py"), {project, nested}, true},
        {file("target/proj/build/__pycache__/test_h.py"), {nested, project}, false},
        // Below no watched directory: every component counts.
        {file("target/elsewhere/test_c.py"), {project}, false},
        {file("target/proj/tests/test_a.py"), {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(relevant(c.path, c.watched), c.relevant) << c.path;
}

TEST_F(WatchBatch, DrainingTheSetYieldsTheRelevantPathsInOrder) {
    ChangeSet changes = {file("b/test_b.py"), file("a/notes.txt"), file("a/test_a.py"), m_dir / "c/gone.py",
                         file("d/__pycache__/m.py")};
    const std::vector<std::string> watched = {fs::canonical(m_dir.path())};
    std::vector<std::string> kept;
    while (auto path = next_relevant_change(changes, watched, m_settings)) kept.push_back(*path);
    EXPECT_THAT(kept, ElementsAre(m_dir / "a/test_a.py", m_dir / "b/test_b.py"));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(next_relevant_change(changes, watched, m_settings), std::nullopt);
}

// The walk's own rule, below the watched directory only: norecursedirs by
// name and by rootdir-relative path, and virtual environments by their
// marker file, however deep.
TEST_F(WatchBatch, WhatTheWalkDoesNotEnterIsNotRelevant) {
    m_settings = settings_from_config(m_dir.path(), std::nullopt,
                                      {{"norecursedirs", {".*", "build", "legacy", "tests/generated"}}});
    file("env2/pyvenv.cfg");
    file("proj/tests/pyvenv.cfg");
    struct Case {
        std::string path;
        std::vector<std::string> watched;
        bool relevant;
    } cases[] = {
        {file("tests/test_a.py"), {m_dir.path()}, true},
        {file("tests/venv/test_a.py"), {m_dir.path()}, true},  // "venv" is not in this list
        {file(".venv/lib/site-packages/pkg/tests/test_core.py"), {m_dir.path()}, false},
        {file("tests/.cache/test_c.py"), {m_dir.path()}, false},
        {file("build/test_b.py"), {m_dir.path()}, false},
        {file("src/legacy/deep/test_l.py"), {m_dir.path()}, false},
        {file("tests/generated/test_g.py"), {m_dir.path()}, false},
        {file("other/tests/generated/test_g.py"), {m_dir.path()}, false},  // a pattern with "/" matches at any depth, as pytest's fnmatch_ex
        {file("env2/lib/tests/test_v.py"), {m_dir.path()}, false},
        // Above or at the watched directory, nothing counts.
        {file("build/test_b.py"), {m_dir / "build"}, true},
        {file("proj/tests/test_p.py"), {m_dir / "proj/tests"}, true},
        {file("proj/tests/test_p.py"), {m_dir / "proj"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(relevant(c.path, c.watched), c.relevant) << c.path;

    // And what the watcher is told to leave unwatched.
    EXPECT_TRUE(is_watched_dir(m_settings, m_dir / "tests"));
    for (const char* dir : {".venv", "build", "src/legacy", "tests/generated", "env2", "tests/__pycache__", "target"}) {
        EXPECT_FALSE(is_watched_dir(m_settings, m_dir / dir)) << dir;
    }
}

TEST(WatchPurge, TheListGrowsSortedByBytesWithoutDuplicates) {
    std::vector<std::string> purge;
    add_to_purge_list(purge, {"/p/z.py"});
    EXPECT_THAT(purge, ElementsAre("/p/z.py"));
    add_to_purge_list(purge, {"/p/a-b.py", "/p/a/b.py", "/p/z.py"});
    EXPECT_THAT(purge, ElementsAre("/p/a-b.py", "/p/a/b.py", "/p/z.py"));  // bytes, not components
    add_to_purge_list(purge, {"/p/\xff.py"});
    EXPECT_THAT(purge, ElementsAre("/p/a-b.py", "/p/a/b.py", "/p/z.py", "/p/\xef\xbf\xbd.py"));
}

TEST(WatchRerunSet, TestFilesAreChosenByPythonFilesNamesAndPaths) {
    const Settings defaults = settings_from_config("/r", std::nullopt, {});
    EXPECT_THAT(affected_test_files({"/r/tests/test_a.py", "/r/src/util.py", "/r/tests/b_test.py", "/r/conftest.py",
                                     "/elsewhere/test_c.py"},
                                    defaults),
                ElementsAre("/r/tests/test_a.py", "/r/tests/b_test.py", "/elsewhere/test_c.py"));

    const Settings custom =
        settings_from_config("/r", std::nullopt, {{"python_files", {"check_*.py", "specs/*_spec.py", "*.txt"}}});
    EXPECT_THAT(affected_test_files({"/r/check_x.py", "/r/specs/a_spec.py", "/r/specs/deep/b_spec.py",
                                     "/elsewhere/specs/c_spec.py", "/r/test_a.py", "/r/check_\xff.py", "/r/notes.txt"},
                                    custom),
                // "*" crosses "/"; a path pattern matches at any depth, as
                // pytest's does; a name must be valid UTF-8 and end in ".py".
                ElementsAre("/r/check_x.py", "/r/specs/a_spec.py", "/r/specs/deep/b_spec.py",
                            "/elsewhere/specs/c_spec.py"));
}

}  // namespace
}  // namespace vorn
