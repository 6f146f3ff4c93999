// What a run learns about changes before it orders its files: without
// --changed, which test files differ from the previous run's hashes; with
// --changed, which test files are impacted (their dependencies or their tests
// to run differ from what they last passed with) and so run at all. After the
// run, the files that ran to a pass get the digest they passed with recorded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "collector/content_hash.h"
#include "collector/impact_index.h"

namespace vorn {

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

}  // namespace vorn
