// Function and class records: a function definition becomes a FunctionRecord
// (the fixtures it asks for, its parametrize argument names, marks and ids,
// whether it calls skip, the static truth of a one-line return), and a class
// definition a ClassInfo (bases, members, fixtures, constructor: its own, one
// from a known base or a class-making decorator).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collector/module_info.h"
#include "collector/static_conditions.h"
#include "python/ast.h"

namespace vorn {

// `method`: the definition stands in a class body.
FunctionRecord read_function_def(const python::FunctionDef& function, const ParametrizeAliases& aliases,
                                 bool method = false);

// The parameters pytest asks fixtures for, as its getfuncargnames works them
// out: the ordinary and keyword-only ones without a default, in order (never
// positional-only ones, *args or **kwargs).
std::vector<std::string> parameter_names(const python::Arguments& parameters);

// The names pytest asks fixtures for when it calls the function: its
// parameter_names; for a method that is no staticmethod, less the first
// (bound to the instance or class); less one name at the front for each mock
// patch decorator that passes its mock in.
std::vector<std::string> requested_arguments(const python::FunctionDef& function, bool method);

// Whether running the statement certainly calls skip(...): looking into with
// blocks, try bodies and final blocks, and the branches of if statements
// whose tests are statically decided; not into handlers, loops, definitions
// or expressions.
bool calls_skip(const python::Stmt& statement);

// `scope` judges the conditions of the body's if statements and tells what
// the names of bases and builtins stand for; `module_classes`, the classes
// the module defined before this one, lets a method of one of them be taken
// over by name (test_x = Other.test_y).
ClassInfo visit_class_body(const python::ClassDef& cls, const ParametrizeAliases& aliases,
                           const StaticScope& scope = {}, const TextMap<ClassInfo>* module_classes = nullptr);

// "mod.sub.Base" for an attribute chain over names; a subscripted base
// (Base[int]) reads as what is subscripted; none for anything else.
std::optional<std::string> base_class_name(const python::Expr& base);

}  // namespace vorn
