// Helpers for the collector's tests: Settings for a project directory built
// through the real configuration layer, collection of a directory into a
// path -> tests table, and fake interpreters (shell scripts) that record how
// they were called.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collector/collected_file.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"
#include "support/test_support.h"

namespace vorn::test {

Settings project_settings(const std::string& rootdir, const ConfigMap& map = {});

// rootdir-relative path -> test names, for every collected file.
using TestTable = std::map<std::string, std::vector<std::string>>;
TestTable as_table(const std::vector<CollectedFile>& files);

// Collects the whole of `rootdir` (its Settings from `map`).
TestTable collect_dir(const std::string& rootdir, const ConfigMap& map = {},
                      const std::optional<std::string>& python = std::nullopt, const std::string& mark_expr = "");

// An executable shell script at `path` that appends one line per call to
// `path`.log (its arguments, separated by a unit separator) and then runs
// `body`.
std::string write_fake_python(const std::string& path, const std::string& body);
// The calls recorded so far, each a list of arguments.
std::vector<std::vector<std::string>> fake_python_calls(const std::string& path);

}  // namespace vorn::test
