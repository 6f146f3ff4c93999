// The directory walker on real trees: every entry with its depth and type,
// hidden ones included; links followed with paths kept under the link; loops
// back to an ancestor and broken links as error items; the filter consulted
// once per entry below the root and pruning what it rejects; unreadable
// directories; trees deeper than the walker keeps open. Then the in-memory
// stand-in, which must behave the same way.
#include "platform/dir_walker.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "support/test_support.h"

namespace vorn::platform {
namespace {

// One line per item, "depth kind path", sorted (the walk has no order).
// Kinds: "d" directory, "l" symlink, "f" regular file, "o" other, "E" error.
std::vector<std::string> collect(const DirWalker& walker, const std::string& root, const WalkFilter& filter,
                                 const std::string& strip = "") {
    // Turns each item into "depth kind path" with the temporary prefix cut off, so the
    // expectations do not depend on where the tree was made, and checks item.name against the
    // path's last component.
    std::vector<std::string> lines;
    walker.walk(root, filter, [&](const WalkItem& item) {
        std::string path(item.path);
        if (!strip.empty() && path.compare(0, strip.size(), strip) == 0) path = path.substr(strip.size());
        const char* kind = item.is_error() ? "E"
                           : item.type == WalkFileType::Directory ? "d"
                           : item.type == WalkFileType::Symlink   ? "l"
                           : item.type == WalkFileType::File      ? "f"
                                                                  : "o";
        // The root may end in a separator, as "/p/sub/" does, so it is trimmed before taking the
        // last component and the name is "sub"; the size check keeps a bare "/" whole.
        std::string trimmed = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
        EXPECT_EQ(item.name, trimmed.substr(trimmed.rfind('/') + 1)) << path;
        lines.push_back(std::to_string(item.depth) + " " + kind + " " + path);
    });
    // Sorted because the walk gives items in no set order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool allow_all(const WalkItem&) { return true; }

// A failed ASSERT here ends only this helper, so the calling test goes on.
void link(const std::string& target, const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at; }

using Lines = std::vector<std::string>;

// Hidden entries show up, and a ".gitignore" holding "*" excludes nothing; the root is depth 0 and
// an empty directory is still yielded.
TEST(DirWalker, YieldsEveryEntryWithDepthAndType) {
    test::TempDir dir;
    dir.write("p/a.py", "");
    dir.write("p/.hidden/test_h.py", "");
    dir.write("p/.gitignore", "*\n");
    dir.write("p/sub/deeper/x", "");
    test::make_dirs(dir / "p/empty");
    EXPECT_EQ(collect(DiskWalker(), dir / "p", allow_all, dir.path()),
              (Lines{"0 d /p", "1 d /p/.hidden", "1 d /p/empty", "1 d /p/sub", "1 f /p/.gitignore", "1 f /p/a.py",
                     "2 d /p/sub/deeper", "2 f /p/.hidden/test_h.py", "3 f /p/sub/deeper/x"}));
    // A trailing separator on the root is not doubled.
    EXPECT_EQ(collect(DiskWalker(), dir / "p/sub/", allow_all, dir.path()),
              (Lines{"0 d /p/sub/", "1 d /p/sub/deeper", "2 f /p/sub/deeper/x"}));
}

// Links are followed and typed by their target: alias.py reads as a file, while the link to
// /dev/null and the fifo both read as other; a fifo root gives a single item.
TEST(DirWalker, WhatIsNeitherADirectoryNorARegularFileIsOther) {
    test::TempDir dir;
    dir.write("p/t.py", "");
    ASSERT_EQ(::mkfifo((dir / "p/fifo.py").c_str(), 0600), 0);
    link("/dev/null", dir / "p/null.py");
    link(dir / "p/t.py", dir / "p/alias.py");
    EXPECT_EQ(collect(DiskWalker(), dir / "p", allow_all, dir.path()),
              (Lines{"0 d /p", "1 f /p/alias.py", "1 f /p/t.py", "1 o /p/fifo.py", "1 o /p/null.py"}));
    EXPECT_EQ(collect(DiskWalker(), dir / "p/fifo.py", allow_all, dir.path()), (Lines{"0 o /p/fifo.py"}));
}

// A file root gives one item, a link root is followed into its directory, and a missing root gives
// one error item at depth 0 whose message ends in the OS error number.
TEST(DirWalker, RootsThatAreFilesMissingOrLinks) {
    test::TempDir dir;
    dir.write("real/t.py", "");
    link(dir / "real", dir / "alias");
    EXPECT_EQ(collect(DiskWalker(), dir / "real/t.py", allow_all, dir.path()), (Lines{"0 f /real/t.py"}));
    EXPECT_EQ(collect(DiskWalker(), dir / "alias", allow_all, dir.path()), (Lines{"0 d /alias", "1 f /alias/t.py"}));
    std::string error;
    DiskWalker().walk(dir / "missing", allow_all, [&](const WalkItem& item) {
        EXPECT_EQ(item.depth, 0u);
        error = item.error;
    });
    EXPECT_EQ(error, "No such file or directory (os error 2)");
}

// Entries reached through a link keep the link's path, such as /p/ext/lib rather than the target's
// own path; sibling/s.py is reached twice, through "again" and directly, because the link points
// to a sibling and not to an ancestor.
TEST(DirWalker, FollowsLinksKeepingThePathUnderTheLink) {
    test::TempDir dir;
    dir.write("outside/lib/m.py", "");
    dir.write("outside/file.txt", "");
    dir.write("p/sibling/s.py", "");
    link(dir / "outside", dir / "p/ext");
    link("sibling", dir / "p/again");  // relative, to a directory inside the same root
    link(dir / "outside/file.txt", dir / "p/file-link");
    EXPECT_EQ(collect(DiskWalker(), dir / "p", allow_all, dir.path()),
              (Lines{"0 d /p", "1 d /p/again", "1 d /p/ext", "1 d /p/sibling", "1 f /p/file-link",
                     "2 d /p/ext/lib", "2 f /p/again/s.py", "2 f /p/ext/file.txt", "2 f /p/sibling/s.py",
                     "3 f /p/ext/lib/m.py"}));
}

// to-root leads to p, to-parent leads to a, and "here" leads to a itself; each points to an
// ancestor of the place it sits, so each becomes an error item instead of being entered.
TEST(DirWalker, LoopsAndBrokenLinksAreErrorItems) {
    test::TempDir dir;
    dir.write("p/a/b/t.py", "");
    link("../..", dir / "p/a/b/to-root");
    link("..", dir / "p/a/b/to-parent");
    link(".", dir / "p/a/here");
    link(dir / "p/nowhere", dir / "p/broken");
    link("self", dir / "p/self");
    std::map<std::string, std::string> errors;
    std::size_t entries = 0;
    DiskWalker().walk(dir / "p", allow_all, [&](const WalkItem& item) {
        if (item.is_error()) {
            errors[std::string(item.path.substr(dir.path().size()))] = item.error;
        } else {
            ++entries;
        }
    });
    // Only p, a, b and t.py are counted, so no loop was followed.
    EXPECT_EQ(entries, 4u);  // p, a, b, t.py: nothing is walked twice
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors["/p/a/b/to-root"], "File system loop found: " + dir / "p/a/b/to-root points to an ancestor " + dir / "p");
    EXPECT_EQ(errors["/p/a/b/to-parent"], "File system loop found: " + dir / "p/a/b/to-parent points to an ancestor " + dir / "p/a");
    EXPECT_NE(errors["/p/a/here"].find("loop"), std::string::npos);
    EXPECT_EQ(errors["/p/broken"], "No such file or directory (os error 2)");
    // A link to itself fails when it is resolved, and the walker reports that as the OS error.
    EXPECT_EQ(errors["/p/self"], "Too many levels of symbolic links (os error 40)");
}

// The root is never offered to the filter, error items are never offered, and children of a
// rejected directory are never offered, since skip/inner is missing from the list; yet the broken
// link still comes out as an error item.
TEST(DirWalker, FilterSeesEveryEntryBelowTheRootOnceAndPrunes) {
    test::TempDir dir;
    dir.write("p/keep/t.py", "");
    dir.write("p/skip/inner/u.py", "");
    dir.write("p/drop.txt", "");
    dir.write("p/keep.py", "");
    link(dir / "p/nowhere", dir / "p/broken");
    std::vector<std::string> offered;
    auto filter = [&](const WalkItem& item) {
        EXPECT_FALSE(item.is_error());
        offered.push_back(std::string(item.path.substr(dir.path().size())));
        return item.name != "skip" && item.name != "drop.txt";
    };
    EXPECT_EQ(collect(DiskWalker(), dir / "p", filter, dir.path()),
              (Lines{"0 d /p", "1 E /p/broken", "1 d /p/keep", "1 f /p/keep.py", "2 f /p/keep/t.py"}));
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (Lines{"/p/drop.txt", "/p/keep", "/p/keep.py", "/p/keep/t.py", "/p/skip"}));
}

// Returns whether both checks passed so that the forked child can report the outcome through its
// exit code; the locked directory is yielded as a directory and then as an error when it cannot be
// read.
bool unreadable_directory_checks(const test::TempDir& dir) {
    Lines all = collect(DiskWalker(), dir / "p", allow_all, dir.path());
    Lines expected_all{"0 d /p", "1 E /p/locked", "1 d /p/locked", "1 d /p/open", "2 f /p/open/t.py"};
    // A directory the filter rejects is never opened, so it gives no error.
    auto no_locked = [](const WalkItem& item) { return item.name != "locked"; };
    Lines pruned = collect(DiskWalker(), dir / "p", no_locked, dir.path());
    Lines expected_pruned{"0 d /p", "1 d /p/open", "2 f /p/open/t.py"};
    EXPECT_EQ(all, expected_all);
    EXPECT_EQ(pruned, expected_pruned);
    return all == expected_all && pruned == expected_pruned;
}

// Root ignores the mode 0, so the checks run in a child that drops to uid and gid 65534; exit code
// 77 means the tree was out of that user's reach, and the test is skipped.
TEST(DirWalker, UnreadableDirectoriesGiveErrorsAndTheWalkGoesOn) {
    test::TempDir dir;
    dir.write("p/locked/secret.py", "");
    dir.write("p/open/t.py", "");
    ASSERT_EQ(::chmod((dir / "p/locked").c_str(), 0), 0);
    if (::geteuid() != 0) {
        unreadable_directory_checks(dir);
        return;
    }
    // Permissions do not stop root: check as an unprivileged user instead.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group must be dropped first, because once the user is unprivileged setgid would be
        // refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
        if (::access((dir / "p").c_str(), R_OK | X_OK) != 0) ::_exit(77);  // $TMPDIR closed to others
        ::_exit(unreadable_directory_checks(dir) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "running as root, and an unprivileged user cannot reach the tree";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed as an unprivileged user (see above)";
}

// Counts the entries of /proc/self/fd, including ".", ".." and the descriptor opendir holds; only
// differences between counts are compared, so that fixed offset cancels.
std::size_t open_fds() {
    std::size_t count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++count;
        ::closedir(d);
    }
    return count;
}

// Deeper than the number of directories the walker keeps open: the early
// ones are read ahead and closed, and their remaining entries still come.
TEST(DirWalker, TreesDeeperThanTheOpenDirectoryLimit) {
    // Builds 150 nested "d" directories, each holding a.py, m.py and z.py, with the innermost "d"
    // left empty.
    test::TempDir dir;
    constexpr int kDepth = 150;
    std::string path = dir / "p";
    for (int level = 0; level < kDepth; ++level) {
        for (const char* name : {"a", "m", "z"}) test::write_file(path + "/" + name + ".py", "");
        path += "/d";
    }
    test::make_dirs(path);
    std::size_t fds_before = open_fds();
    std::size_t most_fds = 0;
    std::map<std::size_t, int> files_per_depth;
    std::size_t errors = 0;
    DiskWalker().walk(dir / "p", allow_all, [&](const WalkItem& item) {
        if (item.is_error()) ++errors;
        if (!item.is_error() && item.type == WalkFileType::File) ++files_per_depth[item.depth];
        // Sampling every tenth depth keeps the number of /proc reads small while still catching
        // the peak.
        if (item.depth % 10 == 0) most_fds = std::max(most_fds, open_fds());
    });
    EXPECT_EQ(errors, 0u);
    // One key for each depth from 1 to 150 shows that no level's files were lost when its
    // directory was closed early.
    ASSERT_EQ(files_per_depth.size(), size_t{kDepth});
    for (const auto& [depth, files] : files_per_depth) EXPECT_EQ(files, 3) << depth;
    // While 150 levels deep the walker held fewer than 80 extra descriptors, and once the walk is
    // done every one has been closed.
    EXPECT_LT(most_fds, fds_before + 80);
    EXPECT_EQ(open_fds(), fds_before);
}

// The in-memory walker implies the parent directories of each added path, reports a symlink as "l"
// without following it, gives error entries at their depth, and prunes through the filter the same
// way; a root it does not know gives a single error item at depth 0.
TEST(MemoryWalker, BehavesLikeTheDiskWalker) {
    MemoryWalker walker;
    walker.add("/p/a.py", WalkFileType::File);
    walker.add("/p/skip/inner/u.py", WalkFileType::File);
    walker.add("/p/sub/t.py", WalkFileType::File);
    walker.add("/p/link", WalkFileType::Symlink);
    walker.add_error("/p/sub/loop", "File system loop found");
    auto filter = [](const WalkItem& item) {
        EXPECT_GT(item.depth, 0u);
        return item.name != "skip";
    };
    EXPECT_EQ(collect(walker, "/p", filter),
              (Lines{"0 d /p", "1 d /p/sub", "1 f /p/a.py", "1 l /p/link", "2 E /p/sub/loop", "2 f /p/sub/t.py"}));
    EXPECT_EQ(collect(walker, "/p/a.py", filter), (Lines{"0 f /p/a.py"}));
    EXPECT_EQ(collect(walker, "/elsewhere", filter), (Lines{"0 E /elsewhere"}));
}

}  // namespace
}  // namespace vorn::platform
