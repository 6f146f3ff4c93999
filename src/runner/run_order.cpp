// Run order. The sort is stable, so collection order settles every tie the
// three keys leave.
#include "runner/run_order.h"

#include <algorithm>

#include "platform/files.h"
#include "runner/cache_files.h"

namespace vorn {

std::int64_t file_mtime_ticks(const std::string& path) {
    auto meta = platform::metadata(path);
    // A file whose metadata cannot be read sorts as written in 1970, so among files tied on both
    // flags it comes after any file written later.
    if (!meta) return kUnixEpochTicks;
    // Floor division, so times before 1970 keep their order too.
    std::int64_t ticks = meta->mtime_ns / 100;
    // Division truncates toward zero, so a negative remainder steps the result down one. For
    // example, -150 ns gives -1 - 1 = -2 ticks, not -1.
    if (meta->mtime_ns % 100 < 0) --ticks;
    return kUnixEpochTicks + ticks;
}

bool has_recorded_failure(const CollectedFile& file, const FailureIndex& previous_failures) {
    // With no recorded failures, no node IDs are built at all.
    if (previous_failures.empty()) return false;
    std::string node_id = file.path + "::";
    const std::size_t prefix = node_id.size();
    bool found = false;
    for (const std::string& test : file.tests) {
        // The buffer keeps its "{path}::" prefix and swaps only the test name, e.g. "a.py::" +
        // "test_x".
        node_id.resize(prefix);
        node_id += test;
        previous_failures.for_each_match(node_id, [&](std::size_t) { found = true; });
        if (found) return true;
    }
    return false;
}

std::vector<CollectedFile> order_run_files(std::vector<CollectedFile> files,
                                           const std::vector<std::string>& previous_failures,
                                           const std::unordered_set<std::string>& changed) {
    const FailureIndex index(previous_failures);
    std::vector<RunOrderEntry> entries;
    entries.reserve(files.size());
    for (CollectedFile& file : files) {
        RunOrderEntry entry;
        // The flags are stored negated, so the comparator puts an entry with false first.
        entry.no_failed = !has_recorded_failure(file, index);
        entry.mtime = file_mtime_ticks(file.abs_path);
        entry.unchanged = !changed.contains(file.path);
        entry.file = std::move(file);
        entries.push_back(std::move(entry));
    }
    // The comparator returns true when `a` goes first. Taking two files with no failure and no
    // change, mtimes 200 and 100 put the 200 one first.
    std::stable_sort(entries.begin(), entries.end(), [](const RunOrderEntry& a, const RunOrderEntry& b) {
        if (a.no_failed != b.no_failed) return !a.no_failed;
        if (a.unchanged != b.unchanged) return !a.unchanged;
        return a.mtime > b.mtime;
    });
    std::vector<CollectedFile> ordered;
    ordered.reserve(entries.size());
    // Each file is moved out of its entry, so `entries` must not be read after this loop.
    for (RunOrderEntry& entry : entries) ordered.push_back(std::move(entry.file));
    return ordered;
}

}  // namespace vorn
