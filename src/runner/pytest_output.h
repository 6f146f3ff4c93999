// Reading what pytest prints for one chunk when run with -q --no-header -rfE:
// the final count line ("3 passed, 1 failed in 0.41s") and the short summary
// lines that name failed and errored tests ("FAILED path::test - reason").
// Both readers are pure functions of the text; they never fail or print.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/run_types.h"

namespace vorn {

// The counts of the last line that is not blank. Nothing recognised gives zeros.
RunTotals parse_summary_counts(std::string_view output);

// The node IDs of the "FAILED " and "ERROR " lines, in line order, duplicates kept.
std::vector<std::string> parse_failed_ids(std::string_view output);

// The lines of a text, split at "\n", each without its "\n" and without a
// "\r" right before it.
class OutputLines {
public:
    explicit OutputLines(std::string_view text) : m_rest(text), m_done(text.empty()) {}
    std::optional<std::string_view> next();

private:
    std::string_view m_rest;
    bool m_done;
};

// The node ID of the next failure line, or nothing when the lines are used up.
std::optional<std::string> next_failed_id(OutputLines& lines);

}  // namespace vorn
