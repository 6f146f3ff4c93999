// The decisions of watch mode. Only the relevance test touches the disk (the
// walk rule looks for a virtual environment's marker, and the file itself
// must exist); the lexical tests come first, so that the burst of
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

bool is_tool_dir_name(std::string_view name) {
    return std::find(kExcludedComponents.begin(), kExcludedComponents.end(), name) != kExcludedComponents.end();
}

bool has_py_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".py" has none.
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "py";
}

// The deepest watched directory holding `path`; none when none does. Only
// the directories below it count: a project that lives in /home/u/target/proj
// or /home/u/.local/proj is watched like any other.
std::optional<std::string_view> watched_base(std::string_view path, const std::vector<std::string>& watched_dirs) {
    std::optional<std::string_view> base;
    std::size_t depth = 0;
    for (const std::string& dir : watched_dirs) {
        const std::size_t components = platform::path_components(dir).size();
        if (platform::path_is_below(path, dir) && (!base || components > depth)) {
            base = dir;
            depth = components;
        }
    }
    return base;
}

// The directories of `path` below `base` (every one when there is none),
// deepest first, until `visit` says false; false then.
template <typename Visit>
bool all_dirs_below(std::string_view path, std::optional<std::string_view> base, Visit visit) {
    for (std::optional<std::string_view> dir = platform::path_parent(path);
         dir && !dir->empty() && !(base && platform::path_equal(*dir, *base)); dir = platform::path_parent(*dir)) {
        if (!visit(*dir)) return false;
    }
    return true;
}

bool in_tool_directory(std::string_view path, std::optional<std::string_view> base) {
    // The excluded names are ASCII, so a name that is not valid UTF-8 can
    // never equal one of them.
    return !all_dirs_below(path, base, [](std::string_view dir) {
        const std::optional<std::string_view> name = platform::path_file_name(dir);
        return !name || !is_tool_dir_name(*name);
    });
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

bool is_watched_dir(const Settings& settings, std::string_view dir) {
    const std::optional<std::string_view> name = platform::path_file_name(dir);
    if (name && is_tool_dir_name(*name)) return false;
    return is_walked_dir(settings, dir);
}

void collect_watch_event(const platform::WatchEvent& event, ChangeSet& changes) {
    if (event.is_error()) return;
    for (const std::string& path : event.paths) changes.insert(path);
}

bool is_relevant_change(const std::string& path, const std::vector<std::string>& watched_dirs,
                        const Settings& settings) {
    const std::optional<std::string_view> name = platform::path_file_name(path);
    if (!name || !has_py_extension(*name)) return false;
    const std::optional<std::string_view> base = watched_base(path, watched_dirs);
    if (in_tool_directory(path, base)) return false;
    // The walk's rule, checked again here: a directory watched before the
    // rule came to refuse it (a virtual environment gets its marker file
    // after its first directories) still brings events.
    if (!all_dirs_below(path, base, [&](std::string_view dir) { return is_walked_dir(settings, dir); })) return false;
    // A regular file in the strict sense: a FIFO or device named "x.py" is no
    // source, and handing one to collection would block on reading it.
    const std::optional<platform::FileMetadata> meta = platform::metadata(path);
    return meta && meta->is_regular;
}

std::optional<std::string> next_relevant_change(ChangeSet& changes, const std::vector<std::string>& watched_dirs,
                                                const Settings& settings) {
    while (!changes.empty()) {
        std::string path = std::move(changes.extract(changes.begin()).value());
        if (is_relevant_change(path, watched_dirs, settings)) return path;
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
