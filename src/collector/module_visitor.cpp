// The module statement visitor; see module_visitor.h. Every effect goes into
// the ModuleInfo and the parametrize aliases at once, so a statement sees
// only what the statements before it recorded (an alias or import flag
// counts from its assignment on).
#include "collector/module_visitor.h"

#include <algorithm>

#include "collector/definitions.h"
#include "collector/ignore_list_reader.h"
#include "collector/known_objects.h"
#include "collector/static_conditions.h"
#include "params/decorators.h"
#include "params/names.h"
#include "platform/paths.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// Walks a statement list in source order and writes into `info` and `aliases` directly. `active`
// says whether a block can run at all; `unconditional` says it surely runs when the module is
// imported. Definitions, assignments and expression statements are read only in active blocks,
// while imports are recorded in every block.
struct Visitor {
    ModuleInfo& info;
    ParametrizeAliases& aliases;
    // Handed to every static condition through scope(); it may be null.
    const PythonVersion* version = nullptr;
    // Built from `info`, which is declared before it and so is already bound when this member is
    // initialised.
    IgnoreListReader ignore_lists{info};

    void visit(py::NodeList<py::Stmt> statements, bool active, bool unconditional);

    void function_def(const py::FunctionDef& function, bool unconditional);
    void class_def(const py::ClassDef& cls, bool unconditional);
    void del(const py::Delete& statement, bool unconditional);
    void assign(const py::Assign& statement, bool unconditional);
    void alias(std::string_view target, const py::Expr& value, bool unconditional);
    void unbind(std::string_view name);
    void attribute_assign(const py::Attribute& target, const py::Expr& value, bool unconditional);
    void aug_assign(const py::AugAssign& statement, bool unconditional);
    void expression(const py::ExprStmt& statement, bool unconditional);
    void if_statement(const py::If& statement, bool active, bool unconditional);
    void try_statement(const py::Try& statement, bool active, bool unconditional);
    void import(const py::Import& statement);
    void import_from(const py::ImportFrom& statement);

    void record_guard(const GuardCondition& guard, bool expected, py::NodeList<py::Stmt> body);
    ModuleRef from_import_source(const py::ImportFrom& statement) const;
    // Points into `info`, so a condition sees the imports recorded by the statements before it.
    StaticScope scope() const { return StaticScope{version, &info.imports, &info.reads_version}; }
    StaticTruth condition(const py::Expr& test) const { return eval_static_condition(test, scope()); }
    void defined(std::string_view name);
};

// An if statement taken apart as written: its elif clauses and the block of
// its final else (empty when there is none). The tree holds an elif as the
// only statement of the orelse before it, marked is_elif; an else block that
// merely holds an if statement is not an elif.
struct IfClauses {
    // `if a: … elif b: … elif c: … else: X` gives elifs [b, c] and else_body X. `if a: … else:`
    // followed by an indented `if b: …` gives no elifs, and else_body is that block.
    std::vector<const py::If*> elifs;
    py::NodeList<py::Stmt> else_body;
};

// Follows the orelse chain while it holds one statement that is an If marked is_elif; whatever is
// left is the else block.
IfClauses if_clauses(const py::If& statement) {
    IfClauses clauses;
    py::NodeList<py::Stmt> rest = statement.orelse;
    while (rest.size() == 1) {
        const auto* elif = rest[0]->as<py::If>();
        if (!elif || !elif->is_elif) break;
        clauses.elifs.push_back(elif);
        rest = elif->orelse;
    }
    clauses.else_body = rest;
    return clauses;
}

// Only the plain `x = …` form: `a = b = v` has two targets, and `a, b = v` has a Tuple target, so
// neither counts.
bool has_name_target(const py::Assign& statement) {
    return statement.targets.size() == 1 && statement.targets[0]->is<py::Name>();
}

// If, With and Try are entered whatever `active` is, because they pass the flag on and their
// nested imports still count. Import statements are recorded even in inactive blocks, for example
// under `if False:` or in an except handler.
void Visitor::visit(py::NodeList<py::Stmt> statements, bool active, bool unconditional) {
    for (const py::Stmt* statement : statements) {
        switch (statement->kind) {
            case py::NodeKind::FunctionDef:
            case py::NodeKind::AsyncFunctionDef:
                if (active) function_def(*statement->as<py::FunctionDef>(), unconditional);
                break;
            case py::NodeKind::ClassDef:
                if (active) class_def(*statement->as<py::ClassDef>(), unconditional);
                break;
            case py::NodeKind::Delete:
                if (active) del(*statement->as<py::Delete>(), unconditional);
                break;
            case py::NodeKind::Assign:
                if (active) assign(*statement->as<py::Assign>(), unconditional);
                break;
            case py::NodeKind::AugAssign:
                if (active) aug_assign(*statement->as<py::AugAssign>(), unconditional);
                break;
            case py::NodeKind::Expr:
                if (active) expression(*statement->as<py::ExprStmt>(), unconditional);
                break;
            case py::NodeKind::If: if_statement(*statement->as<py::If>(), active, unconditional); break;
            case py::NodeKind::With:
            case py::NodeKind::AsyncWith:
                // The body runs as the statement is reached, as a try body does.
                visit(statement->as<py::With>()->body, active, unconditional);
                break;
            case py::NodeKind::Try:
            case py::NodeKind::TryStar: try_statement(*statement->as<py::Try>(), active, unconditional); break;
            case py::NodeKind::Import: import(*statement->as<py::Import>()); break;
            case py::NodeKind::ImportFrom: import_from(*statement->as<py::ImportFrom>()); break;
            // Statements in these bodies are neither visited nor recorded.
            default: break;  // loops, match, annotated assignments, ...: not read
        }
    }
}

// A name bound again after a del is back in the namespace.
void Visitor::defined(std::string_view name) {
    // Fast path: most modules never delete a name.
    if (info.deleted_names.empty()) return;
    if (auto found = info.deleted_names.find(name); found != info.deleted_names.end()) info.deleted_names.erase(found);
}

// Hook names are checked first, so a hook is never recorded as a fixture or a plain function.
void Visitor::function_def(const py::FunctionDef& function, bool unconditional) {
    if (unconditional) info.unconditional_names.emplace(function.name);
    defined(function.name);
    // A pytest_make_parametrize_id hook renders the ids its own way: to
    // discovery it is as dynamic as a pytest_generate_tests hook.
    if (function.name == "pytest_generate_tests" || function.name == "pytest_make_parametrize_id") {
        info.generate_tests = true;
        return;
    }
    if (function.name == "pytest_ignore_collect") {
        info.ignore_hook = true;
        return;
    }
    if (auto fixture = read_fixture_decorator(function.decorator_list)) {
        // The key is the name given to the fixture decorator when there is one, else the
        // function's own name. A later fixture with the same key replaces the earlier one.
        std::string key = fixture->name ? std::move(*fixture->name) : std::string(function.name);
        info.fixtures.insert_or_assign(std::move(key),
                                       FixtureInfo{requested_arguments(function, false), fixture->params, fixture->autouse});
        return;
    }
    // In `functions` the last definition of a name wins; `definitions` keeps every definition in
    // the order it appears.
    FunctionRecord record = read_function_def(function, aliases);
    info.functions.insert_or_assign(record.name, record);
    info.definitions.push_back(DefinitionRecord{std::move(record)});
}

void Visitor::class_def(const py::ClassDef& cls, bool unconditional) {
    if (unconditional) info.unconditional_names.emplace(cls.name);
    defined(cls.name);
    // Receives the classes recorded so far, so the body can refer to classes defined above it.
    ClassInfo read = visit_class_body(cls, aliases, scope(), &info.classes);
    info.classes.insert_or_assign(std::string(cls.name), std::move(read));
    info.definitions.push_back(DefinitionRecord{DefinitionRecord::Class{std::string(cls.name)}});
}

void Visitor::del(const py::Delete& statement, bool unconditional) {
    // A del that may not run leaves the name for pytest to find.
    if (!unconditional) return;
    // Only plain names: `del obj.attr` and `del items[0]` unbind nothing.
    for (const py::Expr* target : statement.targets) {
        if (const auto* name = target->as<py::Name>()) unbind(name->id);
    }
}

// Entries in `functions` and `classes` stay. `deleted_names` marks the name gone until defined()
// clears it.
void Visitor::unbind(std::string_view name) {
    info.deleted_names.emplace(name);
    auto found = info.unconditional_names.find(name);
    if (found != info.unconditional_names.end()) info.unconditional_names.erase(found);
    // A later definition of the name comes after every other one, as in
    // the module's namespace.
    std::erase_if(info.definitions, [&](const DefinitionRecord& d) { return d.name() == name; });
}


// collect_ignore += [...] adds its literals as .extend does.
void Visitor::aug_assign(const py::AugAssign& statement, bool unconditional) {
    // Augmented assignment to an attribute or subscript is not read.
    const auto* target = statement.target->as<py::Name>();
    if (!target) return;
    if (target->id == "__all__") {
        const auto* elements = sequence_elements(*statement.value);
        // Extends __all__ only when an earlier literal __all__ is known. `__all__ = ["a"]` then
        // `__all__ += ["b"]` gives a, b. Another operator, a non-literal element, or no earlier
        // __all__ makes it unknown.
        if (statement.op == py::BinaryOperator::Add && elements && all_string_literals(*elements) && info.all_names) {
            string_literals(*info.all_names, *elements);
        } else {
            info.all_unknown = true;
        }
        return;
    }
    // The reader learns whether the operator was `+=`; it decides what other operators mean.
    ignore_lists.aug_assign(target->id, statement.op == py::BinaryOperator::Add, *statement.value, unconditional);
}

// Every target of the form `Name.attr` is recorded, for example `Foo.bar = 1` adds "bar" under
// "Foo", conditional or not.
void Visitor::assign(const py::Assign& statement, bool unconditional) {
    const py::Expr& value = *statement.value;
    for (const py::Expr* target : statement.targets) {
        const auto* attribute = target->as<py::Attribute>();
        const auto* owner = attribute ? attribute->value->as<py::Name>() : nullptr;
        if (owner) info.attributes_set[std::string(owner->id)].emplace_back(attribute->attr);
    }
    if (has_name_target(statement)) {
        std::string_view target = statement.targets[0]->as<py::Name>()->id;
        const auto* call = value.as<py::Call>();

        // `p = pytest.mark.parametrize(...)` stores its ids and argnames under "p", so later
        // decorators that use `p` can be read through the aliases.
        if (call && is_named(*call->func, "parametrize")) {
            aliases.insert_or_assign(std::string(target),
                                     ParametrizeAlias{compute_parametrize_ids(*call), parametrize_argnames(*call)});
        }
        // A single string or a sequence of string literals; the names are appended, so repeated
        // assignments accumulate.
        if (target == "pytest_plugins") {
            if (auto text = py::string_literal_text(value)) {
                info.pytest_plugins.emplace_back(*text);
            } else if (const auto* elements = sequence_elements(value)) {
                string_literals(info.pytest_plugins, *elements);
            }
        }
        if (target == "pytestmark") {
            DecoratorInfo marks = collect_pytestmark(value, aliases);
            // Marks accumulate over assignments, while ids, usefixtures and argnames come from the
            // latest pytestmark alone.
            info.marks.insert(info.marks.end(), marks.marks.begin(), marks.marks.end());
            info.mark_ids = std::move(marks.ids);
            info.mark_usefixtures = std::move(marks.usefixtures);
            info.mark_argnames = std::move(marks.param_argnames);
        }
        // When the value names a mark, the target becomes an alias for that mark.
        if (auto mark = decorator_mark_name(value)) info.mark_aliases.insert_or_assign(std::string(target), std::move(*mark));
        // `x = pytest.importorskip("m")` or `x = import_module("m")` makes x a flag for module m,
        // which read_guard_condition can later match in an if test.
        if (call && (is_named(*call->func, "importorskip") || is_named(*call->func, "import_module")) &&
            !call->args.empty()) {
            if (auto module = py::string_literal_text(call->args[0])) {
                info.import_flags.insert_or_assign(std::string(target), std::string(*module));
            }
        }
        // `Base = something.TestCase`, when it does not resolve to unittest's own TestCase, puts
        // Base in runtest_names.
        if (const auto* attribute = value.as<py::Attribute>(); attribute && attribute->attr == "TestCase") {
            // unittest's own TestCase has neither tests nor runTest.
            if (!names_module_attribute(value, "unittest", "TestCase", StaticScope{nullptr, &info.imports})) {
                info.runtest_names.emplace_back(target);
            }
        }
        ignore_lists.assign(target, value, unconditional);
        if (target == "__all__") {
            const auto* elements = sequence_elements(value);
            if (elements && all_string_literals(*elements)) {
                // A plain assignment starts a fresh list, dropping anything earlier assignments or
                // `+=` collected.
                info.all_names.emplace();
                string_literals(*info.all_names, *elements);
            } else {
                info.all_unknown = true;
            }
        }
        alias(target, value, unconditional);
        if (target == "__test__") {
            // Certain only when the last assignment surely ran and is false.
            const bool off = condition(value) == StaticTruth::False;
            // An unconditional `__test__ = False` sets not_a_test, and an unconditional non-false
            // value clears it. A conditional false value keeps it set only if it already was; a
            // conditional other value clears it.
            info.not_a_test = unconditional ? off : info.not_a_test && off;
        }
    }
    // Only the single-target form `test_x.__test__ = …` is read.
    if (statement.targets.size() == 1) {
        if (const auto* attribute = statement.targets[0]->as<py::Attribute>()) attribute_assign(*attribute, value, unconditional);
    }
    // Only a top-level importorskip that surely runs decides whether the module is skipped.
    if (!unconditional) return;
    if (auto module = importorskip_module(value)) info.importorskip_names.push_back(std::move(*module));
}

// A module-level name bound to another function or class (test_b = test_a),
// to a lambda or to a functools.partial of a function is a test under that
// name too; one bound to a value that is no function (test_x = None) is no
// test any more.
void Visitor::alias(std::string_view target, const py::Expr& value, bool unconditional) {
    // Values such as None or a number rebind the name to a non-function. They unbind only when the
    // assignment surely runs and the name was known or could have come from a star import.
    if (is_certainly_not_callable(value, scope())) {
        // A name a star import may have bound counts too.
        if (unconditional && (info.functions.contains(target) || info.classes.contains(target) ||
                              info.imports.contains(target) || !info.star_imports.empty())) {
            unbind(target);
        }
        return;
    }
    std::optional<FunctionRecord> record;
    if (const auto* source = value.as<py::Name>()) {
        // An alias of a deleted name binds nothing that can be collected.
        if (info.deleted_names.contains(source->id)) return;
        if (const auto cls = info.classes.find(source->id); cls != info.classes.end()) {
            if (unconditional) info.unconditional_names.emplace(target);
            defined(target);
            // The class info is copied, so later changes to the original's entry do not reach the
            // alias.
            ClassInfo copy = cls->second;
            info.classes.insert_or_assign(std::string(target), std::move(copy));
            info.definitions.push_back(DefinitionRecord{DefinitionRecord::Class{std::string(target)}});
            return;
        }
        // The record is copied and renamed below; test_b = test_a gives a second test with
        // test_a's arguments and marks.
        if (const auto function = info.functions.find(source->id); function != info.functions.end()) {
            record = function->second;
        } else if (const auto binding = info.imports.find(source->id); binding != info.imports.end()) {
            // Named as this module binds it, found where the import leads.
            if (!binding->second.from()) return;
            ImportBinding copy = binding->second;
            defined(target);
            info.imports.insert_or_assign(std::string(target), std::move(copy));
            info.functions.erase(std::string(target));
            info.classes.erase(std::string(target));
            std::erase_if(info.definitions, [&](const DefinitionRecord& d) { return d.name() == target; });
            return;
        } else {
            return;
        }
    } else if (const auto* lambda = value.as<py::Lambda>()) {
        // A lambda's record takes only the lambda's parameter names.
        record.emplace();
        record->arguments = parameter_names(*lambda->args);
    } else if (const auto* call = value.as<py::Call>()) {
        // A partial carries none of the function's marks, so none of its
        // parametrization either.
        if (!names_module_attribute(*call->func, "functools", "partial", scope()) || call->args.empty()) return;
        // Only `functools.partial(f, …)` whose first argument is a known, undeleted function
        // counts. The record starts empty and is not copied from f.
        const auto* wrapped = call->args[0]->as<py::Name>();
        if (!wrapped || !info.functions.contains(wrapped->id) || info.deleted_names.contains(wrapped->id)) return;
        record.emplace();
    } else {
        return;
    }
    record->name = std::string(target);
    if (unconditional) info.unconditional_names.emplace(target);
    defined(target);
    info.functions.insert_or_assign(record->name, *record);
    info.definitions.push_back(DefinitionRecord{std::move(*record)});
}

// test_x.__test__ = ...: certain only where it surely runs, after the
// function's definition.
void Visitor::attribute_assign(const py::Attribute& target, const py::Expr& value, bool unconditional) {
    const auto* function = target.value->as<py::Name>();
    if (!unconditional || !function || target.attr != "__test__") return;
    const auto* constant = value.as<py::Constant>();
    const StaticTruth truth = constant && constant->value_kind == py::ConstantKind::True
                                  ? StaticTruth::True
                                  : (condition(value) == StaticTruth::False ? StaticTruth::False : StaticTruth::Unknown);
    const auto record = info.functions.find(function->id);
    // Setting __test__ on a name with no recorded function, such as a class or an import, is not
    // read.
    if (record == info.functions.end()) return;
    record->second.dunder_test = truth;
    // Searches from the latest definition and stops at the first one with the name, even if that
    // one is a class.
    for (auto it = info.definitions.rbegin(); it != info.definitions.rend(); ++it) {
        if (it->name() != function->id) continue;
        if (auto* defined_function = std::get_if<FunctionRecord>(&it->value)) defined_function->dunder_test = truth;
        break;
    }
}

void Visitor::expression(const py::ExprStmt& statement, bool unconditional) {
    const py::Expr& value = *statement.value;
    const auto* call = value.as<py::Call>();
    if (!call) return;
    if (const auto* method = call->func->as<py::Attribute>()) {
        const auto* list = method->value->as<py::Name>();
        // List methods such as `collect_ignore.append(x)` go to the ignore-list reader even in
        // conditional blocks; the reader gets the flag itself.
        if (list && call->args.size() == 1 &&
            ignore_lists.method_call(list->id, method->attr, *call->args[0], unconditional)) {
            return;
        }
    }
    if (!unconditional) return;
    // Everything below only counts where the call surely runs.
    if (auto module = importorskip_module(value)) info.importorskip_names.push_back(std::move(*module));
    // A module-level skip call marks the whole module skipped and is not added to called_names.
    if (is_named(*call->func, "skip")) {
        info.module_skip = true;
        return;
    }
    // A bare call records its name; `helpers.setup()` records "setup".
    if (const auto* name = call->func->as<py::Name>()) {
        info.called_names.emplace_back(name->id);
    } else if (const auto* attribute = call->func->as<py::Attribute>()) {
        info.called_names.emplace_back(attribute->attr);
    }
}

void Visitor::record_guard(const GuardCondition& guard, bool expected, py::NodeList<py::Stmt> body) {
    // Only definitions directly in the branch count, not ones nested in further if or try blocks.
    std::vector<std::string> names = defined_names(body);
    if (names.empty()) return;
    info.guarded.push_back(GuardedDefinitions{guard.kind, expected, guard.tested, std::move(names)});
}

void Visitor::if_statement(const py::If& statement, bool active, bool unconditional) {
    IfClauses clauses = if_clauses(statement);
    // An unreachable if is still walked with both flags false, so the imports inside it are
    // recorded.
    if (!active) {
        visit(statement.body, false, false);
        for (const py::If* elif : clauses.elifs) visit(elif->body, false, false);
        visit(clauses.else_body, false, false);
        return;
    }

    StaticTruth c = condition(*statement.test);
    if (c == StaticTruth::Unknown) {
        if (auto guard = read_guard_condition(*statement.test, info.import_flags)) {
            record_guard(*guard, guard->expected, statement.body);
            record_guard(*guard, !guard->expected, clauses.else_body);
            // A skip in the branch taken when the module does not import is
            // an importorskip of it, which the probe answers.
            if (unconditional && guard->kind == GuardKind::ImportGuard) {
                py::NodeList<py::Stmt> missing = guard->expected ? statement.body : clauses.else_body;
                // With elifs, the final else is not simply the branch taken when the module is
                // missing, so no skip is inferred.
                if (!guard->expected && !clauses.elifs.empty()) missing = {};
                if (std::any_of(missing.begin(), missing.end(), [](const py::Stmt* s) { return calls_skip(*s); })) {
                    info.importorskip_names.push_back(guard->tested);
                }
            }
        }
        // An undecided test leaves its body reachable but not certain.
        visit(statement.body, true, false);
    } else {
        bool holds = c == StaticTruth::True;
        visit(statement.body, holds, unconditional && holds);
    }

    // A clause runs only when every test before it is false: a certainly
    // true test ends the chain, a certainly false one passes it on.
    bool live = c != StaticTruth::True;
    bool free = unconditional && c == StaticTruth::False;
    for (const py::If* elif : clauses.elifs) {
        StaticTruth cc = condition(*elif->test);
        visit(elif->body, live && cc != StaticTruth::False, free && cc == StaticTruth::True);
        live = live && cc != StaticTruth::True;
        free = free && cc == StaticTruth::False;
    }
    visit(clauses.else_body, live, free);
}

void Visitor::try_statement(const py::Try& statement, bool active, bool unconditional) {
    // Nested imports are still recorded even when the whole try cannot run.
    if (!active) {
        visit(statement.body, false, false);
        for (const py::ExceptHandler* handler : statement.handlers) visit(handler->body, false, false);
        visit(statement.orelse, false, false);
        visit(statement.finalbody, false, false);
        return;
    }

    // True when any handler holds a skip call among its top-level statements.
    bool skip_handler = false;
    for (const py::ExceptHandler* handler : statement.handlers) {
        for (const py::Stmt* inner : handler->body) skip_handler = skip_handler || calls_skip(*inner);
    }
    std::vector<std::string> modules;
    // Only top-level imports in the try body count. `import a.b` gives "a.b", `from x import y, z`
    // gives "x:y" and "x:z", and a star import gives "x". Relative imports are skipped.
    for (const py::Stmt* inner : statement.body) {
        if (const auto* import_statement = inner->as<py::Import>()) {
            for (const py::Alias* alias : import_statement->names) modules.emplace_back(alias->name);
        } else if (const auto* from = inner->as<py::ImportFrom>()) {
            // `from X import Y` fails when X imports but holds no Y (a
            // platform's extension module): the probe asks for "X:Y".
            if (from->level != 0 || from->module.empty()) continue;
            for (const py::Alias* alias : from->names) {
                if (alias->name == "*") {
                    modules.emplace_back(from->module);
                } else {
                    modules.push_back(std::string(from->module) + ":" + std::string(alias->name));
                }
            }
        }
    }
    // An unconditional try whose handler skips acts as an importorskip of every module it imports.
    if (skip_handler && unconditional) info.importorskip_names.insert(info.importorskip_names.end(), modules.begin(), modules.end());
    if (!modules.empty()) {
        // `try: import numpy; HAS_NP = True` with `except ImportError: HAS_NP = False` maps HAS_NP
        // to "numpy". Every flag is tied to the first module in the try body only.
        std::vector<std::string> flags = names_assigned_bool(statement.body, true);
        for (const py::ExceptHandler* handler : statement.handlers) {
            std::vector<std::string> handler_flags = names_assigned_bool(handler->body, false);
            flags.insert(flags.end(), std::make_move_iterator(handler_flags.begin()),
                         std::make_move_iterator(handler_flags.end()));
        }
        for (std::string& flag : flags) info.import_flags.insert_or_assign(std::move(flag), modules.front());
    }

    // The body keeps the block's certainty. Handlers are inactive, so their definitions are
    // ignored, but their imports are still recorded. The else block is active but conditional, and
    // finally keeps the block's certainty.
    visit(statement.body, true, unconditional);
    for (const py::ExceptHandler* handler : statement.handlers) visit(handler->body, false, false);
    visit(statement.orelse, true, false);
    visit(statement.finalbody, true, unconditional);
}

void Visitor::import(const py::Import& statement) {
    for (const py::Alias* alias : statement.names) {
        info.imported_modules.emplace_back(alias->name);
        if (alias->asname.empty()) {
            // `import a.b.c` binds only "a", as Python does; `import a.b as x` binds x to "a.b".
            std::string_view first = alias->name.substr(0, alias->name.find('.'));
            info.imports.insert_or_assign(std::string(first), ImportBinding{ImportBinding::Module{std::string(first)}});
        } else {
            info.imports.insert_or_assign(std::string(alias->asname),
                                          ImportBinding{ImportBinding::Module{std::string(alias->name)}});
        }
    }
}

ModuleRef Visitor::from_import_source(const py::ImportFrom& statement) const {
    // An absolute from-import refers to the module by its dotted name.
    if (statement.level == 0) return ModuleRef::absolute(std::string(statement.module));
    // Each dot after the first climbs one directory; above the root the path
    // stays empty, so that it holds the module's own components alone.
    std::string_view dir = info.dir;
    // With dir "pkg/sub", `from ..util.io import f` has level 2 and climbs once to "pkg", giving
    // "pkg/util/io". With level 1, the module's own directory is used.
    for (uint32_t up = 1; up < statement.level && !dir.empty(); ++up) dir = platform::path_parent(dir).value_or("");
    std::string path(dir);
    std::string_view module = statement.module;
    while (!module.empty()) {
        size_t dot = module.find('.');
        path = platform::path_join(path, module.substr(0, dot));
        module = dot == std::string_view::npos ? std::string_view() : module.substr(dot + 1);
    }
    return ModuleRef::relative(std::move(path));
}

// `from . import x` has an empty module but level 1 and is read; its source is the module's own
// directory.
void Visitor::import_from(const py::ImportFrom& statement) {
    // "from import x" without a module and without dots is not valid source.
    if (statement.level == 0 && statement.module.empty()) return;
    ModuleRef source = from_import_source(statement);
    for (const py::Alias* alias : statement.names) {
        if (alias->name == "*") {
            // Star imports keep only their source, because the names they bind are not known here.
            info.star_imports.push_back(source);
            continue;
        }
        // A later import or from-import of the same bound name replaces the earlier binding.
        std::string_view bound = alias->asname.empty() ? alias->name : alias->asname;
        info.imports.insert_or_assign(std::string(bound),
                                      ImportBinding{ImportBinding::From{std::string(alias->name), source}});
    }
}

}  // namespace

void visit_statements(py::NodeList<py::Stmt> statements, ModuleInfo& info, ParametrizeAliases& aliases, bool active,
                      bool unconditional, const PythonVersion* version) {
    // Each call builds a fresh visitor, so the ignore-list reader starts over while `info` and
    // `aliases` carry everything forward.
    Visitor{info, aliases, version}.visit(statements, active, unconditional);
}

// Only a string literal as the first argument gives a module; `importorskip(name)` gives none.
std::optional<std::string> importorskip_module(const py::Expr& expr) {
    const py::Call* call = call_named(expr, "importorskip");
    if (!call || call->args.empty()) return std::nullopt;
    auto module = py::string_literal_text(call->args[0]);
    if (!module) return std::nullopt;
    return std::string(*module);
}

// Direct children only: a def nested in an if or try is not listed.
std::vector<std::string> defined_names(py::NodeList<py::Stmt> statements) {
    std::vector<std::string> names;
    for (const py::Stmt* statement : statements) {
        if (const auto* function = statement->as<py::FunctionDef>()) {
            names.emplace_back(function->name);
        } else if (const auto* cls = statement->as<py::ClassDef>()) {
            names.emplace_back(cls->name);
        }
    }
    return names;
}

// Collects names assigned exactly the constant True or False, as `wanted` says, by single-name
// assignments directly in the list.
std::vector<std::string> names_assigned_bool(py::NodeList<py::Stmt> statements, bool value) {
    py::ConstantKind wanted = value ? py::ConstantKind::True : py::ConstantKind::False;
    std::vector<std::string> names;
    for (const py::Stmt* statement : statements) {
        const auto* assign = statement->as<py::Assign>();
        if (!assign || !has_name_target(*assign)) continue;
        const auto* constant = assign->value->as<py::Constant>();
        if (constant && constant->value_kind == wanted) names.emplace_back(assign->targets[0]->as<py::Name>()->id);
    }
    return names;
}

}  // namespace vorn
