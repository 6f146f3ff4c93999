// The decisions of watch mode. Only the relevance test and canonicalization
// touch the disk; the lexical tests come first, so that the burst of
// "__pycache__" and ".vorn" writes every run makes costs no file-system query.
#include "commands/watch_batch.h"

#include <algorithm>
#include <array>

#include "collector/walk.h"
#include "platform/files.h"

namespace vorn {

namespace {

// Directories whose contents are tools' own: version control, vorn's cache,
// build output and bytecode.
constexpr std::array<std::string_view, 4> kExcludedComponents = {".git", ".vorn", "target", "__pycache__"};

bool has_py_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".py" has none.
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "py";
}

// Only the components below the watched directory count: a project that
// lives in /home/u/target/proj is watched like any other.
bool in_excluded_directory(std::string_view path, const std::vector<std::string>& watched_dirs) {
    std::size_t skip = 0;
    for (const std::string& dir : watched_dirs) {
        if (platform::path_is_below(path, dir)) skip = std::max(skip, platform::path_components(dir).size());
    }
    const std::vector<std::string_view> components = platform::path_components(path);
    // The excluded names are ASCII, so a component that is not valid UTF-8
    // can never equal one of them.
    for (std::size_t i = skip; i < components.size(); ++i) {
        if (std::find(kExcludedComponents.begin(), kExcludedComponents.end(), components[i]) !=
            kExcludedComponents.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string watch_dir_for_root(const std::string& root) {
    const std::optional<platform::FileMetadata> meta = platform::metadata(root);
    // Anything that is there and not a directory counts as a file here.
    if (!meta || meta->is_directory) return root;
    const std::optional<std::string_view> parent = platform::path_parent(root);
    if (!parent || parent->empty()) return ".";
    return std::string(*parent);
}

void collect_watch_event(const platform::WatchEvent& event, ChangeSet& changes) {
    if (event.is_error()) return;
    for (const std::string& path : event.paths) changes.insert(platform::canonicalize(path));
}

bool is_relevant_change(const std::string& path, const std::vector<std::string>& watched_dirs) {
    const std::optional<std::string_view> name = platform::path_file_name(path);
    if (!name || !has_py_extension(*name) || in_excluded_directory(path, watched_dirs)) return false;
    // A regular file in the strict sense: a FIFO or device named "x.py" is no
    // source, and handing one to collection would block on reading it.
    const std::optional<platform::FileMetadata> meta = platform::metadata(path);
    return meta && meta->is_regular;
}

std::optional<std::string> next_relevant_change(ChangeSet& changes, const std::vector<std::string>& watched_dirs) {
    while (!changes.empty()) {
        std::string path = std::move(changes.extract(changes.begin()).value());
        if (is_relevant_change(path, watched_dirs)) return path;
    }
    return std::nullopt;
}

void add_to_purge_list(std::vector<std::string>& purge, const std::vector<std::string>& kept) {
    for (const std::string& path : kept) purge.push_back(platform::to_utf8_lossy(path));
    if (purge.size() < 2) return;
    // std::string compares its chars as unsigned bytes.
    std::sort(purge.begin(), purge.end());
    purge.erase(std::unique(purge.begin(), purge.end()), purge.end());
}

std::vector<std::string> affected_test_files(const std::vector<std::string>& kept, const Settings& settings) {
    std::vector<std::string> tests;
    for (const std::string& path : kept) {
        const std::optional<std::string_view> name = platform::path_file_name(path);
        if (name && is_python_test_file(settings, path, *name)) tests.push_back(path);
    }
    return tests;
}

}  // namespace vorn
