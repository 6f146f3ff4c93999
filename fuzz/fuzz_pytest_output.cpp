// libFuzzer target for the readers of pytest's output, on any text up to
// 64 KiB. Failed IDs, read against a fixed set of handed arguments: each is a
// trimmed piece of a "FAILED " or "ERROR " line (escapes removed) that names a
// file of the arguments, at most one per such line, none without a section
// header, and unchanged by CR LF line ends. Counts: the last line of the
// count line's form counts, so blank lines or another line after the text
// change nothing, and a count line appended (numbers taken from the input's
// first bytes) gives exactly its numbers, added modulo 2^32.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/unicode.h"
#include "runner/pytest_output.h"
#include "runner/short_summary.h"
#include "runner/terminal_escapes.h"

namespace {

using vorn::RunTotals;
using vorn::platform::trim_white_space;

constexpr std::size_t kMaxInput = 64 * 1024;

const std::vector<std::string> kArgs = {"/p/tests/test_a.py::test_b", "/p/tests/test_a.py::test_c[a - b]",
                                        "/p/tests/test_d.py", "/p/t.py::x"};
const std::vector<std::string_view> kFiles = {"/p/tests/test_a.py", "/p/tests/test_d.py", "/p/t.py"};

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

bool has_header(std::string_view text) {
    for (const std::string& line : plain_lines(text)) {
        if (vorn::is_short_summary_header(trim_white_space(line))) return true;
    }
    return false;
}

// Whether an ID's file part, without leading "../", ends one of the files at a '/'.
bool names_a_file(std::string_view id) {
    std::string_view file = id.substr(0, id.find("::"));
    while (file.starts_with("../")) file.remove_prefix(3);
    if (file.empty()) return false;
    for (std::string_view handed : kFiles) {
        if (handed.ends_with(file) && (handed.size() == file.size() || handed[handed.size() - file.size() - 1] == '/')) {
            return true;
        }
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

    const std::vector<std::string> ids = vorn::parse_failed_ids(text, kArgs);
    const std::vector<std::string> lines = failure_lines(text);
    VORN_FUZZ_CHECK(ids.size() <= lines.size(), "at most one ID per failure line");
    if (!has_header(text)) VORN_FUZZ_CHECK(ids.empty(), "no ID outside a short summary section");
    std::size_t line = 0;
    for (const std::string& id : ids) {
        while (line < lines.size() && lines[line].find(id) == std::string::npos) ++line;
        VORN_FUZZ_CHECK(line < lines.size(), "an ID is a piece of its line, in line order");
        ++line;
        VORN_FUZZ_CHECK(names_a_file(id), "an ID names a file of the arguments");
        VORN_FUZZ_CHECK(!id.empty() && trim_white_space(id) == id, "an ID is trimmed");
    }
    VORN_FUZZ_CHECK(vorn::parse_failed_ids(crlf(text), kArgs) == ids, "CR LF line ends change no ID");

    const std::optional<RunTotals> counts = vorn::read_count_line(text);
    VORN_FUZZ_CHECK(vorn::read_count_line(crlf(text)) == counts, "CR LF line ends change no count");
    VORN_FUZZ_CHECK(vorn::read_count_line(std::string(text) + "\n \t\r\n\xE3\x80\x80\nbye from unconfigure\n") ==
                        counts,
                    "lines after the count line change nothing");
    VORN_FUZZ_CHECK(vorn::read_count_line("7 passed in 1.00s\n" + std::string(text)) ==
                        (counts ? counts : RunTotals{7, 0, 0}),
                    "a count line before the text counts only without one in it");

    vorn::fuzz::ByteReader numbers(data, size);
    const std::uint32_t passed = numbers.u32();
    const std::uint32_t failed = numbers.u32();
    const std::uint32_t errors = numbers.u32();
    const std::uint32_t skipped = numbers.u32();
    const std::string count_line = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
                                   std::to_string(skipped) + " skipped, 2 xfailed, 3 warnings, " +
                                   std::to_string(errors) + " errors in 0.12s";
    const std::optional<RunTotals> appended = vorn::read_count_line(std::string(text) + "\n" + count_line + "\n");
    VORN_FUZZ_CHECK(appended == (RunTotals{passed, static_cast<std::uint32_t>(failed + errors), skipped}),
                    "an appended count line gives exactly its numbers");
    return 0;
}
