// Name recognition on syntax trees; see names.h.
#include "params/names.h"

#include <algorithm>

#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

// Attribute parts are collected outermost first, so they are joined in reverse: for a.b.c the walk
// pushes "c" then "b", reaches the Name a, and builds "a.b.c".
std::optional<std::string> dotted_name(const py::Expr& expr, Subscripts subscripts) {
    // Walk down the chain first, so that a long chain costs no recursion.
    std::vector<std::string_view> parts;
    const py::Expr* node = &expr;
    while (true) {
        if (const auto* attribute = node->as<py::Attribute>()) {
            parts.push_back(attribute->attr);
            node = attribute->value;
        } else if (const auto* subscript = node->as<py::Subscript>(); subscript && subscripts == Subscripts::Skip) {
            node = subscript->value;
        } else {
            break;
        }
    }
    // Whatever the chain ends on must be a plain Name, so a chain over a call or literal gives
    // none.
    const auto* base = node->as<py::Name>();
    if (!base) return std::nullopt;
    std::string text(base->id);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        text += '.';
        text += *part;
    }
    return text;
}

bool is_named(const py::Expr& expr, std::string_view name) {
    if (const auto* n = expr.as<py::Name>()) return n->id == name;
    // Only the last attribute is compared, so any prefix matches.
    if (const auto* attribute = expr.as<py::Attribute>()) return attribute->attr == name;
    return false;
}

const py::Call* call_named(const py::Expr& expr, std::string_view name) {
    const auto* call = expr.as<py::Call>();
    return call && is_named(*call->func, name) ? call : nullptr;
}

const py::Expr& decorator_target(const py::Expr& decorator) {
    // For @fixture(scope="module") this yields the callee fixture, so called and bare decorators
    // read alike.
    if (const auto* call = decorator.as<py::Call>()) return *call->func;
    return decorator;
}

void string_literals(std::vector<std::string>& out, py::NodeList<py::Expr> elements) {
    for (const py::Expr* element : elements) {
        if (auto text = py::string_literal_text(element)) out.emplace_back(*text);
    }
}

bool all_string_literals(py::NodeList<py::Expr> elements) {
    // An empty list counts as all string literals.
    return std::all_of(elements.begin(), elements.end(),
                       [](const py::Expr* element) { return py::string_literal_text(*element).has_value(); });
}

// The pointer refers into `expr`'s own node and lives only as long as it.
const py::NodeList<py::Expr>* sequence_elements(const py::Expr& expr) {
    if (const auto* list = expr.as<py::List>()) return &list->elts;
    if (const auto* tuple = expr.as<py::Tuple>()) return &tuple->elts;
    return nullptr;
}

}  // namespace vorn
