// Running chunks in warm workers. A worker is "dead" as soon as anything about
// it cannot be trusted: a failed write, the end of its output, a reply that is
// not valid UTF-8 or not a valid reply. It is then killed and reaped at once
// and its slot emptied, so the slot's next chunk starts a fresh interpreter.
#include "warm/warm_pool.h"

#include <algorithm>

#include "platform/check.h"
#include "platform/files.h"
#include "platform/output.h"
#include "runner/not_found.h"
#include "runner/subprocess_worker.h"
#include "warm/protocol.h"
#include "warm/worker_script.h"

namespace vorn {

WarmPool::WarmPool(std::string python, std::uint64_t workers)
    : m_python(std::move(python)),
      m_size(static_cast<std::size_t>(std::clamp<std::uint64_t>(workers, 1, SIZE_MAX))) {}

WarmSlot& WarmPool::slot(std::size_t index) {
    VORN_CHECK(index < m_size, "warm slot index in range");
    std::lock_guard<std::mutex> making(*m_making);
    while (m_slots.size() <= index) m_slots.push_back(std::make_unique<WarmSlot>("worker slot"));
    return *m_slots[index];
}

WarmPool::~WarmPool() {
    // No run is going on any more, so the slots are not locked.
    std::vector<WarmWorker> workers;
    for (auto& slot : m_slots) {
        if (auto& worker = slot->unguarded()) {
            workers.push_back(std::move(*worker));
            worker.reset();
        }
    }
    end_workers(std::move(workers));
}

std::optional<pid_t> WarmPool::worker_pid(std::size_t index) {
    if (index >= m_slots.size()) return std::nullopt;
    auto worker = m_slots[index]->lock();
    if (!*worker) return std::nullopt;
    return (*worker)->child.pid();
}

Expected<WarmWorker> start_worker(const std::string& python) {
    platform::SpawnOptions options;
    options.program = python;
    options.args = {"-c", std::string(warm_worker_script)};
    options.stdin_mode = platform::Stdio::Pipe;
    options.stdout_mode = platform::Stdio::Pipe;
    options.stderr_mode = platform::Stdio::Inherit;
    auto child = platform::Child::spawn(options);
    if (!child) return unexpected(std::move(child).error());
    return WarmWorker{std::move(*child)};
}

RunOutcome WarmPool::run_chunks(std::vector<CollectedFile> files, const std::vector<std::string>& pytest_args,
                                std::optional<std::string_view> coverage_prefix, std::uint64_t chunk_max,
                                std::uint64_t maxfail, const std::vector<std::string>& purge, FileArgs args) {
    return run_chunks_warm(std::move(files), *this, pytest_args, coverage_prefix, chunk_max, maxfail, purge, args);
}

void kill_worker(WarmWorker worker) {
    worker.child.kill();
    worker.child.wait();
}

void end_workers(std::vector<WarmWorker> workers, std::chrono::milliseconds grace) {
    for (WarmWorker& worker : workers) worker.child.close_stdin();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (WarmWorker& worker : workers) {
        if (!worker.child.wait_until(deadline)) kill_worker(std::move(worker));
    }
}

void drop_warm_pool(std::optional<WarmPool> pool) { pool.reset(); }

namespace {

// Sends one request and reads its reply; nothing when the worker is dead.
std::optional<Reply> ask_worker(WarmWorker& worker, const std::string& line) {
    if (!worker.child.write_stdin(line)) return std::nullopt;
    auto reply_line = worker.child.read_stdout_line();
    if (!reply_line || reply_line->empty() || !platform::is_valid_utf8(*reply_line)) return std::nullopt;
    auto reply = parse_reply(*reply_line);
    if (!reply) {
        platform::write_stderr("vorn: bad worker reply: " + reply.error() + "\n");
        return std::nullopt;
    }
    return std::move(*reply);
}

ChunkOutcome outcome_of(Reply reply, const Chunk& chunk) {
    ChunkOutcome outcome;
    // A usage error comes after the count line, in the same stream.
    const std::string_view report =
        reply.code == kPytestUsageError ? before_usage_errors(reply.output) : std::string_view(reply.output);
    read_chunk_report(outcome, chunk, reply.code, report);
    if (reply.code == kPytestUsageError) outcome.not_found = parse_not_found(reply.output);
    if (outcome.failed) outcome.kept_output = std::move(reply.output);
    return outcome;
}

}  // namespace

void warm_worker_loop(WarmSlot& slot, RunShared& shared, const std::string& python,
                      const std::vector<std::string>& pytest_args, std::optional<std::string_view> coverage_prefix,
                      const std::vector<std::string>& purge, std::uint64_t maxfail) {
    auto worker = slot.lock();
    while (auto chunk = shared.pop_chunk()) {
        if (!*worker) {
            auto started = start_worker(python);
            if (!started) {
                // Not run, so nothing to account but the failure itself.
                platform::write_stderr(spawn_failure_text(python, started.error()));
                ++*shared.failed_chunks.lock();
                auto unreported = shared.unreported.lock();
                unreported->insert(unreported->end(), chunk->begin(), chunk->end());
                continue;
            }
            worker->emplace(std::move(*started));
        }

        ChunkOutcome outcome = run_chunk_finding_tests(shared, std::move(*chunk), [&](const Chunk& args) {
            ChunkOutcome attempt;
            WorkerRequest request;
            request.args = pytest_chunk_args(pytest_args, args);
            if (coverage_prefix) request.coverage_file = shared.next_coverage_file(*coverage_prefix);
            request.purge = purge;
            // Only a reply naming missing tests brings a rerun, so the worker is alive for it.
            if (*worker) {
                if (auto reply = ask_worker(**worker, request_line(request))) return outcome_of(std::move(*reply), args);
                kill_worker(std::move(**worker));
                worker->reset();
            }
            attempt.failed = true;
            attempt.kept_output = std::string(kWorkerDiedText);
            attempt.unreported = args;
            // A worker that died with the chunk may have died of any of its
            // tests (os._exit, a crash), and one killed from outside just
            // before it cannot be told apart: a dying worker may still take
            // the request.
            attempt.unnamed = args;
            return attempt;
        });
        account_chunk(shared, maxfail, std::move(outcome));
    }
}

RunOutcome run_chunks_warm(std::vector<CollectedFile> files, WarmPool& pool,
                           const std::vector<std::string>& pytest_args,
                           std::optional<std::string_view> coverage_prefix, std::uint64_t chunk_max,
                           std::uint64_t maxfail, const std::vector<std::string>& purge, FileArgs args) {
    return run_phase(
        files, chunk_max, pool.size(), WorkerMode::Warm,
        [&](RunShared& shared, std::size_t index) {
            warm_worker_loop(pool.slot(index), shared, pool.python(), pytest_args, coverage_prefix, purge, maxfail);
        },
        args);
}

}  // namespace vorn
