// libFuzzer target for the readers of pytest's output, on any text up to
// 64 KiB. Failed IDs: one per line that starts (after trimming) with
// "FAILED " or "ERROR " once its terminal escapes are removed, each a trimmed
// piece of that line without " - ", the same through the line iterator, and
// unchanged by CR LF line ends. Counts:
// only the last non-blank line counts, so blank lines after it and any line
// before it change nothing, and a count line appended (numbers taken from the
// input's first bytes) gives exactly its numbers, added modulo 2^32.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/unicode.h"
#include "runner/pytest_output.h"
#include "runner/terminal_escapes.h"

namespace {

using vorn::RunTotals;
using vorn::parse_failed_ids;
using vorn::parse_summary_counts;
using vorn::platform::trim_white_space;

constexpr std::size_t kMaxInput = 64 * 1024;

// Every line of the text as a terminal shows it: terminal escapes removed.
std::vector<std::string> plain_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        std::string_view line = text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(vorn::strip_terminal_escapes(line));
        if (newline == std::string_view::npos) break;
        pos = newline + 1;
    }
    return lines;
}

std::vector<std::string> failure_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string& plain : plain_lines(text)) {
        const std::string_view line = trim_white_space(plain);
        if (line.starts_with("FAILED ") || line.starts_with("ERROR ")) lines.emplace_back(line);
    }
    return lines;
}

bool has_non_blank_line(std::string_view text) {
    for (const std::string& line : plain_lines(text)) {
        if (!trim_white_space(line).empty()) return true;
    }
    return false;
}

std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> ids = parse_failed_ids(text);
    const std::vector<std::string> lines = failure_lines(text);
    VORN_FUZZ_CHECK(ids.size() == lines.size(), "every failure line gives one ID");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        VORN_FUZZ_CHECK(lines[i].find(ids[i]) != std::string_view::npos, "an ID is a piece of its line");
        VORN_FUZZ_CHECK(ids[i].find(" - ") == std::string::npos, "an ID holds no \" - \"");
        VORN_FUZZ_CHECK(trim_white_space(ids[i]) == ids[i], "an ID is trimmed");
    }
    vorn::OutputLines iterator(text);
    std::vector<std::string> iterated;
    while (auto id = vorn::next_failed_id(iterator)) iterated.push_back(std::move(*id));
    VORN_FUZZ_CHECK(iterated == ids, "the line iterator gives the same IDs");
    VORN_FUZZ_CHECK(parse_failed_ids(crlf(text)) == ids, "CR LF line ends change no ID");

    const RunTotals counts = parse_summary_counts(text);
    if (!has_non_blank_line(text)) VORN_FUZZ_CHECK(counts == RunTotals{}, "a blank text counts nothing");
    VORN_FUZZ_CHECK(parse_summary_counts(crlf(text)) == counts, "CR LF line ends change no count");
    VORN_FUZZ_CHECK(parse_summary_counts(std::string(text) + "\n \t\r\n\xE3\x80\x80\n") == counts,
                    "blank lines after the count line change nothing");
    if (has_non_blank_line(text)) {
        VORN_FUZZ_CHECK(parse_summary_counts("7 passed, 7 failed\n" + std::string(text)) == counts,
                        "lines before the count line change nothing");
    }

    vorn::fuzz::ByteReader numbers(data, size);
    const std::uint32_t passed = numbers.u32();
    const std::uint32_t failed = numbers.u32();
    const std::uint32_t errors = numbers.u32();
    const std::uint32_t skipped = numbers.u32();
    const std::string line = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
                             std::to_string(skipped) + " skipped, 2 xfailed, 3 warnings, " + std::to_string(errors) +
                             " errors in 0.12s";
    const RunTotals appended = parse_summary_counts(std::string(text) + "\n" + line + "\n");
    VORN_FUZZ_CHECK(appended == (RunTotals{passed, static_cast<std::uint32_t>(failed + errors), skipped}),
                    "an appended count line gives exactly its numbers");
    return 0;
}
