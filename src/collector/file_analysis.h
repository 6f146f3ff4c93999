// File analysis: the one way a Python file becomes a ModuleInfo. The file is
// read whole, checked to be UTF-8, parsed, and visited statement by
// statement; a file that cannot be read or parsed is skipped with one
// warning line on standard error and yields nothing. Safe to call from many
// threads at once: analyses share nothing, and each warning is one write.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "collector/module_info.h"
#include "collector/static_conditions.h"
#include "platform/expected.h"
#include "python/parser.h"

namespace vorn {

// Null after a warning on standard error. `version` is the interpreter's,
// for the module's version tests; null leaves them unknown.
std::shared_ptr<const ModuleInfo> analyze_file(const std::string& path, const PythonVersion* version = nullptr);

// Parses and analyses `text`; `path` is recorded as the module's path (and
// its parent as `dir`, the base of relative imports). A syntax error is
// returned as it is: nothing of the module survives it.
Expected<std::shared_ptr<const ModuleInfo>, python::PythonSyntaxError> analyze_source(
    const std::string& path, std::string_view text, const PythonVersion* version = nullptr);

}  // namespace vorn
