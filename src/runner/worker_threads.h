// The joining scope of a run's worker threads. A thread that fails with an
// exception (only a bug or exhausted memory can cause one: expected failures
// are values) reports it and ends; the locks it held are poisoned on the way
// out, so the others stop when they next take one. After the join, the caller
// reads its shared state out and then calls check_worker_threads(), which
// ends the process when any thread failed.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace vorn {

// Starts one thread; throws std::system_error when the system cannot.
using ThreadStarter = std::thread (*)(std::function<void()> body);

std::thread start_std_thread(std::function<void()> body);

// Runs body(0) .. body(count - 1) on `count` threads and joins them all.
// Thread i is named "vorn-run-{i}" and reports a stack overflow by that name.
// Returns false when a thread failed. A thread that cannot be started ends
// the process with the internal error "failed to spawn thread".
[[nodiscard]] bool run_worker_threads(std::size_t count, const std::function<void(std::size_t)>& body,
                                      ThreadStarter start = start_std_thread);

// Ends the process with an internal error unless every thread ended normally.
void check_worker_threads(bool all_ended_normally);

}  // namespace vorn
