// The short summary reader. A failure line is cut at each " - " in turn, and
// the pieces are matched against the chunk's arguments through two indexes,
// so a line costs about its length however many arguments the chunk has: the
// pieces past the first "::" share one file part, and no piece whose test
// part is longer than every argument is looked up.
#include "runner/short_summary.h"

#include <algorithm>
#include <unordered_set>

#include "platform/unicode.h"
#include "runner/pytest_output.h"
#include "runner/terminal_escapes.h"

namespace vorn {

namespace {

// A path without the "../" pytest puts before a file outside its start directory.
std::string_view without_parents(std::string_view path) {
    while (path.starts_with("../")) path.remove_prefix(3);
    return path;
}

std::string_view last_component(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a handed (absolute) path is the reported one, or ends with it after a '/'.
bool ends_with_path(std::string_view handed, std::string_view reported) {
    if (reported.empty() || !handed.ends_with(reported)) return false;
    return handed.size() == reported.size() || handed[handed.size() - reported.size() - 1] == '/';
}

}  // namespace

HandedArgs::HandedArgs(std::span<const std::string> args) {
    std::unordered_set<std::string_view> files;
    for (const std::string& arg : args) {
        const std::string_view text = arg;
        m_longest = std::max(m_longest, text.size());
        const std::size_t at = text.find("::");
        const std::string_view file = text.substr(0, at);
        if (files.insert(file).second) m_files.emplace(last_component(file), file);
        if (at != std::string_view::npos) {
            m_tests.emplace(text.substr(at + 2), file);
        } else {
            m_has_paths = true;
        }
    }
}

bool HandedArgs::is_path_argument(std::string_view reported) const {
    if (reported.size() > m_longest) return false;
    auto [it, end] = m_files.equal_range(last_component(reported));
    return std::any_of(it, end, [&](const auto& entry) { return ends_with_path(entry.second, reported); });
}

bool HandedArgs::in_directory_argument(std::string_view reported) const {
    if (!m_has_paths) return false;
    for (std::size_t slash = reported.find('/'); slash != std::string_view::npos && slash <= m_longest;
         slash = reported.find('/', slash + 1)) {
        if (is_path_argument(reported.substr(0, slash))) return true;
    }
    return false;
}

bool HandedArgs::names_file(std::string_view reported) const {
    reported = without_parents(reported);
    return is_path_argument(reported) || in_directory_argument(reported);
}

bool HandedArgs::names_argument(std::string_view reported_file, std::string_view test) const {
    if (test.size() > m_longest) return false;
    reported_file = without_parents(reported_file);
    auto [it, end] = m_tests.equal_range(test);
    return std::any_of(it, end, [&](const auto& entry) { return ends_with_path(entry.second, reported_file); });
}

std::optional<std::string_view> HandedArgs::id_in(std::string_view text) const {
    const std::size_t first_sep = text.find("::");
    std::optional<std::string_view> exact;      // the longest piece that is an argument or a file of one
    std::optional<std::string_view> plausible;  // the first piece of a file of them, its brackets closed
    std::optional<std::string_view> of_file;    // the first piece of a file of them
    std::optional<bool> file_known;             // whether the file part past first_sep is one of theirs
    for (std::size_t end = text.find(" - ");; end = text.find(" - ", end + 1)) {
        const bool last = end == std::string_view::npos;
        const std::string_view piece = platform::trim_white_space(text.substr(0, last ? text.size() : end));
        if (first_sep == std::string_view::npos || piece.size() < first_sep + 2) {
            // A piece without "::" names a file (pytest's ID of a collection
            // error): the file of an argument, or one in a directory handed
            // whole, where any piece may name a file, so the first does.
            const std::string_view path = without_parents(piece);
            if (is_path_argument(path)) {
                exact = piece;
            } else if (!plausible && in_directory_argument(path)) {
                plausible = piece;
            }
        } else {
            const std::string_view file = text.substr(0, first_sep);
            const std::string_view test = piece.substr(first_sep + 2);
            if (!file_known) file_known = names_file(file);
            if (!*file_known) break;  // every later piece has this file part too
            if (names_argument(file, test)) {
                exact = piece;
            } else if (test.size() > m_longest && (exact || plausible)) {
                break;  // no later piece can be an argument
            }
            if (!of_file) of_file = piece;
            const std::size_t open = test.find('[');
            if (!plausible && (open == std::string_view::npos || test.ends_with(']'))) plausible = piece;
        }
        if (last) break;
    }
    if (exact) return exact;
    if (plausible) return plausible;
    return of_file;
}

bool is_short_summary_header(std::string_view line) {
    if (!line.starts_with('=') || !line.ends_with('=')) return false;
    const std::size_t first = line.find_first_not_of('=');
    if (first == std::string_view::npos) return false;
    line = line.substr(first, line.find_last_not_of('=') + 1 - first);
    return platform::trim_white_space(line) == "short test summary info";
}

std::vector<std::string> parse_failed_ids(std::string_view output, std::span<const std::string> args) {
    constexpr std::string_view kFailed = "FAILED ";
    constexpr std::string_view kError = "ERROR ";
    const HandedArgs handed(args);
    std::vector<std::string> ids;
    bool in_section = false;
    OutputLines lines(output);
    while (auto line = lines.next()) {
        const PlainLine plain(*line);
        const std::string_view text = platform::trim_white_space(plain.text());
        if (is_short_summary_header(text)) {
            in_section = true;
            continue;
        }
        if (!in_section) continue;
        if (text.starts_with('=') || text.starts_with('!') || is_count_line(text)) {
            in_section = false;
            continue;
        }
        std::string_view rest;
        if (text.starts_with(kFailed)) {
            rest = text.substr(kFailed.size());
        } else if (text.starts_with(kError)) {
            rest = text.substr(kError.size());
        } else {
            continue;
        }
        if (auto id = handed.id_in(platform::trim_white_space(rest))) ids.emplace_back(*id);
    }
    return ids;
}

}  // namespace vorn
