// Start-up, each case in a fresh copy of this test program (a death test in
// the "threadsafe" style re-executes it): the stack overflow report on the
// main thread, a thread of our own, a pool thread and a run worker thread; a
// plain crash without the report; SIGPIPE ignored in vorn but not in its
// children; interrupts that kill live children and end vorn by the same
// signal, also while another thread is starting children.
#include "platform/startup.h"

#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/thread_pool.h"
#include "runner/worker_threads.h"
#include "support/test_support.h"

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

int overflow_on_run_worker(int, char**) {
    (void)run_worker_threads(2, [](std::size_t index) {
        if (index == 1) recurse(0);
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
    EXPECT_EXIT(run_with_startup(0, nullptr, overflow_on_run_worker), testing::KilledBySignal(SIGSEGV),
                "^vorn: fatal error: thread 'vorn-run-1' has overflowed its stack\n$");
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

// The death-test child re-runs the test body up to its statement, so the
// interrupt tests below hold one statement each, with the parent's checks
// after it, and repeat by parameter instead of by loop.

// The statement itself runs with the interrupts at their defaults, as a
// terminal's foreground job has them: a background job inherits SIGINT
// ignored, which vorn keeps, and the raise would then end nothing.
int with_default_interrupts(int (*entry)(int, char**)) {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int sig : {SIGINT, SIGTERM}) {
        ::signal(sig, SIG_DFL);
        sigaddset(&interrupts, sig);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
    return run_with_startup(0, nullptr, entry);
}

// Whether `pid` is a live process running `sleep {seconds}`. A killed child
// whose parent has died is reparented, and whether anyone reaps it depends on
// the machine, so a zombie counts as ended; so does a process that has gone
// between the listing and the reads, or whose ID now names another program.
bool live_sleeper(pid_t pid, const std::string& seconds) {
    const std::string dir = "/proc/" + std::to_string(pid);
    if (test::read_proc_file(dir + "/cmdline") != std::string("sleep") + '\0' + seconds + '\0') return false;
    std::optional<std::string> stat = test::read_proc_file(dir + "/stat");
    return stat && stat->find(") Z ") == std::string::npos;
}

int g_signal = 0;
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
    ::raise(g_signal);
    return 2;  // not reached: the signal ends the process
}

// What `live()` still finds once it finds nothing, or after a grace period.
template <typename Live>
std::vector<pid_t> still_there_after_grace(Live live) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> left = live();
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = live();
    }
    return left;
}

class StartupInterrupt : public testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(StartupInterrupt, KillsLiveChildrenThenEndsByTheSignal) {
    g_signal = GetParam();
    // The child must pick the parent's file, which it finds in the inherited environment.
    ::setenv("VORN_TEST_PID_FILE", ("/tmp/vorn-startup-test-" + std::to_string(::getpid())).c_str(), 0);
    g_pid_file = std::getenv("VORN_TEST_PID_FILE");
    EXPECT_EXIT(with_default_interrupts(interrupted_with_children), testing::KilledBySignal(g_signal), "");

    std::ifstream file(g_pid_file);
    std::vector<pid_t> pids;
    for (pid_t pid; file >> pid;) pids.push_back(pid);
    ::unlink(g_pid_file.c_str());
    EXPECT_EQ(pids.size(), 3u);
    std::vector<pid_t> left = still_there_after_grace([&] {
        std::vector<pid_t> live;
        for (pid_t pid : pids) {
            if (live_sleeper(pid, "100")) live.push_back(pid);
        }
        return live;
    });
    EXPECT_EQ(left, std::vector<pid_t>{}) << "children survived";
    for (pid_t pid : left) ::kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, StartupInterrupt, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == SIGTERM ? "sigterm" : "sigint");
                         });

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

std::vector<pid_t> live_sleepers(const std::string& mark) {
    std::vector<pid_t> found;
    for (pid_t pid : test::listed_processes()) {
        if (live_sleeper(pid, mark)) found.push_back(pid);
    }
    return found;
}

class StartupInterruptRound : public testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The race is narrow; several rounds make it near certain to show if it is there.
TEST_P(StartupInterruptRound, AnInterruptWhileAnotherThreadStartsChildrenLeavesNoneBehind) {
    ::setenv("VORN_TEST_SLEEP_MARK", ("7777." + std::to_string(::getpid())).c_str(), 0);
    const std::string mark = std::getenv("VORN_TEST_SLEEP_MARK");
    EXPECT_EXIT(with_default_interrupts(interrupted_while_spawning), testing::KilledBySignal(SIGINT), "");

    std::vector<pid_t> left = still_there_after_grace([&] { return live_sleepers(mark); });
    EXPECT_EQ(left, std::vector<pid_t>{});
    for (pid_t pid : left) ::kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Rounds, StartupInterruptRound, testing::Range(0, 8),
                         [](const testing::TestParamInfo<int>& param_info) { return "round" + std::to_string(param_info.param); });

}  // namespace
}  // namespace vorn::platform
