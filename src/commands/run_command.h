// The run subcommand: collects the project's tests, narrows them with -k and
// --lf, runs them through pytest in parallel chunks, reports the outcome and
// derives the exit code; with --watch it goes on rerunning changed files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collector/collected_file.h"
#include "runner/run_types.h"

namespace vorn {

// Returns the exit code (0, 1 or 5; with --watch, the watch loop's). `maxfail`
// is already 1 when -x was given.
// Owns every argument.
int run_command(std::vector<std::string> paths, std::optional<std::uint64_t> workers, std::uint64_t chunk,
                std::string python, bool warm, bool lf, bool watch, std::uint64_t maxfail,
                std::optional<std::string> keyword, bool json, std::vector<std::string> pytest_args,
                std::optional<std::string> marker, std::vector<std::string> ignore, bool changed, bool daemon);

// Whether addopts would make every chunk's pytest start xdist workers of its
// own: an entry that is exactly "-n" or "--dist", or starts with
// "--numprocesses". Glued forms such as "-n4" or "--dist=load" do not count.
bool addopts_has_xdist_options(const std::vector<std::string>& addopts);

// Keeps, in every file, the tests whose "{path}::{test}" matches a recorded
// failure. Files stay in the list, possibly empty.
void keep_recorded_failures(std::vector<CollectedFile>& files, const std::vector<std::string>& recorded);

// When some file goes to pytest as the directory a conftest's hook decides
// on, appends to the pytest arguments what narrows the run on the command
// line (-k, -m, --ignore), so that pytest narrows within that directory too.
void hand_hook_arguments(const std::vector<CollectedFile>& files, const std::optional<std::string>& keyword,
                         const std::optional<std::string>& marker, const std::vector<std::string>& ignore,
                         std::vector<std::string>& pytest_args);

// Whether a positional path names tests inside a file ("path::name").
bool has_selector_argument(const std::vector<std::string>& paths);

// The one-line JSON summary of --json, keys in byte order, with its newline.
std::string run_json_summary(const RunOutcome& outcome, std::uint64_t collected);

// Whether the kept outputs, printed one after the other as received, leave
// standard output in the middle of a line (a chunk cut off after a progress
// dot), so that the JSON summary needs a line break before it.
bool kept_outputs_end_mid_line(const std::vector<std::string>& outputs);

// 1 when a chunk failed; else 5 when nothing was collected, neither
// statically nor by pytest; else 0.
int run_exit_code(const RunOutcome& outcome, std::uint64_t collected);

}  // namespace vorn
