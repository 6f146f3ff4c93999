// What names from Python's builtins and standard library, and from attrs,
// mean to pytest's collection, known without an interpreter: the bases that
// give a class a constructor of their own (exceptions, dict, str, NamedTuple,
// namedtuple(...), Enum, ...), which pytest refuses in a test class; the
// class decorators that leave a class uncollectable (a dataclass or attrs
// class with an __init__, or one made unhashable); and values that are
// certainly no callable (literals, displays, dict(...)), which pytest never
// takes for a test. A builtin's name counts only while the module's imports
// bind it to nothing else.
#pragma once

#include <optional>
#include <string_view>

#include "collector/static_conditions.h"
#include "python/ast.h"

namespace vorn {

// Whether a class with this base expression has an __init__ or __new__
// other than object's, by that base alone.
bool base_gives_constructor(const python::Expr& base, const StaticScope& scope);

// Whether a dataclass or attrs decorator of the class leaves pytest unable to
// collect it: it gives the class an __init__, or with init=False and eq left
// on takes away its hash (pytest then fails on the instance it makes). A
// keyword that is not a literal leaves the answer open (false).
bool decorators_block_collection(python::NodeList<python::Expr> decorators, const StaticScope& scope);

// The builtin a call's callee names ("dict" for dict(...) or
// builtins.dict(...)), when the name is not rebound by the module's imports.
std::optional<std::string_view> builtin_callee(const python::Call& call, const StaticScope& scope);

// Whether `value` certainly evaluates to something that is not callable: a
// literal, a display, a comprehension, or a call of a builtin type that
// makes plain instances (dict(...), list(...), set(), str(...), ...).
bool is_certainly_not_callable(const python::Expr& value, const StaticScope& scope);

}  // namespace vorn
