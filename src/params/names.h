// How decorators and calls are recognised by name in a syntax tree: the dotted
// text of a name or attribute chain, "named X" (a Name X, or any attribute
// whose last part is X, whatever stands before it), and the texts of string
// literals in an expression list. Shared by the decorator readers here and by
// the module analysis in collector/.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/ast.h"

namespace vorn {

enum class Subscripts : bool { Stop, Skip };

// "a" for the Name a, "a.b.c" for an attribute chain over a Name; none for
// anything else (a chain over a call, a literal, ...). A subscript ends the
// chain without a name, unless `subscripts` is Skip: then x[i] reads as x,
// as a generic base class Base[T] reads as Base.
std::optional<std::string> dotted_name(const python::Expr& expr, Subscripts subscripts = Subscripts::Stop);

// Calls visit(segment) for every segment of the dotted name of `expr`, the
// last first, without building its text; false when it has none (what was
// visited then is to be ignored).
template <typename Visit>
bool visit_dotted_segments(const python::Expr& expr, Visit&& visit) {
    const python::Expr* node = &expr;
    while (const auto* attribute = node->template as<python::Attribute>()) {
        visit(attribute->attr);
        node = attribute->value;
    }
    const auto* base = node->template as<python::Name>();
    if (!base) return false;
    visit(base->id);
    return true;
}

// A Name whose identifier is `name`, or an Attribute whose attribute is
// `name`: pytest.importorskip, importorskip and x.y.importorskip all count.
bool is_named(const python::Expr& expr, std::string_view name);

// The call itself when `expr` is a Call whose callee is named `name`.
const python::Call* call_named(const python::Expr& expr, std::string_view name);

// What a decorator names: the callee of a call, else the decorator itself.
const python::Expr& decorator_target(const python::Expr& decorator);

// Appends the text of every string-literal element, in order; other elements
// are skipped.
void string_literals(std::vector<std::string>& out, python::NodeList<python::Expr> elements);

// Whether every element is a string literal.
bool all_string_literals(python::NodeList<python::Expr> elements);

// The elements of a List or Tuple; null for any other expression.
const python::NodeList<python::Expr>* sequence_elements(const python::Expr& expr);

}  // namespace vorn
