// The count line reader. Every line is checked against the count line's form
// by hand, in one pass without recursion, so a line of any length costs its
// length; only the last line of that form is then split into its counts.
// Lines are split first and escapes stripped per line, so an escape sequence
// never runs across a line break and CR LF line ends read like LF ones.
#include "runner/pytest_output.h"

#include <cstdint>

#include "platform/unicode.h"
#include "runner/terminal_escapes.h"

namespace vorn {

std::optional<std::string_view> OutputLines::next() {
    if (m_done) return std::nullopt;
    std::string_view line;
    size_t newline = m_rest.find('\n');
    if (newline == std::string_view::npos) {
        line = m_rest;
        m_done = true;
    } else {
        line = m_rest.substr(0, newline);
        m_rest.remove_prefix(newline + 1);
        // A text ending in "\n" has no empty line after it.
        if (m_rest.empty()) m_done = true;
    }
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

namespace {

bool is_token_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of a token of decimal digits when it fits in 32 bits.
std::optional<std::uint32_t> parse_count(std::string_view token) {
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

RunTotals count_line(std::string_view line) {
    RunTotals totals;
    // The pending count; 0 when none is pending, which is what a word then adds.
    std::uint32_t pending = 0;
    size_t i = 0;
    while (i < line.size()) {
        if (!is_token_char(line[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < line.size() && is_token_char(line[i])) ++i;
        std::string_view token = line.substr(start, i - start);
        if (auto number = parse_count(token)) {
            pending = *number;
            continue;
        }
        std::uint32_t count = pending;
        if (token == "passed") {
            totals.passed += count;
        } else if (token == "failed" || token == "error" || token == "errors") {
            totals.failed += count;
        } else if (token == "skipped") {
            totals.skipped += count;
        }
        pending = 0;
    }
    return totals;
}

// Reads a line from the front, one piece at a time, without backtracking:
// each piece of the count line's form is told apart by its first byte, so a
// line of any length costs one pass and no recursion.
class LineCursor {
public:
    explicit LineCursor(std::string_view line) : m_rest(line) {}
    bool at_end() const { return m_rest.empty(); }
    bool take(std::string_view text) {
        if (!m_rest.starts_with(text)) return false;
        m_rest.remove_prefix(text.size());
        return true;
    }
    // One or more bytes of the set.
    template <typename InSet>
    bool take_run(InSet in_set) {
        std::size_t n = 0;
        while (n < m_rest.size() && in_set(m_rest[n])) ++n;
        m_rest.remove_prefix(n);
        return n > 0;
    }

private:
    std::string_view m_rest;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// "{n} {word}" items joined by ", " (or "no tests ran"), " in ", the
// duration with two decimals, and from a minute on "(h:mm:ss)" after it.
bool is_count_line_body(std::string_view line) {
    LineCursor at(line);
    if (!at.take("no tests ran")) {
        do {
            if (!at.take_run(is_digit) || !at.take(" ") || !at.take_run(is_lower)) return false;
        } while (at.take(", "));
    }
    if (!at.take(" in ") || !at.take_run(is_digit)) return false;
    if (at.take(".") && !at.take_run(is_digit)) return false;
    if (!at.take("s")) return false;
    if (at.take(" (")) {
        at.take_run([](char c) { return c != '(' && c != ')'; });
        if (!at.take(")")) return false;
    }
    return at.at_end();
}

}  // namespace

bool is_count_line(std::string_view plain_line) {
    std::string_view line = platform::trim_white_space(plain_line);
    // The frame of a count line printed above -q.
    const std::size_t first = line.find_first_not_of("= ");
    if (first == std::string_view::npos) return false;
    line = line.substr(first, line.find_last_not_of("= ") + 1 - first);
    return is_count_line_body(line);
}

std::optional<RunTotals> read_count_line(std::string_view output) {
    std::optional<std::string> last;
    OutputLines lines(output);
    while (auto line = lines.next()) {
        const PlainLine plain(*line);
        if (is_count_line(plain.text())) last = std::string(plain.text());
    }
    if (!last) return std::nullopt;
    return count_line(*last);
}

}  // namespace vorn
