// Start-up, each case in a fresh copy of this test program (a death test in
// the "threadsafe" style re-executes it): the stack overflow report on the
// main thread, a thread of our own and a pool thread; a plain crash without
// the report; SIGPIPE ignored in vorn but not in its children; interrupts that
// kill live children and end vorn by the same signal, also while another
// thread is starting children.
#include "platform/startup.h"

#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/thread_pool.h"

namespace vorn::platform {
namespace {

class Startup : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

volatile bool g_stop_recursing = false;  // never set: the recursion ends on the guard page

int recurse(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (g_stop_recursing) return pad[0];
    return recurse(depth + 1) + pad[0];
}

int overflow_on_main(int, char**) { return recurse(0); }

int overflow_on_named_thread(int, char**) {
    std::thread t([] {
        ThreadSignalStack signal_stack;
        set_thread_name("parse-7");
        recurse(0);
    });
    t.join();
    return 0;
}

int overflow_on_pool_thread(int, char**) {
    ThreadPool pool(2);
    std::thread::id caller = std::this_thread::get_id();
    pool.parallel_for(2, [&](std::size_t) {
        if (std::this_thread::get_id() == caller) std::this_thread::sleep_for(std::chrono::seconds(30));
        recurse(0);
    });
    return 0;
}

int plain_crash(int, char**) {
    ::raise(SIGSEGV);
    return 0;
}

TEST_F(Startup, StackOverflowOnTheMainThreadIsReported) {
    EXPECT_EXIT(run_with_startup(0, nullptr, overflow_on_main), testing::KilledBySignal(SIGSEGV),
                "^vorn: fatal error: thread 'main' has overflowed its stack\n$");
}

TEST_F(Startup, StackOverflowOnOtherThreadsNamesThem) {
    EXPECT_EXIT(run_with_startup(0, nullptr, overflow_on_named_thread), testing::KilledBySignal(SIGSEGV),
                "^vorn: fatal error: thread 'parse-7' has overflowed its stack\n$");
    EXPECT_EXIT(run_with_startup(0, nullptr, overflow_on_pool_thread), testing::KilledBySignal(SIGSEGV),
                "^vorn: fatal error: thread 'vorn-pool-1' has overflowed its stack\n$");
}

TEST_F(Startup, OtherCrashesEndWithoutTheReport) {
    EXPECT_EXIT(run_with_startup(0, nullptr, plain_crash), testing::KilledBySignal(SIGSEGV), "^$");
}

int check_sigpipe(int, char**) {
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    if (current.sa_handler != SIG_IGN) return 1;
    // The child must get the default back: ignored dispositions survive exec.
    auto r = run_captured(SpawnOptions{"sh", {"-c", "grep SigIgn /proc/$$/status"}});
    if (!r) return 2;
    unsigned long long ignored = std::strtoull(r->out.c_str() + r->out.find('\t') + 1, nullptr, 16);
    if (ignored & (1ull << (SIGPIPE - 1))) return 3;
    return 7;
}

TEST_F(Startup, IgnoresSigpipeForItselfOnlyAndReturnsTheEntryValue) {
    EXPECT_EXIT(std::_Exit(run_with_startup(0, nullptr, check_sigpipe)), testing::ExitedWithCode(7), "");
}

int interrupt_ignored_by_parent(int, char**) {
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    return current.sa_handler == SIG_IGN ? 0 : 1;
}

TEST_F(Startup, AnInterruptIgnoredByTheParentStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            std::_Exit(run_with_startup(0, nullptr, interrupt_ignored_by_parent));
        },
        testing::ExitedWithCode(0), "");
}

std::string g_pid_file;

int interrupted_with_children(int, char**) {
    // The sleepers must not inherit the death test's own status pipe, or a
    // survivor would hold the parent up instead of failing the check below.
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    std::vector<Child> children;
    std::ofstream pids(g_pid_file);
    for (int i = 0; i < 3; ++i) {
        auto child = Child::spawn(SpawnOptions{"sleep", {"100"}});
        if (!child) return 1;
        pids << child->pid() << "\n";
        children.push_back(std::move(*child));
    }
    pids.close();
    ::raise(g_pid_file.back() == 'T' ? SIGTERM : SIGINT);
    return 2;  // not reached: the signal ends the process
}

// A killed child whose parent has died is reparented; whether anyone reaps
// it depends on the machine, so a zombie counts as dead too.
bool dead(pid_t pid) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        if (line.find(") Z ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(Startup, InterruptsKillLiveChildrenThenEndByTheSignal) {
    // The death-test child re-runs this body up to the statement: it must
    // pick the parent's file, which it finds in the inherited environment.
    ::setenv("VORN_TEST_PID_FILE", ("/tmp/vorn-startup-test-" + std::to_string(::getpid())).c_str(), 0);
    for (int sig : {SIGTERM, SIGINT}) {
        g_pid_file = std::string(std::getenv("VORN_TEST_PID_FILE")) + (sig == SIGTERM ? "-T" : "-I");
        EXPECT_EXIT(run_with_startup(0, nullptr, interrupted_with_children), testing::KilledBySignal(sig), "");
        std::ifstream pids(g_pid_file);
        int count = 0;
        for (pid_t pid; pids >> pid; ++count) EXPECT_TRUE(dead(pid)) << "child " << pid << " survived";
        EXPECT_EQ(count, 3);
        ::unlink(g_pid_file.c_str());
    }
}

// Children started by another thread while the interrupt is handled: the
// handler must neither miss one that is being started nor let a new one start.
std::atomic<int> g_started{0};

int interrupted_while_spawning(int, char**) {
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    const std::string mark = std::getenv("VORN_TEST_SLEEP_MARK");
    std::thread spawner([&] {
        std::vector<Child> children;
        while (true) {
            auto child = Child::spawn(SpawnOptions{"sleep", {mark}});
            if (!child) continue;  // refused once the interrupt has begun
            children.push_back(std::move(*child));
            ++g_started;
            if (children.size() > 20) children.erase(children.begin());  // killed and reaped
        }
    });
    while (g_started < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::raise(SIGINT);
    spawner.join();  // not reached
    return 2;
}

// The live (not zombie) processes running `sleep {mark}`.
std::vector<pid_t> live_sleepers(const std::string& mark) {
    std::vector<pid_t> found;
    const std::string wanted = std::string("sleep") + '\0' + mark + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args != wanted) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (std::getline(stat, line) && line.find(") Z ") == std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

TEST_F(Startup, AnInterruptWhileAnotherThreadStartsChildrenLeavesNoneBehind) {
    ::setenv("VORN_TEST_SLEEP_MARK", ("7777." + std::to_string(::getpid())).c_str(), 0);
    const std::string mark = std::getenv("VORN_TEST_SLEEP_MARK");
    // The race is narrow; a few rounds make it near certain to show if it is there.
    for (int round = 0; round < 8; ++round) {
        EXPECT_EXIT(run_with_startup(0, nullptr, interrupted_while_spawning), testing::KilledBySignal(SIGINT), "");
        std::vector<pid_t> left = live_sleepers(mark);
        for (int wait = 0; wait < 200 && !left.empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            left = live_sleepers(mark);
        }
        EXPECT_EQ(left, std::vector<pid_t>{}) << "round " << round;
        for (pid_t pid : left) ::kill(pid, SIGKILL);
    }
}

}  // namespace
}  // namespace vorn::platform
