// The impact index of a --changed run: for every collected test file, the
// project files a change to which can change its outcome. Those are the file
// itself, the "conftest.py" files from its directory up to rootdir, every
// module under rootdir that it reaches through imports, from-imports (the
// imported name tried as a submodule too), star imports and pytest_plugins,
// and the configuration file when one was used. Imports are followed on disk
// only, in rootdir, rootdir/src and the importer's package base; installed
// packages are never listed.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "config/settings.h"

namespace vorn {

// A test file's `CollectedFile::path` to the rootdir-relative paths ("/"
// separators; whole paths outside rootdir) it depends on, itself included.
using ImpactIndex = std::unordered_map<std::string, std::unordered_set<std::string>>;

// One entry per file. Parses each module at most once and resolves each
// module's imports at most once, however many test files reach it; keeps
// nothing between calls. A file that cannot be read or parsed still depends
// on itself, its conftests and the configuration file.
ImpactIndex build_impact_index(const Settings& settings, const std::vector<CollectedFile>& files);

}  // namespace vorn
