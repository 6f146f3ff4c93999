// Chunk planning, popping and accounting. Everything here is called from the
// worker threads except plan_chunks; the lock order is the one in chunks.h.
#include "runner/chunks.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/files.h"
#include "runner/cache_files.h"
#include "runner/pytest_output.h"
#include "runner/short_summary.h"
#include "runner/worker_threads.h"

namespace vorn {

std::string pytest_node_id(std::string_view abs_path_text, std::string_view test) {
    std::string id;
    id.reserve(abs_path_text.size() + 2 + test.size());
    id.append(abs_path_text).append("::").append(test);
    return id;
}

std::optional<std::string_view> file_of_node_id(std::string_view id,
                                                const std::unordered_set<std::string_view>& files) {
    if (files.contains(id)) return id;
    for (std::size_t at = id.find("::"); at != std::string_view::npos; at = id.find("::", at + 2)) {
        if (files.contains(id.substr(0, at))) return id.substr(0, at);
    }
    return std::nullopt;
}

std::vector<Chunk> plan_chunks(std::span<const CollectedFile> files, std::uint64_t chunk_max, FileArgs args) {
    std::vector<Chunk> chunks;
    Chunk current;
    std::uint64_t weight = 0;  // the static tests of the current chunk
    auto close = [&] {
        if (!current.empty()) chunks.push_back(std::move(current));
        current = Chunk();
        weight = 0;
    };
    auto add = [&](const CollectedFile& file, bool as_path) {
        const std::uint64_t tests = as_path ? std::max<std::uint64_t>(file.tests.size(), 1) : file.tests.size();
        if (!current.empty() && weight + tests > chunk_max && !file.joins_previous) close();
        weight += tests;
        std::string path = platform::to_utf8_lossy(file.abs_path);
        if (as_path) {
            current.push_back(std::move(path));
        } else {
            for (const std::string& test : file.tests) current.push_back(pytest_node_id(path, test));
        }
    };
    // A collection error stops pytest before it runs any test of its
    // session, so files that failed to parse run first, in chunks of their
    // own: their errors show, and no other test is lost to them. One that a
    // conftest's hook decides on goes with its directory, where the hook may
    // leave it out.
    for (const CollectedFile& file : files) {
        if (file.parse_failed && file.pytest_decides.empty()) add(file, true);
    }
    close();
    // A directory handed in place of its files weighs as many tests as they have.
    std::unordered_map<std::string_view, std::uint64_t> directory_weight;
    for (const CollectedFile& file : files) {
        if (std::optional<std::string_view> dir = handed_directory(file, args)) {
            directory_weight[*dir] += std::max<std::uint64_t>(file.tests.size(), 1);
        }
    }
    for (const CollectedFile& file : files) {
        if (std::optional<std::string_view> dir = handed_directory(file, args)) {
            const auto weight_of = directory_weight.find(*dir);
            if (weight_of->second == 0) continue;  // handed already
            if (!current.empty() && weight + weight_of->second > chunk_max) close();
            weight += weight_of->second;
            weight_of->second = 0;
            current.push_back(platform::to_utf8_lossy(*dir));
            continue;
        }
        if (file.ignored || file.parse_failed) continue;
        const bool as_path = args == FileArgs::WholeFiles;
        if (!as_path && file.tests.empty()) continue;
        add(file, as_path);
    }
    close();
    return chunks;
}

std::optional<std::string_view> handed_directory(const CollectedFile& file, FileArgs args) {
    if (file.pytest_decides.empty()) return std::nullopt;
    // Node IDs that --lf kept run as they are.
    if (args == FileArgs::NodeIds && !file.tests.empty()) return std::nullopt;
    return file.pytest_decides;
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
      unfailed_ids("unfailed lock"),
      unnamed("unnamed lock") {}

namespace {

// Whether a failure pytest reported (named from rootdir) belongs to one
// argument of the chunk: a node ID, or a file handed whole, whose tests'
// failures name the file itself or one of its tests.
bool names_argument(std::string_view argument, std::string_view failure) {
    if (argument.find("::") != std::string_view::npos) return node_id_matches(argument, failure);
    const std::string_view file = failure.substr(0, failure.find("::"));
    if (file.empty() || !argument.ends_with(file)) return false;
    return argument.size() == file.size() || argument[argument.size() - file.size() - 1] == '/';
}

}  // namespace

void classify_passes(ChunkOutcome& outcome, const Chunk& chunk, std::optional<int> code) {
    if (code == 0) {
        outcome.passed_ids = chunk;
        return;
    }
    if (code != 1 || !outcome.unnamed.empty()) return;
    std::vector<bool> failed(chunk.size(), false);
    for (const std::string& failure : outcome.failed_ids) {
        bool named = false;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (names_argument(chunk[i], failure)) failed[i] = named = true;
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

void read_chunk_report(ChunkOutcome& outcome, const Chunk& chunk, std::optional<int> code, std::string_view report) {
    const std::optional<RunTotals> counts = read_count_line(report);
    outcome.counts = counts.value_or(RunTotals{});
    outcome.failed_ids = parse_failed_ids(report, chunk);
    // 0: all passed; 5: nothing collected. Anything else, a signal included, failed.
    outcome.failed = !(code && (*code == 0 || *code == 5));
    outcome.ran_tests = code && (*code == 0 || *code == 1);
    if (!code || !pytest_reported(*code) || !counts) outcome.unreported = chunk;
    // Where pytest's report cannot tell which tests failed, any of the
    // chunk's files may hold the failure.
    if (outcome.failed &&
        (!counts || outcome.failed_ids.empty() || outcome.failed_ids.size() < outcome.counts.failed)) {
        outcome.unnamed = chunk;
    }
    if (outcome.unreported.empty()) classify_passes(outcome, chunk, code);
}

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
    if (outcome.ran_tests) shared.ran_tests = true;
    // The chunks that a --maxfail stop keeps from running: their tests give no
    // results, so their files keep the failures recorded for them.
    ChunkQueue stopped;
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
            stopped.swap(*q);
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
    if (!outcome.unreported.empty() || !stopped.empty()) {
        auto unreported = shared.unreported.lock();
        for (auto& id : outcome.unreported) unreported->push_back(std::move(id));
        for (Chunk& chunk : stopped) {
            for (auto& id : chunk) unreported->push_back(std::move(id));
        }
    }
    if (!outcome.passed_ids.empty()) {
        auto passed = shared.passed_ids.lock();
        for (auto& id : outcome.passed_ids) passed->push_back(std::move(id));
    }
    if (!outcome.unfailed_ids.empty()) {
        auto unfailed = shared.unfailed_ids.lock();
        for (auto& id : outcome.unfailed_ids) unfailed->push_back(std::move(id));
    }
    if (!outcome.unnamed.empty()) {
        auto unnamed = shared.unnamed.lock();
        for (auto& id : outcome.unnamed) unnamed->push_back(std::move(id));
    }
}

namespace {

// The collected tests that a dropped argument stood for: one for a node ID,
// the file's static tests for a path.
std::uint64_t collected_tests_of(std::span<const CollectedFile> files, std::string_view arg) {
    if (arg.find("::") != std::string_view::npos) return 1;
    for (const CollectedFile& file : files) {
        if (platform::to_utf8_lossy(file.abs_path) == arg) return file.tests.size();
    }
    return 0;
}

// The file of a node ID pytest did not find, when that file goes to pytest
// whole instead; none for a path or for any other file.
const CollectedFile* whole_file_fallback(std::span<const CollectedFile> files, std::string_view arg) {
    if (arg.find("::") == std::string_view::npos) return nullptr;
    const std::string_view path = argument_file(arg);
    for (const CollectedFile& file : files) {
        if (file.whole_when_missing && platform::to_utf8_lossy(file.abs_path) == path) return &file;
    }
    return nullptr;
}

// Adds one attempt's counts, failed IDs and kept output to another's.
void absorb(ChunkOutcome& into, ChunkOutcome& from) {
    into.counts.add(from.counts);
    for (auto& id : from.failed_ids) into.failed_ids.push_back(std::move(id));
    for (auto& id : from.unnamed) into.unnamed.push_back(std::move(id));
    if (from.kept_output) {
        if (!into.kept_output) into.kept_output.emplace();
        into.kept_output->append(*from.kept_output);
    }
}

}  // namespace

std::optional<std::string> plain_test_id(std::string_view arg) {
    const std::size_t names = arg.find("::");
    if (names == std::string_view::npos) return std::nullopt;
    const std::size_t bracket = arg.find('[', names);
    if (bracket == std::string_view::npos) return std::nullopt;
    return std::string(arg.substr(0, bracket));
}

ChunkOutcome run_chunk_finding_tests(RunShared& shared, Chunk chunk,
                                     const std::function<ChunkOutcome(const Chunk&)>& attempt) {
    ChunkOutcome carried;
    ChunkOutcome outcome;
    // The plain IDs handed in place of parametrised ones pytest did not
    // find, each with the number of collected tests it stands for.
    std::unordered_map<std::string, std::uint64_t> plain_for;
    // The files handed whole in place of recorded failures pytest did not find.
    std::unordered_set<std::string> fell_back;
    for (;;) {
        outcome = attempt(chunk);
        if (outcome.not_found.empty()) break;
        Chunk rest;
        const std::vector<std::string> dropped = split_not_found(chunk, outcome.not_found, rest);
        if (dropped.empty()) break;
        std::uint64_t missing = 0;
        for (const std::string& arg : dropped) {
            const auto stood = plain_for.find(arg);
            if (stood == plain_for.end()) {
                // pytest makes the cases of a parametrisation that static
                // collection could not see under other IDs: handed the plain
                // name, it runs the ones it really makes. Unless pytest found
                // other cases of it, which the plain name would run twice.
                const std::string plain = plain_test_id(arg).value_or(std::string());
                const bool others_found = std::any_of(rest.begin(), rest.end(), [&](const std::string& kept) {
                    return kept.size() > plain.size() && kept.starts_with(plain) && kept[plain.size()] == '[';
                });
                if (!plain.empty() && !others_found) {
                    auto [entry, added] = plain_for.try_emplace(plain, 0);
                    ++entry->second;
                    if (added) rest.push_back(plain);
                    continue;
                }
            }
            // A recorded failure --lf hands that pytest no longer finds
            // (renamed since) falls back to its whole file.
            if (const CollectedFile* file = whole_file_fallback(shared.files, arg)) {
                std::string path = platform::to_utf8_lossy(file->abs_path);
                std::erase_if(rest, [&](const std::string& kept) {
                    return kept.find("::") != std::string::npos && argument_file(kept) == path;
                });
                if (fell_back.insert(path).second) rest.push_back(std::move(path));
                continue;
            }
            missing += stood != plain_for.end() ? stood->second : collected_tests_of(shared.files, arg);
        }
        shared.not_found += missing;
        // pytest ran nothing, but it may have reported collection errors on the way.
        if (outcome.counts != RunTotals{} || !outcome.failed_ids.empty()) {
            carried.failed = true;
            absorb(carried, outcome);
        }
        outcome = ChunkOutcome();
        if (rest.empty()) break;
        chunk = std::move(rest);
    }
    if (!carried.failed) return outcome;
    absorb(carried, outcome);
    carried.unreported = std::move(outcome.unreported);
    carried.ran_tests = outcome.ran_tests;
    return carried;
}

RunOutcome run_phase(std::span<const CollectedFile> files, std::uint64_t chunk_max, std::size_t threads,
                     WorkerMode mode, const std::function<void(RunShared&, std::size_t)>& worker, FileArgs args) {
    RunOutcome outcome;
    std::vector<Chunk> chunks = plan_chunks(files, chunk_max, args);
    outcome.chunks = chunks.size();
    // A thread without a chunk would only find the queue empty.
    threads = std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks.size()));
    RunShared shared(std::move(chunks));
    shared.files = files;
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
    outcome.not_found = shared.not_found;
    outcome.ran_tests = shared.ran_tests;
    outcome.passed_ids = shared.passed_ids.take();
    outcome.unfailed_ids = shared.unfailed_ids.take();
    outcome.unnamed = shared.unnamed.take();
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
