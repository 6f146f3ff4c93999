// The test file walk: collection roots to the sorted, duplicate-free list of
// test files. A root that is a regular file is taken as it is; a directory is
// walked with every link followed and nothing hidden or ignored, pruned only
// by the norecursedirs rule; a walked file is a test file when its name ends
// in ".py" and matches python_files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/dir_walker.h"

namespace vorn {

// Absolute paths (when the current directory can be read), below each root
// made absolute and normalised by its text (links kept, as pytest keeps
// them), in path order.
std::vector<std::string> walk_test_files(const std::vector<std::string>& roots, const Settings& settings);

// Whether a file is a test file by python_files: its final name `name` is
// valid UTF-8, ends in ".py" and matches a name pattern, or `path` (absolute)
// matches a path pattern.
bool is_python_test_file(const Settings& settings, std::string_view path, std::string_view name);

// The walk's rule for a directory below a root, by the path the walk reaches
// it under (links kept): it is entered unless is_excluded_dir refuses it.
// Safe to call from several threads at once.
bool is_walked_dir(const Settings& settings, std::string_view dir);

// The walker's filter: a directory is entered by is_walked_dir; every other
// entry passes.
bool is_walk_dir_allowed(const Settings& settings, const platform::WalkItem& entry);

// Sorts into path order (stably) and drops each path equal to the one before.
void sort_unique_paths(std::vector<std::string>& paths);

}  // namespace vorn
