// Reading and rewriting the cache files. The merges differ on purpose:
// "lastfailed" is merged with the list read when the run started (the run
// owns the entries of the files it ran), "hashes" with the file as it stands
// just before the write (it only grows or changes values).
#include "runner/cache_files.h"

#include <algorithm>
#include <unordered_set>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace vorn {

namespace {

std::string cache_file_path(const std::string& rootdir, std::string_view name) {
    return platform::path_join(cache_dir_path(rootdir), name);
}

// Failures are passed over: the cache is advisory, and the rename keeps the
// old file whole when the temporary one cannot be written.
void replace_file(const std::string& path, std::string_view contents) {
    (void)platform::write_file_atomic(path, contents);
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

bool node_id_matches(std::string_view collected, std::string_view recorded) {
    if (collected.ends_with(recorded)) return true;
    if (collected.size() < recorded.size() && recorded.starts_with(collected) && recorded[collected.size()] == '[') {
        return true;
    }
    // A file that failed to import is recorded as its bare path: every test of
    // that file matches it. A path ends at a '/', unlike a test name.
    if (recorded.empty() || recorded.find("::") != std::string_view::npos) return false;
    const std::string_view file = collected.substr(0, collected.find("::"));
    if (file.size() == collected.size()) return false;
    return file == recorded ||
           (file.size() > recorded.size() && file.ends_with(recorded) && file[file.size() - recorded.size() - 1] == '/');
}

std::optional<std::string> first_accepted_line(std::string_view& rest) {
    while (auto line = next_cache_line(rest)) {
        if (!platform::trim_white_space(*line).empty()) return std::string(*line);
    }
    return std::nullopt;
}

std::vector<std::string> read_lastfailed(const std::string& rootdir) {
    auto text = platform::read_regular_file(cache_file_path(rootdir, "lastfailed"));
    if (!text || !platform::is_valid_utf8(*text)) return {};
    std::vector<std::string> entries;
    std::string_view rest = *text;
    while (auto line = first_accepted_line(rest)) entries.push_back(std::move(*line));
    return entries;
}

std::vector<std::string> filter_ids_outside_files(const std::vector<std::string>& previous,
                                                  const std::vector<std::string>& run_paths) {
    // An entry starts with "{p}::" exactly when some "::" in it is preceded by
    // exactly p, so looking up the text before each "::" answers for all the
    // run paths at once.
    std::unordered_set<std::string_view> paths(run_paths.begin(), run_paths.end());
    std::vector<std::string> kept;
    for (const std::string& entry : previous) {
        std::string_view id = entry;
        // A bare path is the record of a file that failed to import.
        bool ran = paths.contains(id);
        for (std::size_t at = id.find("::"); at != std::string_view::npos && !ran; at = id.find("::", at + 1)) {
            ran = paths.contains(id.substr(0, at));
        }
        if (!ran) kept.push_back(entry);
    }
    return kept;
}

void write_lastfailed(const std::string& rootdir, const std::vector<std::string>& previous,
                      const std::vector<std::string>& run_paths, const std::vector<std::string>& failures) {
    std::vector<std::string> entries = filter_ids_outside_files(previous, run_paths);
    std::unordered_set<std::string> listed(entries.begin(), entries.end());
    for (const std::string& failure : failures) {
        if (listed.insert(failure).second) entries.push_back(failure);
    }

    (void)platform::create_dirs(cache_dir_path(rootdir));
    std::string gitignore = cache_file_path(rootdir, ".gitignore");
    if (!platform::metadata(gitignore)) replace_file(gitignore, "*\n");

    std::string text = join_lines(entries);
    if (!text.empty()) text += '\n';
    replace_file(cache_file_path(rootdir, "lastfailed"), text);
}

void write_hashes(const std::string& rootdir, const FileHashes& current) {
    FileHashes merged = load_hashes(rootdir);
    for (const auto& [path, hash] : current) merged.insert_or_assign(path, hash);

    (void)platform::create_dirs(cache_dir_path(rootdir));
    std::vector<std::string> lines;
    lines.reserve(merged.size());
    for (const auto& [path, hash] : merged) lines.push_back(hash + '\t' + path);
    std::sort(lines.begin(), lines.end());  // std::string compares bytes as unsigned
    std::string text = join_lines(lines) + '\n';
    replace_file(hashes_file_path(rootdir), text);
}

}  // namespace vorn
