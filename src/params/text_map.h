// Hash maps and sets keyed by text. The hasher and comparison are transparent,
// so names read from a syntax tree (string_views into the source) are looked
// up without building a std::string first. Nothing may depend on the
// iteration order of these containers: whoever needs an order sorts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vorn {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

}  // namespace vorn
