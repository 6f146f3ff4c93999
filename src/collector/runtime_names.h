// Whether a module binds names of its own namespace at run time, through
// globals(), vars() or exec(), as test generators do (`globals()[name] =
// type(...)` in a loop or a class decorator): which tests it holds only
// pytest can say.
#pragma once

#include <string_view>

#include "python/ast.h"

namespace vorn {

// `text` is the module's source, so that the tree is walked only when the
// source names globals(), vars() or exec( at all.
bool binds_names_at_run_time(python::NodeList<python::Stmt> statements, std::string_view text);

}  // namespace vorn
