// Worker thread scope. The exit on a failed thread start is immediate: the
// threads already running may hold children, but _exit leaves those to end
// by themselves (a warm worker sees its input close, a pytest run finishes).
#include "runner/worker_threads.h"

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "platform/check.h"
#include "platform/output.h"
#include "platform/startup.h"

namespace vorn {

std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

bool run_worker_threads(std::size_t count, const std::function<void(std::size_t)>& body, ThreadStarter start) {
    std::atomic<bool> all_ok{true};
    auto guarded = [&](std::size_t index) {
        // A stack overflow on this thread is reported by name, as on every vorn thread.
        platform::ThreadSignalStack signal_stack;
        try {
            platform::set_thread_name("vorn-run-" + std::to_string(index));
            body(index);
        } catch (const std::exception& e) {
            all_ok = false;
            platform::write_stderr(std::string("vorn: internal error: worker thread failed: ") + e.what() + "\n");
        } catch (...) {
            all_ok = false;
            platform::write_stderr("vorn: internal error: worker thread failed\n");
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads.push_back(start([&guarded, i] { guarded(i); }));
        } catch (const std::exception& e) {
            invariant_failure(std::string("failed to spawn thread: ") + e.what());
        } catch (...) {
            invariant_failure("failed to spawn thread");
        }
    }
    for (auto& thread : threads) thread.join();
    return all_ok;
}

void check_worker_threads(bool all_ended_normally) {
    VORN_CHECK(all_ended_normally, "a worker thread failed");
}

}  // namespace vorn
