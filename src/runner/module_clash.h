// Test files that pytest imports under one module name. Under its default
// import modes ("prepend", "append") a test file outside a package is the
// module named by its file name, and one inside packages is named from the
// topmost package down; two files with one name make pytest stop with
// "import file mismatch" when it meets both in one session. vorn keeps such
// files in one chunk, so that pytest reports it whatever the chunk size, the
// worker count or the mode. ("importlib" imports each file by its path.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collector/collected_file.h"

namespace vorn {

// The module name pytest's default import modes give the file at `abs_path`:
// its path from its import base directory (the directory that holds its
// topmost package, else its own directory), ".py" dropped, "/" read as ".".
std::string test_module_name(std::string_view abs_path);

// Moves every file that shares its module name with an earlier one to just
// after the first file of that name, marked `joins_previous`, and keeps the
// order otherwise. Files pytest is never handed (ignored, or without
// tests when `node_ids`) stay where they are. Does nothing under the
// "importlib" import mode.
void group_module_clashes(std::vector<CollectedFile>& files, std::string_view import_mode, bool node_ids);

}  // namespace vorn
