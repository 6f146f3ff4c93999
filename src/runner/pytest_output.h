// Reading what pytest prints for one chunk when run with -q --no-header -rfE:
// the final count line ("3 passed, 1 failed in 0.41s") and the short summary
// lines that name failed and errored tests ("FAILED path::test - reason").
// The readers are pure functions of the text; they never fail or print.
// Terminal escape sequences are passed over (terminal_escapes.h): a coloured
// report puts them inside the count line and the node IDs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/run_types.h"

namespace vorn {

// The counts of the last line that is not blank. Nothing recognised gives zeros.
RunTotals parse_summary_counts(std::string_view output);

// Whether the last line that is not blank is pytest's closing count line
// ("2 passed, 1 failed in 0.41s", "no tests ran in 0.01s", with or without
// its frame of "=" signs). Without it the counts say nothing: the run died
// before its end (os._exit in a test, a timeout plugin ending the process).
bool has_count_line(std::string_view output);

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
