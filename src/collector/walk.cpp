// Walking the roots of a collection. The walk reads no file contents and asks
// the filter about a directory before the walker opens it, so excluded trees
// (virtual environments, ".*", node_modules) are never listed.
#include "collector/walk.h"

#include <algorithm>
#include <optional>

#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {
namespace {

bool is_test_file(const Settings& settings, const platform::WalkItem& entry) {
    return is_python_test_file(settings, entry.path, entry.name);
}

}  // namespace

bool is_python_test_file(const Settings& settings, std::string_view path, std::string_view name) {
    if (name.empty() || !platform::is_valid_utf8(name)) return false;
    if (!name.ends_with(".py")) return false;
    return settings.python_files.matches_name(name) || settings.python_files.matches_path(path);
}

bool is_walk_dir_allowed(const Settings& settings, const platform::WalkItem& entry) {
    return entry.type != platform::WalkFileType::Directory || is_walked_dir(settings, entry.path);
}

bool is_walked_dir(const Settings& settings, std::string_view dir) {
    return !is_excluded_dir(settings, std::string(dir));
}

void sort_unique_paths(std::vector<std::string>& paths) {
    if (paths.size() < 2) return;
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return platform::path_less(a, b); });
    const auto end = std::unique(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return platform::path_equal(a, b);
    });
    paths.erase(end, paths.end());
}

std::vector<std::string> walk_test_files(const std::vector<std::string>& roots, const Settings& settings) {
    const std::string cwd = platform::current_dir();
    const platform::DiskWalker walker;
    std::vector<std::string> result;
    for (const std::string& root : roots) {
        // As pytest takes its arguments: absolute, but not through the links
        // on the way, so a root that is a link keeps its place in the project.
        const std::string path = platform::path_absolute(cwd, root);
        if (const std::optional<platform::FileMetadata> meta = platform::metadata(path); meta && meta->is_regular) {
            result.push_back(path);
            continue;
        }
        walker.walk(
            path, [&](const platform::WalkItem& entry) { return is_walk_dir_allowed(settings, entry); },
            [&](const platform::WalkItem& item) {
                // Only a regular file can hold a test module: a FIFO, a socket or a
                // device behind a test file's name (a link to /dev/zero) is passed
                // over, as pytest passes it over, before anything tries to read it.
                if (item.is_error() || item.type != platform::WalkFileType::File) return;
                if (is_test_file(settings, item)) result.emplace_back(item.path);
            });
    }
    sort_unique_paths(result);
    return result;
}

}  // namespace vorn
