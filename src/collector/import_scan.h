// Every import statement of a module, wherever it stands: at module level, in
// function and class bodies, in loops, with, try and match blocks, in
// branches that are statically dead. The module visitor records what a
// module binds once imported; this scan records what it may import at all,
// for the --changed impact index, where listing a module too many costs a
// rerun and missing one costs a stale result.
#pragma once

#include <string_view>
#include <vector>

#include "collector/module_info.h"
#include "python/ast.h"

namespace vorn {

// The references of every import statement in `statements` and the blocks
// nested in them, in source order: `import a.b` gives Absolute(a.b);
// `from S import n` gives S and the name taken as a submodule of S (S.n, or
// the path S/n for a relative S); `from S import *` gives S. Relative sources
// are worked out from `module_dir` as the statement visitor does.
std::vector<ModuleRef> scan_import_refs(python::NodeList<python::Stmt> statements, std::string_view module_dir);

}  // namespace vorn
