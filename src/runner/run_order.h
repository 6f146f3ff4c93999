// The order a run hands its files to pytest in: files with a recorded
// failure first, then changed files, then the most recently written, so that
// what is most likely to fail shows soonest.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "runner/failure_index.h"

namespace vorn {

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
bool has_recorded_failure(const CollectedFile& file, const FailureIndex& previous_failures);

// Sorts the files stably: a recorded failure first, then changed files, then
// the most recently written; collection order breaks the remaining ties.
std::vector<CollectedFile> order_run_files(std::vector<CollectedFile> files,
                                           const std::vector<std::string>& previous_failures,
                                           const std::unordered_set<std::string>& changed);

}  // namespace vorn
