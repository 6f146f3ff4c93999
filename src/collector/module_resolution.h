// Following a module reference to its source file the way the import system
// would, but only on disk: the project first (rootdir, rootdir/src, the
// importer's package base), then the interpreter's search path. And whether a
// module really imports, asked of the probe interpreter when there is one.
#pragma once

#include <string>
#include <string_view>

#include "collector/collect_context.h"
#include "collector/module_info.h"

namespace vorn {

// The module of the first candidate file that exists and parses, or null.
SharedModule resolve_module(CollectContext& context, const ModuleRef& ref, std::string_view importer_dir);

// True without a probe interpreter (nothing cached then); otherwise the
// cached answer, or one import check whose answer is cached.
bool can_import(CollectContext& context, const std::string& module_name);

// The path with the extension "py": a/b/c gives a/b/c.py, a/b/c.d gives
// a/b/c.py, a/.hidden gives a/.hidden.py; unchanged without a final name or
// when it is "..".
std::string with_py_extension(std::string_view path);

// The directory that holds the topmost package around `dir`, when `dir`
// holds an "__init__.py".
std::optional<std::string> package_base(std::string_view dir);

}  // namespace vorn
