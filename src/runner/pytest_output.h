// Reading what pytest prints for one chunk when run with -q --no-header -rfE:
// its closing count line ("3 passed, 1 failed in 0.41s"), the lines of a
// text, and (short_summary.h) the failure lines of its short test summary.
// The readers are pure functions of the text; they never fail or print.
// Terminal escape sequences are passed over (terminal_escapes.h): a coloured
// report puts them inside the count line and the node IDs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/run_types.h"

namespace vorn {

// Whether a line (escapes already removed) has the form of pytest's closing
// count line: "{n} {word}" items joined by ", " (or "no tests ran"), " in ",
// the duration in seconds, and from a minute on "(h:mm:ss)" after it; with
// or without a frame of "=" signs, white space around it ignored.
bool is_count_line(std::string_view plain_line);

// The counts of the last line that has the count line's form, wherever it
// stands: a conftest's pytest_unconfigure, an exit handler or a plugin may
// print after it. None when no line has that form: the run died before its
// end (os._exit in a test, a crash, a timeout plugin ending the process), or
// printed no count line at all, and its counts say nothing.
std::optional<RunTotals> read_count_line(std::string_view output);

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

}  // namespace vorn
