// Taking a base off the front of a path, component by component.
#include "collector/relative_path.h"

#include <vector>

#include "platform/paths.h"

namespace vorn {
namespace {

bool is_any_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<std::string_view> path_rest_below(std::string_view path, std::string_view base) {
    const std::vector<std::string_view> base_parts = platform::path_components(base);
    const std::vector<std::string_view> path_parts = platform::path_components(path);
    if (base_parts.size() > path_parts.size()) return std::nullopt;
    for (std::size_t i = 0; i < base_parts.size(); ++i) {
        if (base_parts[i] != path_parts[i]) return std::nullopt;
    }
    if (base_parts.empty()) return path;
    // Components are views into `path`, so the rest starts where the last
    // matched one ends.
    const std::string_view last = path_parts[base_parts.size() - 1];
    std::size_t pos = static_cast<std::size_t>(last.data() - path.data()) + last.size();
    while (pos < path.size() && is_any_separator(path[pos])) ++pos;
    return path.substr(pos);
}

}  // namespace vorn
