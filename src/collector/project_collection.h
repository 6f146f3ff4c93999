// The front of the collection pipeline, shared by `collect` and `run`:
// selectors split off "path::name" arguments, rootdir and Settings settled
// (configuration file, else setup.py, else the common ancestor), the mark
// expression parsed, the roots chosen (arguments, else testpaths when run
// from rootdir, else the invocation directory), the collection run, then
// --ignore and the selectors applied to what it found. What it passes over
// that pytest would stop on comes back as warnings for the command to print.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/collected_file.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"
#include "platform/expected.h"

namespace vorn {

struct CollectionResult {
    std::vector<CollectedFile> files;  // after --ignore and the selectors
    std::vector<std::string> roots;    // as handed to collect_tests
    Settings settings;
    std::optional<SelectionExpr> mark_expr;  // already applied; kept for watch reruns
    // What was passed over (a path that is not there, an interpreter that
    // cannot be started, a configuration file pytest would refuse), each to
    // be printed as "vorn: warning: {}".
    std::vector<std::string> warnings;
};

// Errors: "invalid -m expression: {}".
Expected<CollectionResult> collect_project(std::vector<std::string> paths, const std::optional<std::string>& python,
                                           const std::optional<std::string>& marker,
                                           const std::vector<std::string>& ignore);

// The last value of `flag` ("-k" or "-m") in `args`: the element after a bare
// flag, or the rest of a "flag=value" element.
std::optional<std::string> last_option_value(const std::vector<std::string>& args, std::string_view flag);

std::string common_ancestor(const std::string& invocation_dir, const std::vector<std::string>& paths);
std::vector<std::string> dirs_from_args(const std::vector<std::string>& roots, const std::string& invocation_dir);
std::vector<std::string> normalize_existing(const std::vector<std::string>& paths);

// Whether test name `test` is kept by `selector`: equal, or the selector
// followed by "::" or "[".
bool selector_keeps(std::string_view test, std::string_view selector);

}  // namespace vorn
