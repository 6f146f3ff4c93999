// Reading pytest's "not found" usage errors and splitting a chunk by them.
// Only arguments of the chunk itself are ever dropped, so text a test prints
// cannot take other tests out of the run.
#include "runner/not_found.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/files.h"
#include "runner/pytest_output.h"
#include "runner/terminal_escapes.h"

namespace vorn {

namespace {

constexpr std::string_view kNotFound = "ERROR: not found: ";
constexpr std::string_view kNoCollectors = "ERROR: found no collectors for ";
constexpr std::string_view kFileNotFound = "ERROR: file or directory not found: ";

}  // namespace

NotFound parse_not_found(std::string_view output) {
    NotFound found;
    OutputLines lines(output);
    while (auto raw = lines.next()) {
        const PlainLine plain(*raw);
        const std::string_view line = plain.text();
        if (line.starts_with(kNotFound)) {
            found.args.emplace_back(line.substr(kNotFound.size()));
        } else if (line.starts_with(kNoCollectors)) {
            found.args.emplace_back(line.substr(kNoCollectors.size()));
        } else if (line.starts_with(kFileNotFound)) {
            found.files.emplace_back(line.substr(kFileNotFound.size()));
        }
    }
    return found;
}

std::string_view before_usage_errors(std::string_view output) {
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        if (PlainLine(output.substr(start, end - start)).text().starts_with("ERROR: ")) {
            return output.substr(0, start);
        }
        start = end + 1;
    }
    return output;
}

std::string_view argument_file(std::string_view arg) {
    arg = arg.substr(0, arg.find('['));
    return arg.substr(0, arg.find("::"));
}

std::vector<std::string> split_not_found(const std::vector<std::string>& chunk, const NotFound& not_found,
                                         std::vector<std::string>& rest) {
    const std::unordered_set<std::string_view> named(not_found.args.begin(), not_found.args.end());
    std::unordered_set<std::string_view> missing_files;
    for (const std::string& arg : not_found.files) missing_files.insert(argument_file(arg));
    // Whether each file of the chunk exists, asked once per file and only
    // after pytest reported a missing one.
    std::unordered_map<std::string_view, bool> exists;
    auto file_missing = [&](std::string_view file) {
        if (missing_files.empty()) return false;
        if (missing_files.contains(file)) return true;
        auto [it, inserted] = exists.try_emplace(file, false);
        if (inserted) it->second = platform::metadata(std::string(file)).has_value();
        return !it->second;
    };
    std::vector<std::string> dropped;
    rest.clear();
    for (const std::string& arg : chunk) {
        if (named.contains(arg) || file_missing(argument_file(arg))) {
            dropped.push_back(arg);
        } else {
            rest.push_back(arg);
        }
    }
    return dropped;
}

}  // namespace vorn
