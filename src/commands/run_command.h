// The run subcommand: collects the project's tests, narrows them with -k and
// --lf, runs them through pytest in parallel chunks, reports the outcome and
// derives the exit code; with --watch it goes on rerunning changed files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collector/collected_file.h"
#include "commands/cli_args.h"
#include "runner/run_types.h"

namespace vorn {

// Returns the exit code (0, 1 or 5; with --watch, the watch loop's). Takes the
// record over; -x is already folded into `maxfail` (`fail_fast` is not read).
int run_command(Run run);


// Keeps, in every file, the tests whose "{path}::{test}" matches a recorded
// failure, and the recorded IDs of a file that no static test stands for.
// Files stay in the list, possibly empty. When no record stands among the
// files, nothing changes and the answer is false.
bool keep_recorded_failures(std::vector<CollectedFile>& files, const std::vector<std::string>& recorded);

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

// 1 when a chunk failed; else 5 when no pytest run ran a test and either
// nothing was collected statically or pytest did not find some of what it
// was handed; else 0.
int run_exit_code(const RunOutcome& outcome, std::uint64_t collected);

}  // namespace vorn
