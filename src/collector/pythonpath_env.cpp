// The PYTHONPATH directories; see pythonpath_env.h.
#include "collector/pythonpath_env.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {

// Trace with value "a::/b" and cwd "/w": the pieces are "a", "" and "/b", giving /w/a, /w and /b.
std::vector<std::string> pythonpath_directories(std::string_view value, std::string_view cwd) {
    std::vector<std::string> dirs;
    if (value.empty()) return dirs;
    while (true) {
        const std::size_t colon = value.find(':');
        dirs.push_back(platform::path_absolute(cwd, value.substr(0, colon)));
        // The last piece has no colon and substr took the rest, so a trailing colon yields a final
        // empty entry, that is, cwd.
        if (colon == std::string_view::npos) return dirs;
        value.remove_prefix(colon + 1);
    }
}

std::vector<std::string> environment_pythonpath() {
    const char* value = std::getenv("PYTHONPATH");
    if (value == nullptr || *value == '\0') return {};
    return pythonpath_directories(value, platform::current_dir());
}

}  // namespace vorn
