// The grouping of same-named test modules before chunk planning.
#include "runner/module_clash.h"

#include <unordered_map>

#include "collector/module_resolution.h"
#include "platform/paths.h"

namespace vorn {

std::string test_module_name(std::string_view abs_path) {
    const std::string_view dir = platform::path_parent(abs_path).value_or("");
    const std::optional<std::string> base = import_basedir(dir);
    std::string_view relative = abs_path;
    // The path is taken relative to the base only when it lies strictly below it: base "/r" and
    // "/r/pkg/test_a.py" leave "/pkg/test_a.py", the loop strips the slash, and the name becomes
    // "pkg.test_a".
    if (base && platform::path_is_below(abs_path, *base) && abs_path.size() > base->size()) {
        relative = abs_path.substr(base->size());
        while (relative.starts_with('/')) relative.remove_prefix(1);
    } else if (const std::size_t slash = abs_path.rfind('/'); slash != std::string_view::npos) {
        relative = abs_path.substr(slash + 1);
    }
    if (relative.ends_with(".py")) relative.remove_suffix(3);
    std::string name(relative);
    for (char& c : name) {
        if (c == '/') c = '.';
    }
    return name;
}

void group_module_clashes(std::vector<CollectedFile>& files, std::string_view import_mode, bool node_ids) {
    if (import_mode == "importlib" || files.size() < 2) return;
    // Unlike handed_to_pytest, a file that failed to parse is left out here too; files left out
    // keep an empty name and are never grouped.
    auto handed = [&](const CollectedFile& file) {
        return !file.ignored && !file.parse_failed && (!node_ids || !file.tests.empty());
    };
    // The files of each name in their run order; most names have one.
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    std::vector<std::string> names(files.size());
    bool clash = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!handed(files[i])) continue;
        names[i] = test_module_name(files[i].abs_path);
        std::vector<std::size_t>& same = by_name[names[i]];
        same.push_back(i);
        // If no name gets a second file, the early return leaves the vector untouched.
        clash = clash || same.size() > 1;
    }
    if (!clash) return;
    std::vector<CollectedFile> ordered;
    ordered.reserve(files.size());
    std::vector<bool> placed(files.size(), false);
    // Each file keeps its slot unless an earlier file of its name already pulled it forward: names
    // a, b, a give a, a (joining), b.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (placed[i]) continue;
        placed[i] = true;
        ordered.push_back(std::move(files[i]));
        if (names[i].empty()) continue;
        const std::vector<std::size_t>& same = by_name[names[i]];
        // Only the first file of a name pulls the rest; the later ones are then skipped as already
        // placed.
        if (same.size() < 2 || same.front() != i) continue;
        for (std::size_t k = 1; k < same.size(); ++k) {
            placed[same[k]] = true;
            ordered.push_back(std::move(files[same[k]]));
            // The mark keeps plan_chunks from starting a chunk at this file, so the whole group
            // lands in one chunk.
            ordered.back().joins_previous = true;
        }
    }
    files = std::move(ordered);
}

}  // namespace vorn
