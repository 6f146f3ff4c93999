// Function and class records; see definitions.h.
#include "collector/definitions.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "collector/static_conditions.h"
#include "params/names.h"
#include "platform/unicode.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

bool any_calls_skip(py::NodeList<py::Stmt> statements) {
    for (const py::Stmt* statement : statements) {
        if (calls_skip(*statement)) return true;
    }
    return false;
}

// A member for a class-body line such as test_x = make_test(...): a test made
// at import time, whose cases are only known when it runs.
FunctionRecord generated_member(std::string_view name) {
    FunctionRecord record;
    record.name = std::string(name);
    record.ids = ParamIds::dynamic();
    return record;
}

// Whether a decorator is a mock patch that passes its mock to the function
// as one more positional argument: patch(...) or patch.object(...) under any
// prefix, given no replacement object. What cannot be told (a starred
// argument, a ** mapping) counts as no mock, so the name stays requested.
bool passes_mock(const py::Expr& decorator) {
    const auto* call = decorator.as<py::Call>();
    if (!call) return false;
    std::size_t new_at = 0;
    if (is_named(*call->func, "patch")) {
        new_at = 1;
    } else if (const auto* access = call->func->as<py::Attribute>(); access && access->attr == "object" &&
                                                                      is_named(*access->value, "patch")) {
        new_at = 2;
    } else {
        return false;
    }
    if (call->args.size() > new_at) return false;
    for (const py::Expr* argument : call->args) {
        if (argument->is<py::Starred>()) return false;
    }
    return std::none_of(call->keywords.begin(), call->keywords.end(),
                        [](const py::Keyword* keyword) { return keyword->arg.empty() || keyword->arg == "new"; });
}

bool is_dunder_test(const py::Expr& target) {
    const auto* name = target.as<py::Name>();
    return name && name->id == "__test__";
}

MethodKind method_kind(py::NodeList<py::Expr> decorators) {
    // The outermost decorator makes the class attribute.
    if (decorators.empty()) return MethodKind::Plain;
    const py::Expr& outer = *decorators[0];
    if (is_named(outer, "classmethod")) return MethodKind::ClassMethod;
    if (is_named(outer, "property") || is_named(outer, "cached_property")) return MethodKind::Property;
    // @name.setter and its kin wrap a property again.
    if (const auto* access = outer.as<py::Attribute>()) {
        if (access->attr == "setter" || access->attr == "getter" || access->attr == "deleter") {
            return MethodKind::Property;
        }
    }
    return MethodKind::Plain;
}

// Whether a dataclass decorator leaves pytest unable to collect the class: it
// gives it an __init__, or with init=False and eq left on, takes away its
// hash (pytest then fails on the instance it makes). A keyword that is not a
// literal leaves the answer open.
bool dataclass_blocks_collection(py::NodeList<py::Expr> decorators) {
    for (const py::Expr* decorator : decorators) {
        if (!is_named(decorator_target(*decorator), "dataclass")) continue;
        const auto* call = decorator->as<py::Call>();
        if (!call) return true;
        bool init = true, eq = true, hashed = false, known = true;
        for (const py::Keyword* keyword : call->keywords) {
            const bool is_flag = keyword->arg == "init" || keyword->arg == "eq" || keyword->arg == "frozen" ||
                                 keyword->arg == "unsafe_hash";
            if (!is_flag) continue;
            const StaticTruth value = eval_static_condition(*keyword->value);
            if (value == StaticTruth::Unknown) {
                known = false;
                continue;
            }
            const bool on = value == StaticTruth::True;
            if (keyword->arg == "init") init = on;
            if (keyword->arg == "eq") eq = on;
            if (keyword->arg != "init" && keyword->arg != "eq") hashed = hashed || on;
        }
        if (known && (init || (eq && !hashed))) return true;
    }
    return false;
}

}  // namespace

FunctionRecord read_function_def(const py::FunctionDef& function, const ParametrizeAliases& aliases, bool method) {
    DecoratorInfo decorators = collect_parametrization(function.decorator_list, aliases);
    FunctionRecord record;
    record.name = std::string(function.name);
    record.arguments = requested_arguments(function, method);
    record.arguments.insert(record.arguments.end(), std::make_move_iterator(decorators.usefixtures.begin()),
                            std::make_move_iterator(decorators.usefixtures.end()));
    record.param_argnames = std::move(decorators.param_argnames);
    record.marks = std::move(decorators.marks);
    record.decorator_names = std::move(decorators.decorator_names);
    record.ids = std::move(decorators.ids);
    record.calls_skip = any_calls_skip(function.body);
    if (function.body.size() == 1) {
        const auto* ret = function.body[0]->as<py::Return>();
        if (ret && ret->value) record.static_result = eval_static_condition(*ret->value);
    }
    return record;
}

std::vector<std::string> requested_arguments(const py::FunctionDef& function, bool method) {
    const py::Arguments& parameters = *function.args;
    std::vector<std::string> names;
    names.reserve(parameters.args.size() + parameters.kwonlyargs.size());
    // The defaults belong to the last positional parameters.
    const std::size_t positional = parameters.posonlyargs.size() + parameters.args.size();
    const std::size_t first_defaulted = positional - std::min(positional, std::size_t{parameters.defaults.size()});
    for (std::size_t i = 0; i < parameters.args.size(); ++i) {
        if (parameters.posonlyargs.size() + i < first_defaulted) names.emplace_back(parameters.args[i]->arg);
    }
    for (std::size_t i = 0; i < parameters.kwonlyargs.size(); ++i) {
        const bool defaulted = i < parameters.kw_defaults.size() && parameters.kw_defaults[i] != nullptr;
        if (!defaulted) names.emplace_back(parameters.kwonlyargs[i]->arg);
    }
    std::size_t bound = 0;
    if (method && std::none_of(function.decorator_list.begin(), function.decorator_list.end(),
                               [](const py::Expr* d) { return is_named(*d, "staticmethod"); })) {
        bound = 1;
    }
    for (const py::Expr* decorator : function.decorator_list) {
        if (passes_mock(*decorator)) ++bound;
    }
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(bound, names.size())));
    return names;
}

bool calls_skip(const py::Stmt& statement) {
    switch (statement.kind) {
        case py::NodeKind::Expr: {
            const py::Expr& value = *statement.as<py::ExprStmt>()->value;
            return call_named(value, "skip") != nullptr;
        }
        case py::NodeKind::If: {
            // Only a branch that certainly runs counts: a skip under a test
            // that is not known is pytest's to decide when the code runs. An
            // elif is an If alone in the orelse before it. The chain is
            // walked here rather than by recursion, since its length is not
            // bounded the way the nesting of blocks is.
            const py::If* branch = statement.as<py::If>();
            while (true) {
                const StaticTruth test = eval_static_condition(*branch->test);
                if (test == StaticTruth::True) return any_calls_skip(branch->body);
                if (test == StaticTruth::Unknown) return false;
                const py::If* elif = branch->orelse.size() == 1 ? branch->orelse[0]->as<py::If>() : nullptr;
                if (!elif || !elif->is_elif) return any_calls_skip(branch->orelse);
                branch = elif;
            }
        }
        case py::NodeKind::With:
        case py::NodeKind::AsyncWith: return any_calls_skip(statement.as<py::With>()->body);
        case py::NodeKind::Try:
        case py::NodeKind::TryStar: {
            // The handlers and the else block run only as the body turns out.
            const auto& block = *statement.as<py::Try>();
            return any_calls_skip(block.body) || any_calls_skip(block.finalbody);
        }
        default: return false;
    }
}

ClassInfo visit_class_body(const py::ClassDef& cls, const ParametrizeAliases& aliases) {
    ClassInfo info;
    for (const py::Expr* base : cls.bases) {
        if (auto name = base_class_name(*base)) info.bases.push_back(std::move(*name));
    }
    DecoratorInfo decorators = collect_parametrization(cls.decorator_list, aliases);
    // The class's marks: its pytestmark first, then its decorators from the
    // bottom up, the order in which pytest applies them.
    DecoratorInfo class_marks;

    info.members.reserve(cls.body.size());
    for (const py::Stmt* statement : cls.body) {
        if (const auto* method = statement->as<py::FunctionDef>()) {
            if (method->name == "__init__" || method->name == "__new__") info.has_constructor = true;
            if (auto fixture = read_fixture_decorator(method->decorator_list)) {
                std::string key = fixture->name ? std::move(*fixture->name) : std::string(method->name);
                info.fixtures.insert_or_assign(
                    std::move(key), FixtureInfo{requested_arguments(*method, true), fixture->params, fixture->autouse});
                continue;
            }
            FunctionRecord record = read_function_def(*method, aliases, true);
            record.kind = method_kind(method->decorator_list);
            record.arguments.insert(record.arguments.end(), decorators.usefixtures.begin(), decorators.usefixtures.end());
            info.members.push_back(ClassMember{std::move(record)});
        } else if (const auto* nested = statement->as<py::ClassDef>()) {
            info.members.push_back(ClassMember{NestedClass{std::string(nested->name), visit_class_body(*nested, aliases)}});
        } else if (const auto* assign = statement->as<py::Assign>()) {
            const auto* target = assign->targets.size() == 1 ? assign->targets[0]->as<py::Name>() : nullptr;
            if (target && target->id == "pytestmark") {
                class_marks = collect_pytestmark(*assign->value, aliases);
                continue;
            }
            if (assign->targets.size() == 1 && is_dunder_test(*assign->targets[0])) {
                const auto* constant = assign->value->as<py::Constant>();
                info.dunder_test = constant && constant->value_kind == py::ConstantKind::True
                                       ? StaticTruth::True
                                       : (eval_static_condition(*assign->value) == StaticTruth::False ? StaticTruth::False
                                                                                                       : StaticTruth::Unknown);
                continue;
            }
            if (assign->targets.size() != 1 || !assign->value->is<py::Call>()) continue;
            if (target) {
                info.members.push_back(ClassMember{generated_member(target->id)});
            }
        }
    }
    keep_last_by_name(info.members);
    if (dataclass_blocks_collection(cls.decorator_list)) info.has_constructor = true;

    info.usefixtures = std::move(class_marks.usefixtures);
    info.usefixtures.insert(info.usefixtures.end(), decorators.usefixtures.begin(), decorators.usefixtures.end());
    info.marks = std::move(class_marks.marks);
    info.marks.insert(info.marks.end(), decorators.marks.begin(), decorators.marks.end());
    info.ids = combine_parametrizations(class_marks.ids, decorators.ids);
    info.param_argnames = std::move(class_marks.param_argnames);
    info.param_argnames.insert(info.param_argnames.end(), decorators.param_argnames.begin(),
                               decorators.param_argnames.end());
    return info;
}

std::optional<std::string> base_class_name(const py::Expr& base) { return dotted_name(base, Subscripts::Skip); }

}  // namespace vorn
