// Warm workers: persistent interpreters running the worker script, one per
// slot of a WarmPool, each taking chunk after chunk over its pipes. A slot's
// worker starts when its thread first gets a chunk and then stays for later
// chunks and later runs, until it is found dead (killed, its slot emptied) or
// the pool is destroyed (every worker asked to end, and reaped).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/collected_file.h"
#include "platform/process.h"
#include "runner/chunks.h"
#include "runner/locked.h"
#include "runner/run_types.h"
#include "runner/worker_pool.h"

namespace vorn {

struct WarmWorker {
    // Standard input and output piped (the output read through the process
    // layer's 8,192-byte line buffer, kept across chunks); standard error inherited.
    platform::Child child;
};

using WarmSlot = Locked<std::optional<WarmWorker>>;

class WarmPool : public WorkerPool {
public:
    // max(workers, 1) empty slots. A slot is made when a run first uses it,
    // and a run uses no more slots than it has chunks, so a huge worker count
    // costs nothing.
    WarmPool(std::string python, std::uint64_t workers);
    // Ends every worker with end_workers. Only after every run has ended.
    ~WarmPool() override;
    WarmPool(WarmPool&&) noexcept = default;
    WarmPool& operator=(WarmPool&&) = delete;

    const std::string& python() const { return m_python; }
    std::size_t size() const { return m_size; }
    // Safe to call from several worker threads at once; index < size().
    WarmSlot& slot(std::size_t index);
    // The process id of a slot's worker, if it has one (no run may be going on).
    std::optional<pid_t> worker_pid(std::size_t index);

    // run_chunks_warm on this pool.
    RunOutcome run_chunks(std::vector<CollectedFile> files, const std::vector<std::string>& pytest_args,
                          std::optional<std::string_view> coverage_prefix, std::uint64_t chunk_max,
                          std::uint64_t maxfail, const std::vector<std::string>& purge, FileArgs args) override;

private:
    std::string m_python;
    std::size_t m_size;
    // The slots made so far, in slot order; a slot never moves once made.
    std::vector<std::unique_ptr<WarmSlot>> m_slots;
    std::unique_ptr<std::mutex> m_making = std::make_unique<std::mutex>();
};

// Starts the interpreter with "-c" and the worker script.
Expected<WarmWorker> start_worker(const std::string& python);

// Kills the worker's process with SIGKILL and reaps it.
void kill_worker(WarmWorker worker);

// How long ending workers waits for them to end by themselves.
inline constexpr std::chrono::milliseconds kWorkerExitGrace{10'000};

// Ends workers the way their interpreter ends well: their input closed, the
// worker script's loop ends and the interpreter runs its exit handlers (atexit,
// coverage's data file). A worker that has not ended `grace` after that is
// killed. Every input is closed before the first wait and all waits share one
// deadline, so ending many workers takes no longer than ending the slowest.
void end_workers(std::vector<WarmWorker> workers, std::chrono::milliseconds grace = kWorkerExitGrace);

// Destroys the pool, when there is one, ending every worker.
void drop_warm_pool(std::optional<WarmPool> pool);

// The warm test phase: one worker thread per slot. Frees the files.
RunOutcome run_chunks_warm(std::vector<CollectedFile> files, WarmPool& pool,
                           const std::vector<std::string>& pytest_args,
                           std::optional<std::string_view> coverage_prefix, std::uint64_t chunk_max,
                           std::uint64_t maxfail, const std::vector<std::string>& purge,
                           FileArgs args = FileArgs::NodeIds);

// One slot's thread: holds the slot for the whole loop and runs chunks until
// the queue is empty.
void warm_worker_loop(WarmSlot& slot, RunShared& shared, const std::string& python,
                      const std::vector<std::string>& pytest_args, std::optional<std::string_view> coverage_prefix,
                      const std::vector<std::string>& purge, std::uint64_t maxfail);

// The kept output of a chunk whose worker died.
inline constexpr std::string_view kWorkerDiedText = "vorn: pytest worker died; its chunk is marked failed\n";

}  // namespace vorn
