// The workers of warm mode as a run sees them. They outlive a run (the run
// command keeps them across watch reruns), so the caller owns them and lends
// them to every run through this interface; the run pipeline needs nothing
// else of theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/collected_file.h"
#include "runner/chunks.h"
#include "runner/run_types.h"

namespace vorn {

class WorkerPool {
public:
    virtual ~WorkerPool() = default;

    // Runs the ordered files' tests in chunks of at most `chunk_max` node IDs
    // (a file is never split) and frees the files. With a coverage prefix,
    // every chunk's pytest gets COVERAGE_FILE "{prefix}.{n}", n counting from
    // 0; `purge` names the files whose modules must be imported afresh.
    virtual RunOutcome run_chunks(std::vector<CollectedFile> files, const std::vector<std::string>& pytest_args,
                                  std::optional<std::string_view> coverage_prefix, std::uint64_t chunk_max,
                                  std::uint64_t maxfail, const std::vector<std::string>& purge, FileArgs args) = 0;
};

}  // namespace vorn
