// The part of a path below a base directory, by the component rule of path
// comparison: what the text form of collected paths is made from.
#pragma once

#include <optional>
#include <string_view>

namespace vorn {

// When `base`'s components lead `path`'s, the text of `path` after them and
// the separators that follow them, unchanged ("" for the base itself);
// otherwise none.
std::optional<std::string_view> path_rest_below(std::string_view path, std::string_view base);

}  // namespace vorn
