// The watcher on real trees: changes to files reported with absolute paths;
// directories made, moved in, moved away and removed, with the watches the
// kernel really holds counted from /proc; bursts that create files in a new
// directory before its watch exists; links followed without looping; several
// roots; roots that fail and leave nothing behind; roots moved away, removed
// and replaced; directories a filter refuses; a file followed by its name;
// the thread's end when the watcher goes, with events still pending. Every
// wait is bounded and ends as soon as the awaited event arrives.
#include "platform/file_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "support/test_support.h"
#include "watch_test_util.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (bounded) for the kernel's count to settle at `expected`: dropping a
// deleted directory's watch is the kernel's own, asynchronous business.
bool kernel_watches_become(std::size_t expected) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (kernel_watches() != expected) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Threads of this process by their kernel name. (Not all threads: the
// sanitizers start helpers of their own.)
std::size_t threads_named(const std::string& name) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        count += test::read_file(entry.path().string() + "/comm") == name + "\n";
    }
    return count;
}

void append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::app);
    out << text;
}

// A watcher sending into `events`, watching `roots`.
FileWatcher watching(Channel<WatchEvent>& events, const std::vector<std::string>& roots) {
    auto watcher = FileWatcher::create(events);
    VORN_CHECK(watcher.has_value(), "the watcher starts");
    for (const auto& root : roots) {
        auto watched = watcher->watch(root);
        EXPECT_TRUE(watched) << root << ": " << watched.error();
    }
    return std::move(watcher).value();
}

TEST(FileWatcherThreads, ReportsCreationChangeMoveAndRemovalOfFiles) {
    test::TempDir dir;
    std::string root = dir / "root";
    test::write_file(root + "/pkg/old.py", "");
    Channel<WatchEvent> events;
    FileWatcher watcher = watching(events, {root});
    Inbox inbox(events);

    test::write_file(root + "/test_a.py", "x = 1\n");
    EXPECT_TRUE(inbox.wait_for(root + "/test_a.py"));
    append(root + "/pkg/old.py", "y = 2\n");
    EXPECT_TRUE(inbox.wait_for(root + "/pkg/old.py"));
    inbox.forget();
    fs::rename(root + "/test_a.py", root + "/pkg/test_b.py");
    EXPECT_TRUE(inbox.wait_for({root + "/test_a.py", root + "/pkg/test_b.py"}));
    inbox.forget();
    fs::remove(root + "/pkg/test_b.py");
    EXPECT_TRUE(inbox.wait_for(root + "/pkg/test_b.py"));
    inbox.forget();
    fs::permissions(root + "/pkg/old.py", fs::perms::owner_read);
    EXPECT_TRUE(inbox.wait_for(root + "/pkg/old.py"));
    EXPECT_EQ(inbox.errors(), std::vector<std::string>{});
}

TEST(FileWatcherThreads, FilesMadeInANewDirectoryBeforeItsWatchAreReported) {
    test::TempDir dir;
    std::string root = dir / "root";
    test::make_dirs(root);
    Channel<WatchEvent> events;
    FileWatcher watcher = watching(events, {root});
    Inbox inbox(events);

    // `mkdir -p a/b && touch a/b/test_x.py`, many times over: the file is
    // often there before the watcher has even seen "a".
    std::vector<std::string> wanted;
    for (int i = 0; i < 30; ++i) {
        std::string deep = root + "/n" + std::to_string(i) + "/a/b";
        fs::create_directories(deep);
        test::write_file(deep + "/test_x.py", "");
        wanted.insert(wanted.end(), {root + "/n" + std::to_string(i), deep, deep + "/test_x.py"});
    }
    EXPECT_TRUE(inbox.wait_for(wanted));
    // ... and the new directories are watched from then on.
    wanted.clear();
    for (int i = 0; i < 30; ++i) {
        std::string later = root + "/n" + std::to_string(i) + "/a/b/test_later.py";
        test::write_file(later, "");
        wanted.push_back(later);
    }
    EXPECT_TRUE(inbox.wait_for(wanted));
    EXPECT_EQ(kernel_watches(), 1u + 30 * 3);

    // A tree moved in from outside comes with everything in it.
    test::write_file(dir / "outside/tree/sub/test_m.py", "");
    fs::rename(dir / "outside/tree", root + "/tree");
    EXPECT_TRUE(inbox.wait_for({root + "/tree", root + "/tree/sub", root + "/tree/sub/test_m.py"}));
    test::write_file(root + "/tree/sub/test_n.py", "");
    EXPECT_TRUE(inbox.wait_for(root + "/tree/sub/test_n.py"));
}

TEST(FileWatcherThreads, DirectoriesRemovedOrMovedAwayLoseTheirWatches) {
    test::TempDir dir;
    std::string root = dir / "root";
    test::make_dirs(root + "/away/deeper");
    test::make_dirs(root + "/doomed/deeper");
    test::make_dirs(dir / "outside");
    Channel<WatchEvent> events;
    FileWatcher watcher = watching(events, {root});
    Inbox inbox(events);
    EXPECT_EQ(kernel_watches(), 5u);

    fs::rename(root + "/away", dir / "outside/away");
    EXPECT_TRUE(inbox.wait_for(root + "/away"));
    EXPECT_EQ(kernel_watches(), 3u) << "a directory moved out of the tree keeps no watch";
    // Its events are gone with it: the kernel queues events in order, so the
    // marker arriving means nothing from the moved tree came before it.
    test::write_file(dir / "outside/away/deeper/test_gone.py", "");
    test::write_file(root + "/marker", "");
    EXPECT_TRUE(inbox.wait_for(root + "/marker"));
    EXPECT_EQ(inbox.seen_below(dir / "outside"), std::vector<std::string>{});
    EXPECT_FALSE(inbox.saw(root + "/away/deeper/test_gone.py"));

    fs::remove_all(root + "/doomed");
    EXPECT_TRUE(inbox.wait_for({root + "/doomed", root + "/doomed/deeper"}));
    EXPECT_TRUE(kernel_watches_become(1u));

    // The same names again are new directories with watches of their own.
    inbox.forget();
    fs::create_directories(root + "/doomed/deeper");
    fs::rename(dir / "outside/away", root + "/away");
    EXPECT_TRUE(inbox.wait_for({root + "/doomed/deeper", root + "/away/deeper/test_gone.py"}));
    test::write_file(root + "/doomed/deeper/test_1.py", "");
    test::write_file(root + "/away/deeper/test_2.py", "");
    EXPECT_TRUE(inbox.wait_for({root + "/doomed/deeper/test_1.py", root + "/away/deeper/test_2.py"}));
    EXPECT_EQ(kernel_watches(), 5u);

    // A move inside the tree: the old paths go, the new ones are watched.
    fs::rename(root + "/away", root + "/doomed/away");
    EXPECT_TRUE(inbox.wait_for({root + "/away", root + "/doomed/away/deeper"}));
    inbox.forget();
    test::write_file(root + "/doomed/away/deeper/test_3.py", "");
    EXPECT_TRUE(inbox.wait_for(root + "/doomed/away/deeper/test_3.py"));
    EXPECT_EQ(inbox.seen_below(root + "/away"), std::vector<std::string>{});
    EXPECT_EQ(kernel_watches(), 5u);
}

TEST(FileWatcherThreads, LinksAreFollowedUnderTheirOwnPathWithoutLooping) {
    test::TempDir dir;
    std::string root = dir / "root";
    test::make_dirs(root + "/real");
    test::make_dirs(dir / "outside/lib");
    fs::create_directory_symlink(dir / "outside", root + "/linked");
    fs::create_directory_symlink("..", root + "/real/up");  // back to an ancestor
    Channel<WatchEvent> events;
    FileWatcher watcher = watching(events, {root});
    Inbox inbox(events);
    EXPECT_EQ(kernel_watches(), 4u) << "root, real, outside and outside/lib";

    test::write_file(dir / "outside/lib/test_l.py", "");
    EXPECT_TRUE(inbox.wait_for(root + "/linked/lib/test_l.py"));
    EXPECT_EQ(inbox.seen_below(dir / "outside"), std::vector<std::string>{});

    // A link made later is followed too, and the inode it shares with the
    // first link is reported under both paths.
    fs::create_directory_symlink(dir / "outside/lib", root + "/real/lib2");
    EXPECT_TRUE(inbox.wait_for(root + "/real/lib2/test_l.py"));
    inbox.forget();
    append(dir / "outside/lib/test_l.py", "x = 1\n");
    EXPECT_TRUE(inbox.wait_for({root + "/linked/lib/test_l.py", root + "/real/lib2/test_l.py"}));
    EXPECT_EQ(kernel_watches(), 4u);

    // Removing one link keeps the watch the other still needs.
    fs::remove(root + "/linked");
    EXPECT_TRUE(inbox.wait_for(root + "/linked"));
    inbox.forget();
    append(dir / "outside/lib/test_l.py", "y = 2\n");
    EXPECT_TRUE(inbox.wait_for(root + "/real/lib2/test_l.py"));
    EXPECT_FALSE(inbox.saw(root + "/linked/lib/test_l.py"));
    EXPECT_EQ(kernel_watches(), 3u) << "outside itself is no longer reached";

    // A link back to an ancestor made later is not followed either, nor one
    // inside a tree moved in.
    fs::create_directory_symlink("..", root + "/real/up2");
    test::make_dirs(dir / "tree/inner");
    fs::create_directory_symlink("../../..", dir / "tree/inner/up");
    fs::rename(dir / "tree", root + "/real/tree");
    test::write_file(root + "/marker", "");
    EXPECT_TRUE(inbox.wait_for({root + "/real/up2", root + "/real/tree/inner", root + "/marker"}));
    EXPECT_EQ(inbox.seen_below(root + "/real/up2"), std::vector<std::string>{});
    EXPECT_EQ(inbox.seen_below(root + "/real/tree/inner/up"), std::vector<std::string>{});
    EXPECT_EQ(kernel_watches(), 5u);
}

TEST(FileWatcherThreads, SeveralRootsOfEveryKind) {
    test::TempDir dir;
    test::make_dirs(dir / "one/sub");
    test::make_dirs(dir / "two");
    test::write_file(dir / "three/test_file.py", "");
    test::write_file(dir / "three/test_other.py", "");
    Channel<WatchEvent> events;
    auto created = FileWatcher::create(events);
    ASSERT_TRUE(created) << created.error();
    FileWatcher watcher = std::move(created).value();

    // Lexical noise in a root does not reach the reported paths.
    ASSERT_TRUE(watcher.watch(dir.path() + "//one/./"));
    ASSERT_TRUE(watcher.watch(dir / "two"));
    // A file is watched alone.
    ASSERT_TRUE(watcher.watch(dir / "three/test_file.py"));
    EXPECT_EQ(kernel_watches(), 4u);

    auto missing = watcher.watch(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(kernel_watches(), 4u);

    Inbox inbox(events);
    test::write_file(dir / "one/sub/test_1.py", "");
    test::write_file(dir / "two/test_2.py", "");
    append(dir / "three/test_file.py", "x = 1\n");
    append(dir / "three/test_other.py", "x = 1\n");
    test::write_file(dir / "one/marker", "");
    EXPECT_TRUE(inbox.wait_for(
        {dir / "one/sub/test_1.py", dir / "two/test_2.py", dir / "three/test_file.py", dir / "one/marker"}));
    EXPECT_FALSE(inbox.saw(dir / "three/test_other.py")) << "only the file root itself is watched";
}

// `mv root root_old && cp -r root_old root`, then `rm -rf root` and a new
// one: the root is followed by its name, never by the tree that left it.
TEST(FileWatcherThreads, ARootMovedAwayRemovedOrReplacedIsFollowedByItsName) {
    test::TempDir dir;
    std::string root = dir / "root";
    test::write_file(root + "/sub/test_s.py", "");
    Channel<WatchEvent> events;
    FileWatcher watcher = watching(events, {root});
    Inbox inbox(events);
    EXPECT_EQ(kernel_watches(), 2u);
    EXPECT_EQ(kernel_name_watches(), 1u) << "the directory holding the root";

    fs::rename(root, dir / "root_old");
    test::copy_tree(dir / "root_old", root);
    // What took its place comes with everything in it.
    EXPECT_TRUE(inbox.wait_for({root, root + "/sub", root + "/sub/test_s.py"}));
    EXPECT_TRUE(kernel_watches_become(2u));
    inbox.forget();
    // The kernel keeps each instance's events in order: the old tree, if it
    // were still watched, would report its change before the marker.
    test::write_file(dir / "root_old/sub/test_old.py", "");
    test::write_file(root + "/sub/marker", "");
    EXPECT_TRUE(inbox.wait_for(root + "/sub/marker"));
    EXPECT_FALSE(inbox.saw(root + "/sub/test_old.py"));
    EXPECT_EQ(inbox.seen_below(dir / "root_old"), std::vector<std::string>{});

    // Removed: nothing left to watch, until a directory of that name is back.
    fs::remove_all(root);
    EXPECT_TRUE(inbox.wait_for(root));
    EXPECT_TRUE(kernel_watches_become(0u));
    inbox.forget();
    test::write_file(root + "/again/test_a.py", "");
    EXPECT_TRUE(inbox.wait_for({root, root + "/again/test_a.py"}));
    test::write_file(root + "/again/test_b.py", "");
    EXPECT_TRUE(inbox.wait_for(root + "/again/test_b.py"));
    EXPECT_EQ(kernel_watches(), 2u);

    // Moved away with nothing in its place: the moved tree keeps no watch.
    fs::rename(root, dir / "gone");
    EXPECT_TRUE(kernel_watches_become(0u));
    EXPECT_EQ(kernel_name_watches(), 1u);
    EXPECT_EQ(inbox.errors(), std::vector<std::string>{});
}

// A directory the filter refuses is not watched, nor anything below it: at
// the first walk, made later, or made below a directory that came to be
// refused after it was watched (as a virtual environment gets its marker).
TEST(FileWatcherThreads, DirectoriesTheFilterRefusesStayUnwatched) {
    test::TempDir dir;
    std::string root = dir / "root";
    test::make_dirs(root + "/a");
    test::make_dirs(root + "/.venv/lib/deep");
    test::make_dirs(root + "/a/.git/objects");
    auto refused = [](std::string_view path) {
        std::string_view name = path.substr(path.rfind('/') + 1);
        return name.starts_with('.') || fs::exists(std::string(path) + "/marker");
    };
    Channel<WatchEvent> events;
    auto created = FileWatcher::create(events);
    ASSERT_TRUE(created) << created.error();
    FileWatcher watcher = std::move(created).value();
    ASSERT_TRUE(watcher.watch(root, [&](std::string_view path) { return !refused(path); }));
    Inbox inbox(events);
    EXPECT_EQ(kernel_watches(), 2u) << "root and a";

    test::write_file(root + "/.venv/lib/deep/test_v.py", "");
    fs::create_directories(root + "/.cache/sub");  // reported, being made in root, but not watched
    test::write_file(root + "/.cache/sub/test_c.py", "");
    test::make_dirs(root + "/env");
    EXPECT_TRUE(inbox.wait_for({root + "/.cache", root + "/env"}));
    EXPECT_EQ(kernel_watches(), 3u) << "env is watched";
    test::write_file(root + "/env/marker", "");
    test::make_dirs(root + "/env/lib");
    EXPECT_TRUE(inbox.wait_for(root + "/env/lib"));
    test::write_file(root + "/env/lib/test_l.py", "");
    test::write_file(root + "/a/marker2", "");
    EXPECT_TRUE(inbox.wait_for(root + "/a/marker2"));
    EXPECT_EQ(kernel_watches(), 3u);
    EXPECT_EQ(inbox.seen_below(root + "/.venv"), std::vector<std::string>{});
    EXPECT_FALSE(inbox.saw(root + "/.cache/sub/test_c.py"));
    EXPECT_FALSE(inbox.saw(root + "/env/lib/test_l.py"));
}

// As an editor saves: written in place, replaced by a rename, removed, made
// again. The other names of its directory are not reported. Another name
// followed in the same directory marks the end of each step (one per step,
// since a write brings more than one event): the kernel keeps the order of
// the directory's events.
TEST(FileWatcherThreads, AFileIsFollowedByItsName) {
    test::TempDir dir;
    const std::string ini = dir / "proj/pytest.ini";
    test::write_file(ini, "[pytest]\n");
    Channel<WatchEvent> events;
    auto created = FileWatcher::create(events);
    ASSERT_TRUE(created) << created.error();
    FileWatcher watcher = std::move(created).value();
    ASSERT_TRUE(watcher.watch_file(ini));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(watcher.watch_file(dir / "proj/marker" + std::to_string(i)));
    auto missing = watcher.watch_file(dir / "nowhere/pytest.ini");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(kernel_name_watches(), 1u);
    EXPECT_EQ(kernel_watches(), 0u);
    Inbox inbox(events);

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"written", [&] { append(ini, "addopts = -q\n"); }},
        {"replaced",
         [&] {
             test::write_file(dir / "proj/.pytest.ini.swp", "[pytest]\n");
             fs::rename(dir / "proj/.pytest.ini.swp", ini);
         }},
        {"removed", [&] { fs::remove(ini); }},
        {"made again", [&] { test::write_file(ini, "[pytest]\n"); }},
        {"written after", [&] { append(ini, "x = 1\n"); }},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& [what, step] = steps[i];
        const std::string marker = dir / "proj/marker" + std::to_string(i);
        inbox.forget();
        step();
        test::write_file(dir / "proj/other.txt", what);
        test::write_file(marker, "");
        EXPECT_TRUE(inbox.wait_for(marker)) << what;
        EXPECT_TRUE(inbox.saw(ini)) << what;
        EXPECT_FALSE(inbox.saw(dir / "proj/other.txt")) << what;
        EXPECT_FALSE(inbox.saw(dir / "proj/.pytest.ini.swp")) << what;
    }
}

TEST(FileWatcherThreads, ARelativeRootIsReportedFromTheCurrentDirectory) {
    test::TempDir dir;
    test::make_dirs(dir / "proj/tests");
    std::string previous = fs::current_path();
    fs::current_path(dir / "proj");
    Channel<WatchEvent> events;
    auto watcher = FileWatcher::create(events);
    ASSERT_TRUE(watcher);
    auto watched = watcher->watch("tests");
    auto whole = watcher->watch(".");
    fs::current_path(previous);
    ASSERT_TRUE(watched) << watched.error();
    ASSERT_TRUE(whole) << whole.error();

    Inbox inbox(events);
    test::write_file(dir / "proj/tests/test_r.py", "");
    test::write_file(dir / "proj/top.py", "");
    EXPECT_TRUE(inbox.wait_for({dir / "proj/tests/test_r.py", dir / "proj/top.py"}));
}

// Few entries but many paths: each of `levels` directories holds `fan_out`
// links to the next one, so the walk meets fan_out^(levels-1) paths of the
// last. Returns the first.
std::string link_fan(const test::TempDir& dir, int levels, int fan_out) {
    for (int level = 0; level < levels; ++level) test::make_dirs(dir / "fan/" + std::to_string(level));
    for (int level = 0; level + 1 < levels; ++level) {
        for (int i = 0; i < fan_out; ++i) {
            fs::create_directory_symlink(dir / "fan/" + std::to_string(level + 1),
                                         dir / "fan/" + std::to_string(level) + "/l" + std::to_string(i));
        }
    }
    return dir / "fan/0";
}

TEST(FileWatcherThreads, AnOverflowedQueueRebuildsTheWatchesAndNamesTheRoots) {
    std::string queue_limit = test::read_file("/proc/sys/fs/inotify/max_queued_events");
    if (queue_limit.empty() || std::stol(queue_limit) > 1000000) GTEST_SKIP() << "a queue too long to overflow cheaply";
    test::TempDir dir;
    std::string root = dir / "root";
    test::make_dirs(root + "/sub");
    std::string fan = link_fan(dir, 5, 10);
    Channel<WatchEvent> events;
    FileWatcher watcher = watching(events, {root});

    // Watching the fan's ten thousand paths holds the watcher's bookkeeping,
    // and with it the thread, while the root floods the kernel's queue.
    std::atomic<bool> walking{true};
    std::thread slow([&] {
        EXPECT_TRUE(watcher.watch(fan));
        walking = false;
    });
    test::write_file(root + "/a", "");
    long renames = 0;
    while (walking) {
        fs::rename(root + "/a", root + "/b");
        fs::rename(root + "/b", root + "/a");
        // Made while the queue is full, most likely: its creation is lost.
        if ((renames += 2) == 20000) fs::create_directory(root + "/made");
    }
    slow.join();
    // Two events a rename: with fewer renames than the queue holds events,
    // some were read before the walk held the thread, and the queue may not
    // have overflowed at all (a busy machine can slow the renames that much).
    if (renames < std::stol(queue_limit)) GTEST_SKIP() << "only " << renames << " renames during the walk";
    Inbox inbox(events);
    EXPECT_TRUE(inbox.wait_for_change({root, fan})) << renames << " renames";

    // Rebuilt: what was made meanwhile is watched, nothing else was lost.
    if (renames < 20000) fs::create_directory(root + "/made");
    test::write_file(root + "/made/test_m.py", "");
    test::write_file(root + "/sub/test_s.py", "");
    test::write_file(dir / "fan/4/test_f.py", "");
    EXPECT_TRUE(inbox.wait_for({root + "/made/test_m.py", root + "/sub/test_s.py", fan + "/l3/l3/l3/l3/test_f.py"}));
    EXPECT_EQ(kernel_watches(), 3u + 5u);
}

TEST(FileWatcherThreads, DestroyingTheWatcherEndsItsThreadAndTheChannel) {
    test::TempDir dir;
    test::make_dirs(dir / "root");
    EXPECT_EQ(threads_named("vorn-watcher"), 0u);
    Channel<WatchEvent> events;
    {
        FileWatcher watcher = watching(events, {dir / "root"});
        EXPECT_EQ(threads_named("vorn-watcher"), 1u);
        // Events the thread has read, and more still in the kernel's queue.
        for (int i = 0; i < 2000; ++i) test::write_file(dir / "root/f" + std::to_string(i), "");
        fs::create_directories(dir / "root/new/deeper");
    }
    EXPECT_EQ(threads_named("vorn-watcher"), 0u);
    EXPECT_EQ(kernel_watches(), 0u);
    Inbox inbox(events);
    EXPECT_TRUE(inbox.wait_for_end());
    EXPECT_FALSE(events.send({{"/late"}, {}})) << "the channel is closed";

    // Moving a watcher hands its thread over; only the last owner stops it.
    Channel<WatchEvent> more;
    {
        FileWatcher first = watching(more, {dir / "root"});
        FileWatcher second = std::move(first);
        first = std::move(second);
        EXPECT_EQ(threads_named("vorn-watcher"), 1u);
        Inbox alive(more);
        test::write_file(dir / "root/moved", "");
        EXPECT_TRUE(alive.wait_for(dir / "root/moved"));
    }
    EXPECT_EQ(threads_named("vorn-watcher"), 0u);
    EXPECT_TRUE(Inbox(more).wait_for_end());
}

}  // namespace
}  // namespace vorn::platform
