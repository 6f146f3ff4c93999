// Function and class records; see definitions.h.
#include "collector/definitions.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "collector/known_objects.h"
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

std::vector<std::string> parameter_names(const py::Arguments& parameters) {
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
    return names;
}

std::vector<std::string> requested_arguments(const py::FunctionDef& function, bool method) {
    std::vector<std::string> names = parameter_names(*function.args);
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

namespace {

// Reads the statements of one class body into a ClassInfo. Blocks of if, try
// and with statements count as the body itself where they may run: the
// branch a certain condition takes, every branch of an undecided one, a try's
// body, else and finally blocks (not its handlers), a with statement's body.
struct ClassBodyReader {
    ClassInfo& info;
    const ParametrizeAliases& aliases;
    const StaticScope& scope;
    const DecoratorInfo& decorators;
    DecoratorInfo& class_marks;
    const TextMap<ClassInfo>* module_classes = nullptr;
    // Names in the body bound to one of the module's classes (LCT = Other).
    TextMap<const ClassInfo*> class_aliases{};
    // False inside a branch of a test vorn cannot decide: what is defined
    // there counts, what would hide or stop collection does not.
    bool sure = true;

    void read(py::NodeList<py::Stmt> statements);
    void method(const py::FunctionDef& function);
    void assign(const py::Assign& assign);
    void if_statement(const py::If& statement);
    // The earlier method of that name, for an alias (test_b = test_a).
    const FunctionRecord* earlier_method(std::string_view name) const;
    // The method an attribute of one of the module's classes names, for an
    // alias (test_b = Other.test_a); none when it is not surely one.
    const FunctionRecord* other_class_method(const py::Attribute& attribute) const;
    const ClassInfo* module_class(std::string_view name) const;
    void add_attribute(std::string_view name, MethodKind kind, ParamIds ids);
};

void ClassBodyReader::read(py::NodeList<py::Stmt> statements) {
    for (const py::Stmt* statement : statements) {
        switch (statement->kind) {
            case py::NodeKind::FunctionDef:
            case py::NodeKind::AsyncFunctionDef: method(*statement->as<py::FunctionDef>()); break;
            case py::NodeKind::ClassDef: {
                const auto& nested = *statement->as<py::ClassDef>();
                info.members.push_back(
                    ClassMember{NestedClass{std::string(nested.name), visit_class_body(nested, aliases, scope, module_classes)}});
                break;
            }
            case py::NodeKind::Assign: assign(*statement->as<py::Assign>()); break;
            case py::NodeKind::If: if_statement(*statement->as<py::If>()); break;
            case py::NodeKind::With:
            case py::NodeKind::AsyncWith: read(statement->as<py::With>()->body); break;
            case py::NodeKind::Try:
            case py::NodeKind::TryStar: {
                const auto& block = *statement->as<py::Try>();
                read(block.body);
                read(block.orelse);
                read(block.finalbody);
                break;
            }
            default: break;
        }
    }
}

void ClassBodyReader::method(const py::FunctionDef& function) {
    if (function.name == "__init__" || function.name == "__new__") info.has_constructor = true;
    if (auto fixture = read_fixture_decorator(function.decorator_list)) {
        std::string key = fixture->name ? std::move(*fixture->name) : std::string(function.name);
        info.fixtures.insert_or_assign(
            std::move(key), FixtureInfo{requested_arguments(function, true), fixture->params, fixture->autouse});
        return;
    }
    FunctionRecord record = read_function_def(function, aliases, true);
    record.kind = method_kind(function.decorator_list);
    record.arguments.insert(record.arguments.end(), decorators.usefixtures.begin(), decorators.usefixtures.end());
    info.members.push_back(ClassMember{std::move(record)});
}

const FunctionRecord* ClassBodyReader::earlier_method(std::string_view name) const {
    for (auto it = info.members.rbegin(); it != info.members.rend(); ++it) {
        if (it->name() == name) return it->method();
    }
    return nullptr;
}

const ClassInfo* ClassBodyReader::module_class(std::string_view name) const {
    if (const auto alias = class_aliases.find(name); alias != class_aliases.end()) return alias->second;
    if (!module_classes) return nullptr;
    const auto found = module_classes->find(name);
    return found == module_classes->end() ? nullptr : &found->second;
}

const FunctionRecord* ClassBodyReader::other_class_method(const py::Attribute& attribute) const {
    const auto* owner = attribute.value->as<py::Name>();
    const ClassInfo* cls = owner ? module_class(owner->id) : nullptr;
    if (!cls) return nullptr;
    for (auto it = cls->members.rbegin(); it != cls->members.rend(); ++it) {
        if (it->name() != attribute.attr) continue;
        const FunctionRecord* method = it->method();
        // Through the class, a plain function; anything else is not surely one.
        return method && method->kind == MethodKind::Plain ? method : nullptr;
    }
    return nullptr;
}

void ClassBodyReader::add_attribute(std::string_view name, MethodKind kind, ParamIds ids) {
    FunctionRecord record;
    record.name = std::string(name);
    record.kind = kind;
    record.ids = std::move(ids);
    info.members.push_back(ClassMember{std::move(record)});
}

void ClassBodyReader::assign(const py::Assign& assign) {
    const auto* target = assign.targets.size() == 1 ? assign.targets[0]->as<py::Name>() : nullptr;
    if (!target) return;
    const py::Expr& value = *assign.value;
    if (target->id == "pytestmark") {
        if (sure) class_marks = collect_pytestmark(value, aliases);
        return;
    }
    if (target->id == "__test__" && !sure) {
        info.dunder_test = StaticTruth::Unknown;
        return;
    }
    if (target->id == "__test__") {
        const auto* constant = value.as<py::Constant>();
        info.dunder_test = constant && constant->value_kind == py::ConstantKind::True
                               ? StaticTruth::True
                               : (eval_static_condition(value, scope) == StaticTruth::False ? StaticTruth::False
                                                                                           : StaticTruth::Unknown);
        return;
    }
    // A name bound to what is no function hides a method of that name, here
    // and in the bases, and is no test itself.
    if (is_certainly_not_callable(value, scope)) {
        if (sure) add_attribute(target->id, MethodKind::Data, ParamIds());
        return;
    }
    if (const auto* source = value.as<py::Name>()) {
        if (const FunctionRecord* aliased = earlier_method(source->id)) {
            FunctionRecord record = *aliased;
            record.name = std::string(target->id);
            info.members.push_back(ClassMember{std::move(record)});
        } else if (const ClassInfo* cls = module_class(source->id)) {
            class_aliases.insert_or_assign(std::string(target->id), cls);
        }
        return;
    }
    if (const auto* attribute = value.as<py::Attribute>()) {
        if (const FunctionRecord* aliased = other_class_method(*attribute)) {
            FunctionRecord record = *aliased;
            record.name = std::string(target->id);
            info.members.push_back(ClassMember{std::move(record)});
        }
        return;
    }
    const auto* call = value.as<py::Call>();
    if (!call) return;
    const std::optional<std::string_view> builtin = builtin_callee(*call, scope);
    if ((builtin == "property" || builtin == "classmethod") && !sure) {
        // Might hide a method of that name, or might not.
    } else if (builtin == "property") {
        add_attribute(target->id, MethodKind::Property, ParamIds());
    } else if (builtin == "classmethod") {
        add_attribute(target->id, MethodKind::ClassMethod, ParamIds());
    } else {
        // test_x = make_test(...): a test made at import time, whose cases
        // are only known when it runs.
        add_attribute(target->id, MethodKind::Plain, ParamIds::dynamic());
    }
}

void ClassBodyReader::if_statement(const py::If& statement) {
    // An elif is an If alone in the orelse before it, marked is_elif. What a
    // test vorn cannot decide may define counts, as at module level: a method
    // that turns out not to exist is one pytest reports it cannot find, while
    // one left out would never run in a narrowed run.
    const py::If* branch = &statement;
    while (true) {
        const StaticTruth test = eval_static_condition(*branch->test, scope);
        if (test == StaticTruth::Unknown) {
            const bool was_sure = sure;
            sure = false;
            read(branch->body);
            read(branch->orelse);
            sure = was_sure;
            return;
        }
        if (test == StaticTruth::True) return read(branch->body);
        const py::If* elif = branch->orelse.size() == 1 ? branch->orelse[0]->as<py::If>() : nullptr;
        if (!elif || !elif->is_elif) return read(branch->orelse);
        branch = elif;
    }
}

}  // namespace

ClassInfo visit_class_body(const py::ClassDef& cls, const ParametrizeAliases& aliases, const StaticScope& scope,
                           const TextMap<ClassInfo>* module_classes) {
    ClassInfo info;
    for (const py::Expr* base : cls.bases) {
        if (auto name = base_class_name(*base)) info.bases.push_back(std::move(*name));
        if (base->is<py::Call>()) info.computed_base = true;
        if (base_gives_constructor(*base, scope)) info.has_constructor = true;
    }
    DecoratorInfo decorators = collect_parametrization(cls.decorator_list, aliases);
    // The class's marks: its pytestmark first, then its decorators from the
    // bottom up, the order in which pytest applies them.
    DecoratorInfo class_marks;

    info.members.reserve(cls.body.size());
    ClassBodyReader{info, aliases, scope, decorators, class_marks, module_classes}.read(cls.body);
    keep_last_by_name(info.members);
    if (decorators_block_collection(cls.decorator_list, scope)) info.has_constructor = true;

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
