// Following a module reference to its source file the way the import system
// would, but only on disk: first where pytest's default import mode imports
// from (the importer's base directory, which pytest puts first on sys.path,
// then the pythonpath setting's directories), then rootdir, PYTHONPATH's
// directories and rootdir/src, then the interpreter's search path. And whether a module really imports,
// asked of the probe interpreter when there is one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collector/collect_context.h"
#include "collector/module_info.h"

namespace vorn {

// The module of the first candidate file that exists and parses, or null.
// Absolute references are looked for in the roots of `project_search_roots`,
// then in the interpreter's search path.
SharedModule resolve_module(CollectContext& context, const ModuleRef& ref, std::string_view importer_dir);

// The modules of the context's `-p` plugins that can be found, in order,
// looked for as imports from rootdir (where pytest runs); looked for once
// per context.
const std::vector<SharedModule>& option_plugins(CollectContext& context);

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

// The directory pytest's default import mode puts on sys.path for a module
// in `dir`: its package base when `dir` is a package, else `dir` itself.
// None only for a package that reaches the root of the file system.
std::optional<std::string> import_basedir(std::string_view dir);

// The project roots an absolute import from a module in `importer_dir` is
// looked for in, in the order Python would look: the importer's base
// directory, the pythonpath setting's directories, rootdir, the PYTHONPATH
// directories `env_pythonpath`, rootdir/src; each once.
std::vector<std::string> project_search_roots(const Settings& settings, std::string_view importer_dir,
                                              const std::vector<std::string>& env_pythonpath);

}  // namespace vorn
