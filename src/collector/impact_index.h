// The impact index of a --changed run: for every collected test file, the
// project files a change to which can change its outcome. Those are the file
// itself, the package "__init__.py" files Python runs to import it, the
// "conftest.py" files pytest loads for it, the plugins named by `-p`, every
// module it reaches through import statements (wherever they stand in a
// module: a lazy import in a function counts), from-imports (the imported
// name tried as a submodule too), star imports and pytest_plugins, and the
// configuration file when one was used. Imports are followed on disk only,
// in the directories pytest's default import mode puts on sys.path (the base
// directories of the test files and conftests, the pythonpath setting's
// directories), PYTHONPATH's directories, rootdir and rootdir/src; the
// interpreter's own search path is never looked at, so installed packages are
// not listed. Calls of the import functions with a literal name count as
// imports (import_scan.h). It may list a file too many, never one too few.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "config/settings.h"

namespace vorn {

// A test file's `CollectedFile::path` to the rootdir-relative paths ("/"
// separators; whole paths outside rootdir) it depends on, itself included.
// Thousands of test files share most of their dependencies, so each path
// text is held once and a file's set is a list of distinct numbers into it.
struct ImpactIndex {
    std::vector<std::string> paths;
    std::unordered_map<std::string, std::vector<std::uint32_t>> entries;

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    // The path texts of one entry, for readers that want them as a set.
    std::unordered_set<std::string> texts(const std::vector<std::uint32_t>& entry) const;
    // Sets the entry of a test file from path texts (each counted once).
    void set_entry(const std::string& file, const std::vector<std::string>& dependencies);
};

// One entry per file. Parses each module at most once and resolves each
// module's imports at most once, however many test files reach it; keeps
// nothing between calls. A file that cannot be read or parsed still depends
// on itself, its conftests and the configuration file; a module that does
// not parse is listed, without what it imports. `plugins` are the modules
// pytest's `-p` options load (from addopts, PYTEST_ADDOPTS and its arguments);
// `env_pythonpath` the PYTHONPATH directories pytest will see
// (pythonpath_env.h). A file's `module` is taken as its analysis; the other
// modules are parsed on the process-wide thread pool.
ImpactIndex build_impact_index(const Settings& settings, const std::vector<CollectedFile>& files,
                               const std::vector<std::string>& plugins = {},
                               const std::vector<std::string>& env_pythonpath = {});

}  // namespace vorn
