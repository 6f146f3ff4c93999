// Chunk planning, popping and accounting. Everything here is called from the
// worker threads except plan_chunks; the lock order is the one in chunks.h.
#include "runner/chunks.h"

#include "platform/files.h"
#include "runner/cache_files.h"
#include "runner/worker_threads.h"

namespace vorn {

std::string pytest_node_id(std::string_view abs_path_text, std::string_view test) {
    std::string id;
    id.reserve(abs_path_text.size() + 2 + test.size());
    id.append(abs_path_text).append("::").append(test);
    return id;
}

std::vector<Chunk> plan_chunks(std::span<const CollectedFile> files, std::uint64_t chunk_max) {
    std::vector<Chunk> chunks;
    Chunk current;
    for (const CollectedFile& file : files) {
        if (file.tests.empty()) continue;
        if (!current.empty() && current.size() + file.tests.size() > chunk_max) {
            chunks.push_back(std::move(current));
            current = Chunk();
        }
        std::string path = platform::to_utf8_lossy(file.abs_path);
        for (const std::string& test : file.tests) current.push_back(pytest_node_id(path, test));
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    return chunks;
}

RunShared::RunShared(std::vector<Chunk> chunks)
    : queue("queue lock", std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end())),
      failed_chunks("failed lock", 0u),
      skipped_chunks("skipped lock", 0u),
      totals("totals lock"),
      failures("failures lock"),
      outputs("outputs lock"),
      unreported("unreported lock"),
      passed_ids("passed lock"),
      unfailed_ids("unfailed lock") {}

void classify_passes(ChunkOutcome& outcome, const Chunk& chunk, std::optional<int> code) {
    if (code == 0) {
        outcome.passed_ids = chunk;
        return;
    }
    if (code != 1) return;
    std::vector<bool> failed(chunk.size(), false);
    for (const std::string& failure : outcome.failed_ids) {
        bool named = false;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (node_id_matches(chunk[i], failure)) failed[i] = named = true;
        }
        // A failure that names none of them (a collection error, a path
        // pytest wrote another way) may be any of them.
        if (!named) return;
    }
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (!failed[i]) outcome.unfailed_ids.push_back(chunk[i]);
    }
}

bool pytest_reported(int code) { return code == 0 || code == 1 || code == 5; }

std::optional<Chunk> RunShared::pop_chunk() {
    auto q = queue.lock();
    if (q->empty()) return std::nullopt;
    Chunk chunk = std::move(q->front());
    q->pop_front();
    return chunk;
}

std::string RunShared::next_coverage_file(std::string_view prefix) {
    std::uint64_t n = coverage_fragments.fetch_add(1);
    std::string path(prefix);
    path.push_back('.');
    path.append(std::to_string(n));
    return path;
}

void account_chunk(RunShared& shared, std::uint64_t maxfail, ChunkOutcome outcome) {
    {
        auto totals = shared.totals.lock();
        totals->add(outcome.counts);
        if (outcome.failed) {
            auto failed = shared.failed_chunks.lock();
            ++*failed;
        }
        // Compared with failed tests, not failed chunks: a chunk that failed
        // without a count line (a crash, a failed start) never stops the run.
        if (maxfail != 0 && totals->failed >= maxfail) {
            auto q = shared.queue.lock();
            {
                auto skipped = shared.skipped_chunks.lock();
                *skipped += q->size();
            }
            q->clear();
        }
    }
    {
        auto failures = shared.failures.lock();
        for (auto& id : outcome.failed_ids) failures->push_back(std::move(id));
    }
    if (outcome.kept_output) {
        auto outputs = shared.outputs.lock();
        outputs->push_back(std::move(*outcome.kept_output));
    }
    if (!outcome.unreported.empty()) {
        auto unreported = shared.unreported.lock();
        for (auto& id : outcome.unreported) unreported->push_back(std::move(id));
    }
    if (!outcome.passed_ids.empty()) {
        auto passed = shared.passed_ids.lock();
        for (auto& id : outcome.passed_ids) passed->push_back(std::move(id));
    }
    if (!outcome.unfailed_ids.empty()) {
        auto unfailed = shared.unfailed_ids.lock();
        for (auto& id : outcome.unfailed_ids) unfailed->push_back(std::move(id));
    }
}

RunOutcome run_phase(std::span<const CollectedFile> files, std::uint64_t chunk_max, std::size_t threads,
                     WorkerMode mode, const std::function<void(RunShared&, std::size_t)>& worker) {
    RunOutcome outcome;
    std::vector<Chunk> chunks = plan_chunks(files, chunk_max);
    outcome.chunks = chunks.size();
    RunShared shared(std::move(chunks));
    auto start = std::chrono::steady_clock::now();
    bool threads_ok = run_worker_threads(threads, [&](std::size_t index) { worker(shared, index); });

    RunTotals totals;
    // The two modes read in different orders, which decides the lock named
    // when several are poisoned.
    if (mode == WorkerMode::Warm) {
        std::uint64_t still_queued = shared.queue.take().size();
        outcome.failed_chunks = shared.failed_chunks.take() + still_queued;
        outcome.skipped_chunks = shared.skipped_chunks.take();
        totals = shared.totals.take();
        outcome.failures = shared.failures.take();
    } else {
        outcome.failed_chunks = shared.failed_chunks.take();
        totals = shared.totals.take();
        outcome.failures = shared.failures.take();
        outcome.skipped_chunks = shared.skipped_chunks.take();
    }
    outcome.outputs = shared.outputs.take();
    outcome.unreported = shared.unreported.take();
    outcome.passed_ids = shared.passed_ids.take();
    outcome.unfailed_ids = shared.unfailed_ids.take();
    check_worker_threads(threads_ok);

    auto elapsed = std::chrono::steady_clock::now() - start;
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    outcome.seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
    outcome.passed = totals.passed;
    outcome.failed = totals.failed;
    outcome.skipped = totals.skipped;
    return outcome;
}

}  // namespace vorn
