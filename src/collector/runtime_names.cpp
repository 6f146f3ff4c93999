// The run-time name binding check of runtime_names.h: a subscript assignment
// to globals() or vars() under a name that is not a string literal, their
// update(...) or setdefault(...), or a call of exec(...) (numpy writes test
// classes as text and runs it), anywhere in the module, functions included.
#include "collector/runtime_names.h"

#include "python/ast_walk.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// globals() or vars() called without arguments: the module's namespace
// (inside a function, vars() is its locals, which a test generator rarely
// fills; counting it too errs on pytest's side).
bool is_namespace_call(const py::Expr& expr) {
    const auto* call = expr.as<py::Call>();
    if (!call || !call->args.empty() || !call->keywords.empty()) return false;
    const auto* name = call->func->as<py::Name>();
    return name && (name->id == "globals" || name->id == "vars");
}

bool binds_through_namespace(const py::Expr& target) {
    const auto* subscript = target.as<py::Subscript>();
    return subscript && is_namespace_call(*subscript->value) && !py::string_literal_text(*subscript->slice);
}

// Whether the source calls something named globals, vars or exec at all:
// one pass over the opening parentheses, so that most modules cost no walk.
bool may_name_namespace_tools(std::string_view text) {
    for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
        const std::string_view before = text.substr(0, at);
        if (before.ends_with("globals") || before.ends_with("vars") || before.ends_with("exec")) return true;
    }
    return false;
}

}  // namespace

bool binds_names_at_run_time(py::NodeList<py::Stmt> statements, std::string_view text) {
    if (!may_name_namespace_tools(text)) return false;
    bool found = false;
    py::walk_nodes(statements, [&](const py::Node& node) {
        if (found) return false;
        if (const auto* assign = node.as<py::Assign>()) {
            for (const py::Expr* target : assign->targets) found = found || binds_through_namespace(*target);
        } else if (const auto* call = node.as<py::Call>()) {
            const auto* method = call->func->as<py::Attribute>();
            const auto* function = call->func->as<py::Name>();
            found = (method && (method->attr == "update" || method->attr == "setdefault") &&
                     is_namespace_call(*method->value)) ||
                    (function && function->id == "exec" && !call->args.empty());
        }
        return !found;
    });
    return found;
}

}  // namespace vorn
