// Chunks and the state that a run's worker threads share. A chunk is a list
// of node IDs for one pytest run; plan_chunks cuts the ordered files into
// chunks without ever splitting a file. RunShared holds the queue of chunks
// and the run's counters, each behind its own lock; account_chunk adds one
// chunk's outcome to them and applies the --maxfail stop. Both worker modes
// (subprocess and warm) share all of this and differ only in running a chunk.
//
// Lock order: popping takes the queue lock alone; accounting takes the totals
// lock, then within it the failed lock, then the queue lock and within that
// the skipped lock; the failures, outputs, unreported, passed and unnamed
// locks are taken afterwards, each alone. A warm worker thread holds its slot
// lock outside all of these.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "runner/locked.h"
#include "runner/not_found.h"
#include "runner/run_types.h"

namespace vorn {

using Chunk = std::vector<std::string>;
using ChunkQueue = std::deque<Chunk>;

// The node ID handed to pytest: the file's absolute path (as UTF-8, invalid
// bytes replaced), "::", the test name.
std::string pytest_node_id(std::string_view abs_path_text, std::string_view test);

// The file of `files` that a node ID as handed to pytest belongs to: the ID
// itself when it is one (a file handed whole), else its first prefix before a
// "::" that is one, since a test name may hold "::" too. None when it names
// none of them.
std::optional<std::string_view> file_of_node_id(std::string_view id,
                                                const std::unordered_set<std::string_view>& files);

// How a run hands its files to pytest.
enum class FileArgs {
    // Each test as its node ID: something narrows the run within files.
    NodeIds,
    // Each file as its path, so that pytest collects from it all it would
    // collect, tests made at import time included, also from a file without
    // static tests. Nothing else may leave out tests of a file then.
    WholeFiles,
};

// A chunk is closed before a file whose static tests would take it past
// `chunk_max` (0 gives one chunk per file); a file handed as its path counts
// as at least one test. With node IDs, files without tests are skipped. A
// file that failed to parse is always handed as its path, so that pytest
// reports why, in the first chunks, which hold only such files. A file that
// a conftest's collect_ignore names is never handed. A file that joins the
// previous one never starts a chunk of its own.
// A file that a conftest's hook decides on goes as the directory it names,
// once for all its files; in node IDs too, unless it has tests (those --lf
// kept), which go as node IDs.
std::vector<Chunk> plan_chunks(std::span<const CollectedFile> files, std::uint64_t chunk_max,
                               FileArgs args = FileArgs::NodeIds);

// The directory the file goes to pytest as, under plan_chunks' rule; none
// when it goes as itself or its node IDs.
std::optional<std::string_view> handed_directory(const CollectedFile& file, FileArgs args);

struct RunShared {
    explicit RunShared(std::vector<Chunk> chunks);

    Locked<ChunkQueue> queue;
    Locked<std::uint64_t> failed_chunks;
    Locked<std::uint64_t> skipped_chunks;
    Locked<RunTotals> totals;
    Locked<std::vector<std::string>> failures;
    Locked<std::vector<std::string>> outputs;
    Locked<std::vector<std::string>> unreported;  // node IDs of chunks that gave no test results or never ran
    Locked<std::vector<std::string>> passed_ids;  // node IDs of chunks whose pytest exited 0
    Locked<std::vector<std::string>> unfailed_ids;  // see RunOutcome
    Locked<std::vector<std::string>> unnamed;       // see RunOutcome
    // Only distinctness of the numbers matters, so no lock.
    std::atomic<std::uint64_t> coverage_fragments{0};
    // Collected tests that pytest did not find, over all chunks.
    std::atomic<std::uint64_t> not_found{0};
    // Whether some chunk's pytest collected and ran tests (ended with 0 or 1).
    std::atomic<bool> ran_tests{false};
    // The planned files, read-only during the phase: the static test count of
    // a file handed as its path, when pytest cannot find it.
    std::span<const CollectedFile> files;

    // The front chunk, or nothing when the queue is empty.
    std::optional<Chunk> pop_chunk();
    // "{prefix}.{n}" with the next fragment number n (the first is 0).
    std::string next_coverage_file(std::string_view prefix);
};

struct ChunkOutcome {
    RunTotals counts;
    std::vector<std::string> failed_ids;
    std::optional<std::string> kept_output;  // present only for a failed chunk
    bool failed = false;
    // The chunk's node IDs when it gave no test results (see RunOutcome).
    std::vector<std::string> unreported;
    // pytest ended with 0 or 1: it collected tests and ran them.
    bool ran_tests = false;
    // With a usage error, the arguments pytest said it could not find.
    NotFound not_found;
    // The chunk's node IDs when its pytest ended with exit code 0.
    std::vector<std::string> passed_ids;
    std::vector<std::string> unfailed_ids;  // see RunOutcome
    std::vector<std::string> unnamed;       // see RunOutcome
};

// Fills the passed and unfailed node IDs of a chunk from pytest's exit code
// and the failures it reported. A chunk with unnamed failures has none.
void classify_passes(ChunkOutcome& outcome, const Chunk& chunk, std::optional<int> code);

// What pytest reported of a chunk, the same in both modes: the counts of its
// count line, the failures its short summary names, whether it failed, ran
// tests, gave results (else `unreported`), named every failure (else
// `unnamed`), and its passes. `report` is what pytest printed (its standard
// output in subprocess mode), `code` its exit code (none: ended by a signal).
void read_chunk_report(ChunkOutcome& outcome, const Chunk& chunk, std::optional<int> code, std::string_view report);

// Whether a pytest exit code comes with the results of the tests it was
// given: all passed (0), some failed (1), or none collected (5). Any other
// code means pytest stopped before or while running them.
bool pytest_reported(int code);

// Adds a chunk's outcome to the shared state. With maxfail > 0, once the
// run's failed count reaches it the queued chunks are removed, counted as
// skipped and their node IDs added to the unreported ones; chunks already
// taken by other threads still finish and count.
void account_chunk(RunShared& shared, std::uint64_t maxfail, ChunkOutcome outcome);

// The node ID without its parametrisation: "f.py::C::test[1-2]" gives
// "f.py::C::test"; none without one.
std::optional<std::string> plain_test_id(std::string_view arg);

// Runs a chunk with `attempt` and, while pytest ends naming arguments of the
// chunk it cannot find, again without them (each rerun is smaller, so this
// ends). A parametrised node ID pytest did not find is handed once more as
// its plain name, which runs the cases pytest makes (unless pytest found
// other cases of it); a plain name it does not find either is left out. The
// tests left out are added to shared.not_found. What pytest
// reported before such a rerun (collection errors of files whose tests could
// not be found) stays in the outcome, so the error is not lost. A chunk left
// with nothing to run ends as one in which pytest collected nothing.
ChunkOutcome run_chunk_finding_tests(RunShared& shared, Chunk chunk,
                                     const std::function<ChunkOutcome(const Chunk&)>& attempt);

enum class WorkerMode { Subprocess, Warm };

// One test phase: plans the chunks, starts `threads` worker threads (never
// more than there are chunks, at least one) that each run
// worker(shared, index) inside one joining scope, and after the join
// takes every shared result out of its lock (a poisoned lock ends the process,
// naming it) and ends the process if a thread failed. `seconds` covers the
// threads from their start to the join. In warm mode chunks still queued
// count as failed.
RunOutcome run_phase(std::span<const CollectedFile> files, std::uint64_t chunk_max, std::size_t threads,
                     WorkerMode mode, const std::function<void(RunShared&, std::size_t)>& worker,
                     FileArgs args = FileArgs::NodeIds);

}  // namespace vorn
