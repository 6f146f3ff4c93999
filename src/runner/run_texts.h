// The lines a run prints about itself on standard error: the banner before
// the worker phase, the warning about tests pytest did not find, and the
// summary after it.
#pragma once

#include <cstdint>
#include <string>

#include "runner/run_types.h"

namespace vorn {

// "vorn: running {total} tests across {workers} {warm|subprocess} workers\n"
std::string run_banner(std::uint64_t total, std::uint64_t workers, bool warm);

// "vorn: {} passed, {} failed, {} skipped across {} chunk(s) ({} failed) in {:.2}s\n"
std::string run_summary(const RunOutcome& outcome);

// "vorn: warning: pytest did not find {count} collected test(s)\n"
std::string not_found_warning(std::uint64_t count);

}  // namespace vorn
