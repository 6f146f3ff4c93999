// The run's own lines, each with its "vorn: " prefix and its newline.
#include "runner/run_texts.h"

#include <cstdio>

namespace vorn {

// `total` and `workers` are printed as given, and `warm` only picks the word before "workers".
std::string run_banner(std::uint64_t total, std::uint64_t workers, bool warm) {
    return "vorn: running " + std::to_string(total) + " tests across " + std::to_string(workers) +
           (warm ? " warm" : " subprocess") + " workers\n";
}

std::string run_summary(const RunOutcome& outcome) {
    char seconds[64];
    // The duration is written with two decimals, e.g. 0.4 seconds gives "0.40". `snprintf` never
    // writes past the 64-byte buffer.
    std::snprintf(seconds, sizeof seconds, "%.2f", outcome.seconds);
    return "vorn: " + std::to_string(outcome.passed) + " passed, " + std::to_string(outcome.failed) + " failed, " +
           std::to_string(outcome.skipped) + " skipped across " + std::to_string(outcome.chunks) + " chunk(s) (" +
           std::to_string(outcome.failed_chunks) + " failed) in " + seconds + "s\n";
}

std::string not_found_warning(std::uint64_t count) {
    // The count is printed as given, with no check for zero.
    return "vorn: warning: pytest did not find " + std::to_string(count) + " collected test(s)\n";
}

}  // namespace vorn
