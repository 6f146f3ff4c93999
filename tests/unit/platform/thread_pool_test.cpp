// The data-parallel pool: results in input order under real parallelism,
// nesting without deadlock, large stacks on pool threads, sizing by the
// affinity mask and VORN_NUM_THREADS, and a throwing task ending the process.
// Suites ending in "Threads" also run under ThreadSanitizer.
#include "platform/thread_pool.h"

#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vorn::platform {
namespace {

// Four pool threads map 2000 items, and the first eight sleep 20 ms each, so later items finish
// first; every result must still sit at its input's index, for example results[7] == "21".
TEST(ThreadPoolThreads, MapKeepsInputOrderUnderParallelism) {
    ThreadPool pool(4);
    EXPECT_EQ(pool.size(), 4u);
    std::vector<int> items(2000);
    for (int i = 0; i < 2000; ++i) items[size_t(i)] = i;
    std::mutex mutex;
    std::set<std::thread::id> seen;
    // The function runs on several threads at once, so the set of thread IDs is only touched under
    // the mutex.
    auto results = pool.parallel_map(items, [&](const int& v) {
        {
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        }
        // Early items are slow, so later ones finish first on other threads.
        if (v < 8) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::to_string(v * 3);
    });
    ASSERT_EQ(results.size(), items.size());
    // ASSERT stops at the first item out of place rather than printing up to 2000 failures.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(results[size_t(i)], std::to_string(i * 3));
    EXPECT_GT(seen.size(), 1u) << "the work must really be shared";

    // An empty input must give an empty result.
    EXPECT_TRUE(pool.parallel_map(std::vector<int>{}, [](const int& v) { return v; }).empty());
    // Results need not be default-constructible or copyable.
    auto owned = pool.parallel_map(std::vector<int>{1, 2, 3}, [](const int& v) { return std::make_unique<int>(v); });
    // The results here are unique_ptr, which can only be moved, so parallel_map must build its
    // output without copies.
    EXPECT_EQ(*owned[2], 3);
}

// Each of 20 outer tasks starts 20 middle tasks, and each of those starts 5 inner ones, all on the
// same three-thread pool; the test ends only if these nested calls finish.
TEST(ThreadPoolThreads, NestedCallsFromEveryThreadFinish) {
    ThreadPool pool(3);
    std::atomic<long> sum{0};
    pool.parallel_for(20, [&](std::size_t i) {
        pool.parallel_for(20, [&](std::size_t j) {
            // i*100 + j*5 + k takes each value from 0 to 1999 exactly once (j*5 + k covers 0..99),
            // so the expected sum is 1999*2000/2 = 1999000.
            pool.parallel_for(5, [&](std::size_t k) { sum += static_cast<long>(i * 100 + j * 5 + k); });
        });
    });
    long expected = 0;
    for (long i = 0; i < 20; ++i)
        for (long j = 0; j < 20; ++j)
            for (long k = 0; k < 5; ++k) expected += i * 100 + j * 5 + k;
    EXPECT_EQ(sum.load(), expected);
}

TEST(ThreadPoolThreads, SeveralCallersShareOnePool) {
    ThreadPool pool(4);
    std::vector<std::thread> callers;
    // Each caller writes only its own slot, and the joins order those writes before the checks.
    std::vector<long> totals(4);
    for (size_t c = 0; c < totals.size(); ++c) {
        callers.emplace_back([&, c] {
            std::vector<long> items(500, static_cast<long>(c + 1));
            // Caller c doubles 500 copies of c+1, so totals[c] == 1000*(c+1), for example 3000 for
            // c == 2.
            for (long v : pool.parallel_map(items, [](const long& x) { return x * 2; })) totals[c] += v;
        });
    }
    for (auto& t : callers) t.join();
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(totals[c], 1000 * static_cast<long>(c + 1));
}

// Fills `bytes` of stack in 64 KiB frames.
size_t use_stack(size_t bytes) {
    // volatile keeps the 64 KiB frame and its writes from being optimized away; touching the first
    // and the last byte makes the frame really occupy the stack.
    volatile char frame[64 * 1024];
    frame[0] = 1;
    frame[sizeof frame - 1] = 1;
    // 12 MiB takes 12*1024*1024 / 65536 = 192 nested frames.
    if (bytes <= sizeof frame) return frame[0];
    return use_stack(bytes - sizeof frame) + frame[sizeof frame - 1];
}

TEST(ThreadPoolThreads, PoolThreadsHaveLargeStacks) {
    ThreadPool pool(3);
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> deep{0};
    pool.parallel_for(64, [&](std::size_t) {
        // The calling thread also runs iterations, on its own ordinary stack, so it skips the deep
        // recursion and only sleeps, which leaves more iterations to the pool threads.
        if (std::this_thread::get_id() == caller) {  // the caller's stack is its own
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        use_stack(12 * 1024 * 1024);
        ++deep;
    });
    // At least one pool thread must have held 12 MiB of frames.
    EXPECT_GT(deep.load(), 0);
}

TEST(ThreadPool, SizeFromTheEnvironmentValue) {
    struct Case {
        const char* value;
        std::size_t size;
    } cases[] = {{nullptr, 6}, {"3", 3}, {"+4", 4}, {"1", 1}, {"010", 10}, {"0", 6}, {"", 6}, {"-2", 6},
                 {"two", 6}, {" 3", 6}, {"3 ", 6}, {"0x10", 6}, {"99999999999999999999999", 6}};
    // A null value is printed as "(unset)", because streaming a null char pointer is undefined.
    for (const auto& c : cases) EXPECT_EQ(pool_size_for(c.value, 6), c.size) << (c.value ? c.value : "(unset)");
}

TEST(ThreadPool, GlobalPoolFollowsTheEnvironmentAndTheAffinityMask) {
    // The threadsafe style re-executes the test program, so each EXPECT_EXIT child starts with no
    // global pool.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check runs in a fresh process, where the global pool is still unmade.
    EXPECT_EXIT(
        {
            ::setenv("VORN_NUM_THREADS", "3", 1);
            std::_Exit(ThreadPool::global().size() == 3 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The child is pinned to the CPU it runs on, so available_cpus(), which follows the affinity
    // mask, must report 1; exit code 2 means the pinning failed.
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(2);
            ::setenv("VORN_NUM_THREADS", "0", 1);  // not positive: ignored
            std::_Exit(available_cpus() == 1 && ThreadPool::global().size() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // In this process the global pool must follow the same sizing rule, using whatever the
    // environment and the CPU count are here.
    EXPECT_EQ(ThreadPool::global().size(), pool_size_for(std::getenv("VORN_NUM_THREADS"), available_cpus()));
}

TEST(ThreadPool, ThrowingTaskEndsThroughTheInvariantCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exception is not passed back to the caller: the process must exit with code 101 and
    // print the message, which includes the exception's text.
    EXPECT_EXIT(
        {
            ThreadPool pool(2);
            pool.parallel_for(8, [](std::size_t i) {
                if (i == 5) throw std::runtime_error("boom");
            });
        },
        testing::ExitedWithCode(101), "vorn: internal error: a parallel task threw an exception: boom");
}

}  // namespace
}  // namespace vorn::platform
