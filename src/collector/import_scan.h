// Every import of a module that its source names, wherever it stands: import
// statements at module level, in function and class bodies, in loops, with,
// try and match blocks, in branches that are statically dead; and calls of
// the import functions with a literal module name (importlib.import_module,
// __import__, pytest.importorskip), wherever the call stands. The module
// visitor records what a module binds once imported; this scan records what
// it may import at all, for the --changed impact index, where listing a
// module too many costs a rerun and missing one costs a stale result.
#pragma once

#include <string_view>
#include <vector>

#include "collector/module_info.h"
#include "python/ast.h"

namespace vorn {

// The references of every import in `statements` and the blocks nested in
// them, in source order: `import a.b` gives Absolute(a.b); `from S import n`
// gives S and the name taken as a submodule of S (S.n, or the path S/n for a
// relative S); `from S import *` gives S. A call gives what the statement it
// stands for would: import_module("a.b") and __import__("a.b") Absolute(a.b),
// __import__("a", fromlist=["b"]) also a.b, a relative name (".b" with the
// package given as a literal, __package__ or __name__) the module it names.
// Relative sources are worked out from `module_dir` as the statement visitor
// does. `source` is the module's text: expressions are looked into only when
// it names one of the import functions.
std::vector<ModuleRef> scan_import_refs(python::NodeList<python::Stmt> statements, std::string_view module_dir,
                                        std::string_view source);

}  // namespace vorn
