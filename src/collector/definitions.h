// Function and class records: a function definition becomes a FunctionRecord
// (the fixtures it asks for, its parametrize argument names, marks and ids,
// whether it calls skip, the static truth of a one-line return), and a class
// definition a ClassInfo (bases, members, fixtures, constructor).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collector/module_info.h"
#include "python/ast.h"

namespace vorn {

// `method`: the definition stands in a class body.
FunctionRecord read_function_def(const python::FunctionDef& function, const ParametrizeAliases& aliases,
                                 bool method = false);

// The names pytest asks fixtures for when it calls the function, as its
// getfuncargnames works them out: the ordinary and keyword-only parameters
// without a default, in order (never positional-only ones, *args or
// **kwargs); for a method that is no staticmethod, less the first (bound to
// the instance or class); less one name at the front for each mock patch
// decorator that passes its mock in.
std::vector<std::string> requested_arguments(const python::FunctionDef& function, bool method);

// Whether running the statement certainly calls skip(...): looking into with
// blocks, try bodies and final blocks, and the branches of if statements
// whose tests are statically decided; not into handlers, loops, definitions
// or expressions.
bool calls_skip(const python::Stmt& statement);

ClassInfo visit_class_body(const python::ClassDef& cls, const ParametrizeAliases& aliases);

// "mod.sub.Base" for an attribute chain over names; a subscripted base
// (Base[int]) reads as what is subscripted; none for anything else.
std::optional<std::string> base_class_name(const python::Expr& base);

}  // namespace vorn
