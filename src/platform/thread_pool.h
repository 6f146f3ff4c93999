// The process-wide data-parallel pool. Sized by the CPUs this process may run
// on (sched_getaffinity), unless VORN_NUM_THREADS holds a positive count. Its
// threads have stacks large enough for the Python parser. parallel_map keeps
// the input order in its results.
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
    // and the caller's; returns when all calls have returned.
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

    struct Impl;

private:
    explicit ThreadPool(std::size_t threads);
    Impl* m_impl;
};

}  // namespace vorn::platform
