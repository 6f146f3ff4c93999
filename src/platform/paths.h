// Lexical path rules shared by configuration and collection. Comparison works
// on component lists: "/" and "\" both separate components, repeated
// separators and "." components after the first do not count, a leading "/"
// is a root component of its own, and every component is compared byte for
// byte. Taking a path apart for the disk (parent, final name, join) splits at
// "/" only, since on Linux "\" is an ordinary byte of a file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// The components of a path for comparison: "/" for a leading root, "." only
// as the first component of a relative path, then the names ("a//./b/" gives
// "a", "b").
std::vector<std::string_view> path_components(std::string_view path);

// Equal component lists.
bool path_equal(std::string_view a, std::string_view b);

// Whether `base`'s components are a leading part of `path`'s (a path lies
// below itself).
bool path_is_below(std::string_view path, std::string_view base);

// The longest of `dirs` that `path` lies below (itself included); none when
// it lies below none of them.
std::optional<std::string_view> deepest_dir_holding(const std::vector<std::string>& dirs, std::string_view path);

// Path order: component lists compared from the first component, each by its
// bytes in unsigned order; a proper prefix comes first. Negative, 0, positive.
int path_compare(std::string_view a, std::string_view b);
inline bool path_less(std::string_view a, std::string_view b) { return path_compare(a, b) < 0; }

// The path without its final component, trailing separators and "."
// components ignored: "/a/b" gives "/a", "/a" gives "/", "a" gives "", and
// "a/.." gives "a". None for a root or an empty path.
std::optional<std::string_view> path_parent(std::string_view path);

// The final component when it is a name: none for a root, an empty path or
// a path that ends in "..". "a/b/." gives "b".
std::optional<std::string_view> path_file_name(std::string_view path);

// `dir` joined with `name`: `name` alone when `dir` is empty or `name` is
// absolute, one "/" between them otherwise.
std::string path_join(std::string_view dir, std::string_view name);

// `path` joined to `dir`, then normalised by its text alone, as Python's
// os.path.abspath does and pytest takes its arguments: empty and "."
// components go, and ".." takes away the name before it (a root has none
// above it). Links are not followed: "a/link/.." is "a", whatever the link
// leads to. "." for a result with no component.
std::string path_absolute(std::string_view dir, std::string_view path);

}  // namespace vorn::platform
