// The module statement visitor: reads the statements of one module and fills
// its ModuleInfo as it goes. It enters the blocks of module-level if, try and
// with statements, judges their conditions statically, and records the
// definitions that depend on an import flag or a function call; it never
// enters function bodies, loops or match statements. Two flags travel down:
// `active` (definitions, assignments, del and expression statements of the
// block count; imports always count) and `unconditional` (the block runs
// whenever the module is imported). A module-level skip, importorskip or call
// counts only where it is unconditional: elsewhere pytest decides when the
// module is imported. A `del` counts only where it is unconditional, and
// removes the definition before it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collector/module_info.h"
#include "collector/static_conditions.h"
#include "python/ast.h"

namespace vorn {

// `version` is the interpreter's, for version tests; null leaves them unknown.
void visit_statements(python::NodeList<python::Stmt> statements, ModuleInfo& info, ParametrizeAliases& aliases,
                      bool active, bool unconditional, const PythonVersion* version = nullptr);

// The module name of an importorskip("name", ...) call.
std::optional<std::string> importorskip_module(const python::Expr& expr);

// Names of the function and class definitions directly in the list.
std::vector<std::string> defined_names(python::NodeList<python::Stmt> statements);

// Targets of the one-name assignments directly in the list whose value is
// the literal True (`value` true) or False (`value` false).
std::vector<std::string> names_assigned_bool(python::NodeList<python::Stmt> statements, bool value);

}  // namespace vorn
