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

// A reader of one line's text from the front, for the form check.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool at_end() const { return m_text.empty(); }
    bool take(std::string_view literal) {
        if (!m_text.starts_with(literal)) return false;
        m_text.remove_prefix(literal.size());
        return true;
    }
    // One or more characters of [first, last].
    bool take_run(char first, char last) {
        std::size_t n = 0;
        while (n < m_text.size() && m_text[n] >= first && m_text[n] <= last) ++n;
        m_text.remove_prefix(n);
        return n != 0;
    }
    // One or more characters other than the two given.
    bool take_run_without(char a, char b) {
        std::size_t n = 0;
        while (n < m_text.size() && m_text[n] != a && m_text[n] != b) ++n;
        m_text.remove_prefix(n);
        return n != 0;
    }

private:
    std::string_view m_text;
};

// "{n} {word}" items joined by ", ", or "no tests ran".
bool is_count_items(std::string_view items) {
    if (items == "no tests ran") return true;
    Cursor cursor(items);
    do {
        if (!cursor.take_run('0', '9') || !cursor.take(" ") || !cursor.take_run('a', 'z')) return false;
    } while (cursor.take(", "));
    return cursor.at_end();
}

// "{seconds}s", the seconds with or without decimals, then maybe " ({duration})".
bool is_duration(std::string_view duration) {
    Cursor cursor(duration);
    if (!cursor.take_run('0', '9')) return false;
    if (cursor.take(".") && !cursor.take_run('0', '9')) return false;
    if (!cursor.take("s")) return false;
    if (cursor.take(" (")) {
        cursor.take_run_without('(', ')');
        if (!cursor.take(")")) return false;
    }
    return cursor.at_end();
}

}  // namespace

bool is_count_line(std::string_view plain_line) {
    std::string_view line = platform::trim_white_space(plain_line);
    // The frame of a count line printed above -q.
    const std::size_t first = line.find_first_not_of("= ");
    if (first == std::string_view::npos) return false;
    line = line.substr(first, line.find_last_not_of("= ") + 1 - first);
    // No item holds " in ", so the last one starts the duration.
    const std::size_t in = line.rfind(" in ");
    if (in == std::string_view::npos) return false;
    return is_duration(line.substr(in + 4)) && is_count_items(line.substr(0, in));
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
