// The state one collection shares between discovery, module resolution and
// import checks: the module cache (each Python file analysed at most once,
// unusable files remembered as none), the import cache, the interpreter's
// search path once fetched, and the Settings. A context lives on the thread
// that made it and for one collection only; nothing is ever evicted.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "collector/module_info.h"
#include "collector/static_conditions.h"
#include "config/settings.h"
#include "keyword/test_keywords.h"
#include "params/text_map.h"

namespace vorn {

using SharedModule = std::shared_ptr<const ModuleInfo>;

class ClassOrders;
class InterpreterAnswers;

// Hashing and equality of paths by their component lists, so "a/b", "a//b",
// "a/./b" and "a\b" are one key. Keys are never canonicalized.
struct PathKeyHash {
    std::size_t operator()(std::string_view path) const noexcept;
};
struct PathKeyEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Path -> module, or none for a path that is not a regular file or cannot be
// read or parsed.
using ModuleCache = std::unordered_map<std::string, SharedModule, PathKeyHash, PathKeyEqual>;

struct CollectContext {
    CollectContext(std::optional<std::string> python_program, const Settings& collection_settings);
    CollectContext(const CollectContext&) = delete;
    CollectContext& operator=(const CollectContext&) = delete;
    ~CollectContext();

    std::optional<std::string> python;                 // the probe interpreter; none: never start one
    std::optional<std::vector<std::string>> sys_path;  // fetched by the first lookup that needs it
    std::optional<PythonVersion> python_version;       // the probe interpreter's; none: version tests stay unknown
    bool interpreter_queried = false;                  // python_version has been asked for
    const Settings& settings;                          // borrowed for the life of the context
    std::vector<std::string> env_pythonpath;           // PYTHONPATH's directories, searched as pythonpath's
    std::vector<std::string> argument_roots;           // the walk's roots, absolute: what pytest is given
    ModuleCache module_cache;
    TextMap<bool> import_cache;                        // dotted module name -> importable
    // Importer directory -> where its absolute imports are looked for. The
    // roots take a look for __init__.py up the directory, and every import
    // of every module in one directory asks for the same list.
    TextMap<std::vector<std::string>> search_roots;
    // Where discovery notes the -k keywords of the tests it lists, for the
    // file at hand; none: not noted.
    TestKeywordMap* test_keywords = nullptr;
    // The probe interpreter's answers, asked in the background while the
    // walked files were parsed (interpreter_answers.h); none: asked here.
    std::unique_ptr<InterpreterAnswers> interpreter;
    // The classes met while following bases, each resolved and linearized
    // once (class_order.h); made on first use.
    std::unique_ptr<ClassOrders> class_orders;
    // The plugins pytest's `-p` options load, by name, and their modules once
    // looked for (option_plugins, module_resolution.h).
    std::vector<std::string> plugin_names;
    std::optional<std::vector<SharedModule>> plugin_modules;
};

// The cached module for `path`; on a miss, analyses it when it is a regular
// file (warning once when it cannot be read or parsed) and caches the answer.
// A module with version tests is read with the interpreter's version.
SharedModule get_module(CollectContext& context, const std::string& path);

// Asks the probe interpreter its version and search path (one interpreter
// answers both), at most once per context; nothing without an interpreter.
void query_python_version(CollectContext& context);

// The interpreter's search path, asked for on first use; empty without an
// interpreter or when its answer cannot be read.
const std::vector<std::string>& interpreter_search_path(CollectContext& context);

// `module` read again with the interpreter's version when it has version
// tests and the version can be known; otherwise `module` itself.
SharedModule with_python_version(CollectContext& context, const std::string& path, SharedModule module);

// Stores `module` (none included) under `path`; returns the previous value.
std::optional<SharedModule> insert_module(ModuleCache& cache, std::string path, SharedModule module);

// The "conftest.py" modules from `dir` up to and including rootdir, nearest
// first. A directory outside rootdir, or any directory when the Settings say
// conftests above rootdir count, runs up to the root of the path.
std::vector<SharedModule> conftest_chain(CollectContext& context, std::string_view dir);

}  // namespace vorn
