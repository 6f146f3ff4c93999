// The front of the collection pipeline, shared by `collect` and `run`:
// selectors split off "path::name" arguments, rootdir and Settings settled
// (configuration file, else setup.py, else the common ancestor), the mark
// expression parsed, the roots chosen (arguments, else testpaths when run
// from rootdir, else the invocation directory), the collection run, then
// --ignore and the selectors applied to what it found. What it passes over
// that pytest would stop on comes back as warnings for the command to print.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collector/collected_file.h"
#include "config/pytest_options.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"
#include "platform/expected.h"

namespace vorn {

struct CollectionResult {
    std::vector<CollectedFile> files;  // after --ignore and the selectors
    std::vector<std::string> roots;    // as handed to collect_tests
    Settings settings;
    std::optional<SelectionExpr> mark_expr;  // already applied; kept for watch reruns
    // What pytest makes of the configuration's addopts, PYTEST_ADDOPTS and
    // the arguments it is given.
    PytestOptions pytest_options;
    // What was passed over (a path that is not there, an interpreter that
    // cannot be started, a configuration file pytest would refuse), each to
    // be printed as "vorn: warning: {}".
    std::vector<std::string> warnings;
};

// `env_addopts` is the text of PYTEST_ADDOPTS and `pytest_args` what pytest
// is given besides (for a run, the texts after "--"). The mark expression is
// `marker`, else pytest's last -m. What pytest's own --ignore, --ignore-glob
// and --deselect leave out is left out here too. Errors: "invalid -m
// expression: {}".
Expected<CollectionResult> collect_project(std::vector<std::string> paths, const std::optional<std::string>& python,
                                           const std::optional<std::string>& marker,
                                           const std::vector<std::string>& ignore, std::string_view env_addopts = {},
                                           std::span<const std::string> pytest_args = {});

// What pytest's --ignore and --ignore-glob (cwd-relative, as pytest makes them
// absolute) and --deselect (prefixes of rootdir-relative node IDs) leave out
// of `files`. A path pytest is given itself (one of `roots`) is never
// ignored, nor is anything above one; the directories between a root and a
// file are tested as pytest's walk tests them.
void apply_pytest_exclusions(std::vector<CollectedFile>& files, const PytestOptions& options,
                             const std::vector<std::string>& roots, const std::string& invocation_dir);

std::string common_ancestor(const std::string& invocation_dir, const std::vector<std::string>& paths);
std::vector<std::string> dirs_from_args(const std::vector<std::string>& roots, const std::string& invocation_dir);
std::vector<std::string> normalize_existing(const std::vector<std::string>& paths);

// Whether test name `test` is kept by `selector`: equal, or the selector
// followed by "::" or "[".
bool selector_keeps(std::string_view test, std::string_view selector);

}  // namespace vorn
