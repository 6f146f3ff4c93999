// The subprocess test phase: every chunk runs in a fresh
// `<python> -m pytest -q --no-header -rfE ...` process, started from one of
// max(workers, 1) worker threads that share one RunShared.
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

// Runs the ordered files' tests and frees the files. With a coverage prefix,
// every chunk's pytest gets COVERAGE_FILE "{prefix}.{n}", n counting from 0.
RunOutcome run_chunks_subprocess(std::vector<CollectedFile> files, const std::string& python,
                                 const std::vector<std::string>& pytest_args,
                                 std::optional<std::string_view> coverage_prefix, std::uint64_t workers,
                                 std::uint64_t chunk_max, std::uint64_t maxfail, FileArgs args = FileArgs::NodeIds);

// One worker thread: pops and runs chunks until the queue is empty.
void subprocess_worker_loop(RunShared& shared, const std::string& python, const std::vector<std::string>& pytest_args,
                            std::optional<std::string_view> coverage_prefix, std::uint64_t maxfail);

// Runs one chunk in its own pytest process, once. A process that cannot be
// started fails the chunk, with nothing kept: the message goes to standard error.
ChunkOutcome run_chunk_subprocess(const Chunk& chunk, const std::string& python,
                                  const std::vector<std::string>& pytest_args,
                                  std::optional<std::string> coverage_file);

// pytest's arguments for a chunk in either mode: "-q", "--no-header", "-rfE"
// (a quiet report that ends in the short summary and the count line), the
// user's pytest_args, then the chunk's node IDs.
std::vector<std::string> pytest_chunk_args(const std::vector<std::string>& pytest_args, const Chunk& chunk);

// "vorn: failed to spawn {python}: {error}\n"
std::string spawn_failure_text(std::string_view python, std::string_view error);

}  // namespace vorn
