// The body of one test run, `run_tests`: the --changed selection, the run
// order (files with a recorded failure first, then changed files, then the
// most recently written), the banner, the worker phase in subprocess or warm
// mode, the kept outputs of failed chunks on standard output, the summary,
// the combination of coverage fragments, the --maxfail stop message, and the
// rewrite of the two cache files. The run command calls it once; the watch
// loop calls it again for every batch of changed test files.
//
// The steps that decide something are exposed one by one, so that each can
// be checked without running pytest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "collector/content_hash.h"
#include "collector/impact_index.h"
#include "config/settings.h"
#include "runner/run_types.h"

namespace vorn {

class WarmPool;

// One run. Takes the files over (in collection order, already filtered by the
// caller); `warm_pool` present means warm mode, absent subprocess mode;
// `purge` goes to the warm workers. Everything but the worker phase runs on
// the calling thread.
RunOutcome run_tests(std::vector<CollectedFile> files, const Settings& settings, const RunSettings& run_settings,
                     WarmPool* warm_pool, const std::vector<std::string>& purge);

// What a run learns about changes before it orders the files.
struct ChangeScan {
    FileHashes current;                      // hashes computed by this run
    std::unordered_set<std::string> changed;  // `path`s that count as changed
    // With --changed: each test file's `path` to the digest of its
    // dependencies as they are now and of the tests it is to run, which
    // becomes its record once it passes.
    FileHashes digests;
};

// The key under which the "hashes" file records the digest of the
// dependencies a test file last passed with: its `path` followed by "::",
// which names no file (a node ID of no test), so it never meets a content
// hash, and a file written before digests existed simply lacks it.
std::string passed_digest_key(std::string_view path);

// Without --changed: every file that has tests is hashed under its `path`; a
// file counts as changed when the previous hashes lack its hash or hold
// another one. A file that cannot be read is neither hashed nor changed.
ChangeScan scan_test_files(const std::vector<CollectedFile>& files, const FileHashes& previous);

// With --changed: hashes every dependency the index lists (once per run; a
// dependency outside rootdir is hashed at its own absolute path) and returns
// the impacted test files as the changed set. A file is impacted when the
// digest of its dependencies and of its tests to run differs from the one
// recorded when it last passed, or none is recorded; a file whose set is empty never is, one the
// index lacks always is. When there are previous hashes, the tests of every
// file that is not impacted are cleared (the file stays in the list);
// without any, every test is kept.
ChangeScan select_changed(std::vector<CollectedFile>& files, const ImpactIndex& index, const std::string& rootdir,
                          const FileHashes& previous);

// Records in `scan.current`, under `passed_digest_key`, the digest of every
// file of `passed` that has one: what those files have now passed with.
// Files that failed or did not run keep the record of their last pass.
void record_passed_digests(ChangeScan& scan, const std::vector<std::string>& passed);

// The run paths of the files every node ID of which is among `passed_ids`
// (as the node IDs handed to pytest name them): the files that ran to a
// pass. `test_counts` holds each run path's number of node IDs.
std::vector<std::string> files_that_passed(const std::vector<std::string>& run_paths,
                                           const std::vector<std::string>& pytest_paths,
                                           const std::vector<std::size_t>& test_counts,
                                           const std::vector<std::string>& passed_ids);

// Last-write times in 100-nanosecond ticks since 1601-01-01 UTC.
inline constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
// The last-write time of `path` (links followed), or 1970-01-01 when its
// metadata cannot be read.
std::int64_t file_mtime_ticks(const std::string& path);

struct RunOrderEntry {
    std::int64_t mtime = kUnixEpochTicks;
    bool no_failed = true;  // false: a test of the file matches a recorded failure
    bool unchanged = true;  // false: the file's `path` is in the changed set
    CollectedFile file;
};

// Whether any test of the file, as "{path}::{test}", matches a recorded failure.
bool has_recorded_failure(const CollectedFile& file, const std::vector<std::string>& previous_failures);

// Sorts the files stably: a recorded failure first, then changed files, then
// the most recently written; collection order breaks the remaining ties.
std::vector<CollectedFile> order_run_files(std::vector<CollectedFile> files,
                                           const std::vector<std::string>& previous_failures,
                                           const std::unordered_set<std::string>& changed);

// Whether a run hands the file to pytest: as its path when nothing narrows
// the run within files or when it failed to parse, else when it has tests.
bool handed_to_pytest(const CollectedFile& file, bool whole_files);

// "vorn: warning: pytest did not find {count} collected test(s)\n"
std::string not_found_warning(std::uint64_t count);

// The run paths whose chunks gave test results: `pytest_paths` holds each run
// path's file as the node IDs handed to pytest name it, and a file with a node
// ID (or its whole path) among `unreported` is left out. A run that could not
// start pytest, whose pytest died, or whose --maxfail stop kept a chunk from
// running, so keeps the failures recorded for those files.
std::vector<std::string> paths_with_results(const std::vector<std::string>& run_paths,
                                            const std::vector<std::string>& pytest_paths,
                                            const std::vector<std::string>& unreported);

// A node ID as pytest reports it when started in `invocation_dir` (relative
// to that directory, leading ".." components included), made relative to
// `rootdir`; both directories absolute and canonical. An ID that does not lie
// below rootdir, and every ID when the two directories are the same, is
// returned as it is.
std::string rootdir_relative_id(std::string_view id, std::string_view invocation_dir, std::string_view rootdir);

// "vorn: running {total} tests across {workers} {warm|subprocess} workers\n"
std::string run_banner(std::uint64_t total, std::uint64_t workers, bool warm);

// "vorn: {} passed, {} failed, {} skipped across {} chunk(s) ({} failed) in {:.2}s\n"
std::string run_summary(const RunOutcome& outcome);

// The entries of rootdir whose name is valid UTF-8 and starts with
// ".coverage.vorn." (the name alone counts, so does a directory), as rootdir
// joined with the name, in directory-listing order. Entries that cannot be
// read are skipped.
class CoverageFragments {
public:
    // Fails when the directory cannot be opened.
    static std::optional<CoverageFragments> open(const std::string& rootdir);

    std::filesystem::directory_iterator& entries() { return m_entries; }
    const std::string& rootdir() const { return m_rootdir; }

private:
    CoverageFragments(std::string rootdir, std::filesystem::directory_iterator entries)
        : m_rootdir(std::move(rootdir)), m_entries(std::move(entries)) {}
    std::string m_rootdir;
    std::filesystem::directory_iterator m_entries;
};

// The next fragment path, or none at the end of the listing.
std::optional<std::string> next_coverage_fragment(CoverageFragments& fragments);

// Whether a file name names a coverage fragment of a run.
bool is_coverage_fragment_name(std::string_view name);

// Combines the fragments in rootdir into ".coverage" by running
// `python -m coverage combine <fragments>` there, and returns the message to
// print: the count combined, or the warning that they were left as they are.
// None when rootdir cannot be listed or holds no fragment.
std::optional<std::string> combine_coverage_fragments(const std::string& rootdir, const std::string& python);

}  // namespace vorn
