// The process-wide data-parallel pool. Sized by the CPUs this process may run
// on (sched_getaffinity), unless VORN_NUM_THREADS holds a positive count. Its
// threads have 16 MiB stacks, large enough for the Python parser (the caller's
// thread takes part too, with its own stack). parallel_map keeps the input
// order in its results.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace vorn::platform {

// Number of CPUs this process may run on (at least 1).
std::size_t available_cpus();

class ThreadPool {
public:
    static ThreadPool& global();

    std::size_t size() const;

    // Calls body(i) for every i in [0, count), spread over the pool's threads
    // and the caller's; returns when all calls have returned. May be called
    // from inside a body (the nested call never waits for a thread that is
    // waiting for it). A body must not throw: one that does ends the process
    // through the invariant check.
    void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body);

    template <typename T, typename F>
    auto parallel_map(const std::vector<T>& items, F&& fn)
        -> std::vector<std::invoke_result_t<F&, const T&>> {
        using R = std::invoke_result_t<F&, const T&>;
        std::vector<std::optional<R>> slots(items.size());
        parallel_for(items.size(), [&](std::size_t i) { slots[i].emplace(fn(items[i])); });
        std::vector<R> results;
        results.reserve(items.size());
        for (auto& slot : slots) results.push_back(std::move(*slot));
        return results;
    }

    // A pool of `threads` workers in all, the caller counted: threads - 1 are
    // started. The global pool is never destroyed; others (tests) join their
    // threads on destruction.
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    struct Impl;

private:
    Impl* m_impl;
};

// The pool size for a VORN_NUM_THREADS value (null when unset): the count it
// holds when that is a positive decimal number, else `cpus`.
std::size_t pool_size_for(const char* num_threads, std::size_t cpus);

}  // namespace vorn::platform
