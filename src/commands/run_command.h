// The run subcommand: collects the project's tests, narrows them with -k and
// --lf, runs them through pytest in parallel chunks, reports the outcome and
// derives the exit code; with --watch it goes on rerunning changed files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Returns the exit code (0, 1 or 5). `maxfail` is already 1 when -x was given.
// Owns every argument.
int run_command(std::vector<std::string> paths, std::optional<std::uint64_t> workers, std::uint64_t chunk,
                std::string python, bool warm, bool lf, bool watch, std::uint64_t maxfail,
                std::optional<std::string> keyword, bool json, std::vector<std::string> pytest_args,
                std::optional<std::string> marker, std::vector<std::string> ignore, bool changed, bool daemon);

}  // namespace vorn
