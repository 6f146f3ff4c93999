// The watcher at the kernel's limits: the watch limit while watching a root
// (nothing of it stays watched) and while following a new directory (an
// error event, the files still reported), the instance limit and the
// open-file limit at creation. Each case runs in a fresh copy of this test
// program (a death test in the "threadsafe" style) inside a user namespace of
// its own, whose inotify limits can be lowered without touching the machine's.
// (The copy makes its own temporary directory, so reports do not name it.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_watcher.h"
#include "platform/output.h"
#include "support/test_support.h"
#include "watch_test_util.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

// Enters a new user namespace and sets one of its limits in /proc/sys/user.
bool lower_limit(const char* name, const char* value) {
    if (::unshare(CLONE_NEWUSER) != 0) return false;
    int fd = ::open((std::string("/proc/sys/user/") + name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = ::write(fd, value, std::char_traits<char>::length(value)) > 0;
    ::close(fd);
    return written;
}

// Whether lower_limit can work here (user namespaces may be disabled).
bool limits_can_be_lowered() {
    pid_t pid = ::fork();
    if (pid == 0) _exit(lower_limit("max_inotify_watches", "100") ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ends the death test's process with `report` on standard error.
[[noreturn]] void finish(const std::string& report) {
    write_stderr(report + "\n");
    std::_Exit(0);
}

class FileWatcherLimits : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!limits_can_be_lowered()) GTEST_SKIP() << "no user namespace with writable inotify limits";
    }
};

constexpr const char* kWatchLimit =
    "No space left on device \\(os error 28\\); the inotify watch limit is reached "
    "\\(fs\\.inotify\\.max_user_watches = [0-9]+\\)";

TEST_F(FileWatcherLimits, ARootBeyondTheWatchLimitLeavesNothingWatched) {
    test::TempDir dir;
    for (const char* sub : {"big/a", "big/b", "big/c", "small/a"}) test::make_dirs(dir / sub);
    auto body = [&] {
        if (!lower_limit("max_inotify_watches", "3")) finish("cannot lower the limit");
        Channel<WatchEvent> events;
        auto watcher = FileWatcher::create(events);
        if (!watcher) finish("create: " + watcher.error());
        auto big = watcher->watch(dir / "big");
        std::string left = std::to_string(kernel_watches());
        auto small = watcher->watch(dir / "small");
        finish("big: " + (big ? std::string("watched") : big.error()) + " | left: " + left +
               " | small: " + (small ? std::string("watched") : small.error()));
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0),
                std::string("^big: ") + kWatchLimit + " \\| left: 0 \\| small: watched\n$");
}

TEST_F(FileWatcherLimits, ANewDirectoryBeyondTheWatchLimitGivesAnErrorEventButItsFiles) {
    test::TempDir dir;
    test::make_dirs(dir / "root/old");
    test::write_file(dir / "outside/new/deeper/test_x.py", "");
    auto body = [&] {
        if (!lower_limit("max_inotify_watches", "4")) finish("cannot lower the limit");
        Channel<WatchEvent> events;
        auto watcher = FileWatcher::create(events);
        if (!watcher) finish("create: " + watcher.error());
        // "root", "old" and the directory holding "root" (its name followed).
        if (auto watched = watcher->watch(dir / "root"); !watched) finish("watch: " + watched.error());
        // "new" takes the last watch; "deeper" finds none left.
        fs::rename(dir / "outside/new", dir / "root/new");
        Inbox inbox(events);
        bool seen = inbox.wait_for({dir / "root/new", dir / "root/new/deeper", dir / "root/new/deeper/test_x.py"});
        bool failed = !inbox.errors().empty() || inbox.wait_for_error();
        finish(std::string(seen ? "seen" : "missed") + " | " + (failed ? inbox.errors().front() : "no error"));
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0),
                std::string("^seen \\| cannot watch /[^ ]+/root/new/deeper: ") + kWatchLimit + "\n$");
}

TEST_F(FileWatcherLimits, CreationFailsWithTheLimitThatWasReached) {
    auto at_instance_limit = [] {
        if (!lower_limit("max_inotify_instances", "0")) finish("cannot lower the limit");
        Channel<WatchEvent> events;
        auto watcher = FileWatcher::create(events);
        finish(watcher ? "created" : watcher.error());
    };
    EXPECT_EXIT(at_instance_limit(), testing::ExitedWithCode(0),
                "^Too many open files \\(os error 24\\); the inotify instance limit is reached "
                "\\(fs\\.inotify\\.max_user_instances = [0-9]+\\)\n$");

    // Out of descriptors before the first inotify instance (none free), at
    // it (one free, taken by the wake-up descriptor) or at the second (two):
    // the plain system text.
    for (int spare : {0, 1, 2}) {
        auto at_file_limit = [spare] {
            // One watcher first, with descriptors to spare: what is set up on
            // first use (UndefinedBehaviorSanitizer's type cache, which needs
            // a pipe to fill) must not fail in place of the watcher.
            {
                Channel<WatchEvent> events;
                auto warm_up = FileWatcher::create(events);
            }
            int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::close(lowest_free);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(lowest_free + spare);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) finish("cannot lower the limit");
            Channel<WatchEvent> events;
            auto watcher = FileWatcher::create(events);
            finish(watcher ? "created" : watcher.error());
        };
        EXPECT_EXIT(at_file_limit(), testing::ExitedWithCode(0), "^Too many open files \\(os error 24\\)\n$")
            << spare << " spare";
    }
}

}  // namespace
}  // namespace vorn::platform
