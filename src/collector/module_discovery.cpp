// Module test discovery. Nothing is imported and no test code runs: the
// answers rest on the module records, those of its conftests and plugins,
// the name patterns and, with a probe interpreter, on what it can import.
#include "collector/module_discovery.h"

#include <algorithm>
#include <optional>

#include "collector/class_discovery.h"
#include "collector/module_resolution.h"
#include "config/settings.h"
#include "params/decorators.h"
#include "params/param_ids.h"
#include "platform/glob.h"
#include "platform/paths.h"

namespace vorn {

// Concatenates the importorskip names of every scope module in scope order, keeping duplicates, so
// each name is probed once per occurrence.
std::vector<std::string> chain_importorskip_names(const ScopeList& modules) {
    std::vector<std::string> names;
    for (const SharedModule& module : modules) {
        names.insert(names.end(), module->importorskip_names.begin(), module->importorskip_names.end());
    }
    return names;
}

// Imported tests are emitted in local-name order rather than in the iteration order of the imports
// map; being stable, entries with equal names keep the order they were found in.
void sort_imported_names(std::vector<ImportedTest>& tests) {
    std::stable_sort(tests.begin(), tests.end(),
                     [](const ImportedTest& a, const ImportedTest& b) { return a.local_name < b.local_name; });
}

namespace {

// Builds the fixture lookup order: the test module, its conftest chain, then the modules named by
// pytest_plugins in any of those. Plugin names are resolved as absolute references from the test
// module's directory, and a name that resolves to nothing is dropped.
ScopeList build_scope(CollectContext& context, const SharedModule& module) {
    ScopeList scope{module};
    std::vector<SharedModule> chain = conftest_chain(context, module->dir);
    scope.insert(scope.end(), chain.begin(), chain.end());
    // Only the module and its conftests are scanned for pytest_plugins; plugins appended below are
    // not scanned, so plugins of plugins are never followed.
    const std::size_t own = scope.size();
    for (std::size_t i = 0; i < own; ++i) {
        // `scope` grows below; hold the plugin list's owner.
        const SharedModule holder = scope[i];
        for (const std::string& plugin : holder->pytest_plugins) {
            if (SharedModule found = resolve_module(context, ModuleRef::absolute(plugin), module->dir)) {
                scope.push_back(std::move(found));
            }
        }
    }
    return scope;
}

// True only when `module` itself defines a function `name` whose record says it calls skip.
bool function_calls_skip(const SharedModule& module, const std::string& name) {
    const auto it = module->functions.find(name);
    return it != module->functions.end() && it->second.calls_skip;
}

// The module counts as skipped when any scope module is marked module_skip, when a name called at
// module level is a skip-calling function (defined here or reached through from-imports), or when
// the probe cannot import an importorskip name of any scope module.
bool skipped_by_probe_gates(CollectContext& context, const ScopeList& scope, const SharedModule& module) {
    if (std::any_of(scope.begin(), scope.end(), [](const SharedModule& m) { return m->module_skip; })) return true;
    for (const std::string& called : module->called_names) {
        if (function_calls_skip(module, called)) return true;
        if (const std::optional<ResolvedName> hit = resolve_name(context, module, called)) {
            if (function_calls_skip(hit->module, hit->name)) return true;
        }
    }
    for (const std::string& name : chain_importorskip_names(scope)) {
        if (!can_import(context, name)) return true;
    }
    return false;
}

// A guarded name is dropped when its guard's outcome is known and equals the expected one. An
// import guard is judged only with a probe interpreter. A function guard is judged by the resolved
// function's static_result, and Unknown keeps the names. A name that any guard keeps, or that is
// also bound unconditionally, survives even if another guard drops it. Deleted names are always
// dropped.
TextSet dropped_names(CollectContext& context, const SharedModule& module) {
    TextSet dropped;
    TextSet kept;
    for (const GuardedDefinitions& guard : module->guarded) {
        bool drop = false;
        if (guard.kind == GuardKind::ImportGuard) {
            drop = context.python && can_import(context, guard.tested) == guard.expected;
        } else if (const std::optional<ResolvedName> hit = resolve_name(context, module, guard.tested)) {
            if (const auto it = hit->module->functions.find(hit->name); it != hit->module->functions.end()) {
                const StaticTruth v = it->second.static_result;
                drop = v != StaticTruth::Unknown && (v == StaticTruth::True) == guard.expected;
            }
        }
        (drop ? dropped : kept).insert(guard.names.begin(), guard.names.end());
    }
    for (const std::string& name : kept) dropped.erase(name);
    for (const std::string& name : module->unconditional_names) dropped.erase(name);
    dropped.insert(module->deleted_names.begin(), module->deleted_names.end());
    return dropped;
}

// The scope makes every test's ids dynamic when any of its modules has generate_tests set, or has
// autouse fixtures that reach params or unknown fixtures.
bool scope_is_dynamic(CollectContext& context, const ScopeList& scope) {
    return std::any_of(scope.begin(), scope.end(), [&](const SharedModule& m) {
        return m->generate_tests || autouse_needs_runtime_ids(context, m->fixtures, scope, nullptr);
    });
}

// Appends a function test's names: marks from the test module and the
// record, mark aliases resolved in `defining` (where the record lives).
void collect_function_test(CollectContext& context, const SharedModule& module, const SharedModule& defining,
                           const FunctionRecord& record, const std::string& name, const ScopeList& scope,
                           bool dynamic, const SelectionExpr* expr, std::vector<std::string>& output) {
    MarkSet marks = string_set_union(module->marks, record.marks);
    // True when the record carries marks of its own or when a decorator resolves to a mark alias
    // below.
    bool decorated_by_mark = !record.marks.empty();
    for (const std::string& decorator : record.decorator_names) {
        if (std::optional<std::string> mark = resolve_mark_alias(context, defining, decorator)) {
            marks.insert(std::move(*mark));
            decorated_by_mark = true;
        }
    }
    // The mark expression is applied before keywords are noted, so a deselected test leaves no
    // keywords behind.
    if (expr && !eval_mark_expr(*expr, marks)) return;
    if (context.test_keywords) {
        // Attributes are looked up by the record's own name in the defining module, which differs
        // from `name` for an imported test.
        const auto attributes = defining->attributes_set.find(record.name);
        note_test_keywords(*context.test_keywords, name, marks, decorated_by_mark,
                           attributes == defining->attributes_set.end() ? nullptr : &attributes->second);
    }
    // The test module's pytestmark parametrizes every test after its own
    // decorators do.
    ParamIds ids = combine_parametrizations(record.ids, module->mark_ids);
    // Any parametrization at all turns fully dynamic when a requested fixture, reached through the
    // whole scope, has params or is unknown.
    if (!ids.is_none() && needs_runtime_ids(context, scope, nullptr, record, UnknownNames::Dynamic)) {
        ids = ParamIds::dynamic();
    }
    // Concrete ids also become dynamic when the scope is dynamic or the test carries the anyio
    // mark; ids that are none stay none.
    if (ids.is_ids() && (dynamic || marks.contains("anyio"))) ids = ParamIds::dynamic();
    for (std::string& expanded : expand_param_ids(name, ids)) output.push_back(std::move(expanded));
}

// A name the module would bring in as a test, were it bound to one.
bool may_import_test(const Settings& settings, const ModuleInfo& module, const std::string& local) {
    // The local name must fit a class or function pattern; a name the module defines itself is
    // collected from its definitions instead, and a deleted name binds nothing.
    if (!name_matches_any(settings.python_classes, local) && !name_matches_any(settings.python_functions, local)) {
        return false;
    }
    if (module.classes.contains(local) || module.functions.contains(local)) return false;
    return !module.deleted_names.contains(local);
}

// The names `from M import *` binds that may be tests: M's __all__ when it
// has one (none when it is not plain literals), else M's public definitions
// and the names M imports from other modules.
std::vector<std::string> star_exported_names(const ModuleInfo& source) {
    // An __all__ that is not plain literals yields nothing. A literal __all__ is taken as given,
    // underscored names included.
    if (source.all_unknown) return {};
    if (source.all_names) return *source.all_names;
    std::vector<std::string> names;
    for (const DefinitionRecord& definition : source.definitions) {
        if (!definition.name().starts_with('_')) names.push_back(definition.name());
    }
    for (const auto& [name, binding] : source.imports) {
        // Only from-import bindings are re-exported, so a plain `import x` binding never becomes a
        // candidate.
        if (binding.from() && !name.starts_with('_') && !source.deleted_names.contains(name)) names.push_back(name);
    }
    return names;
}

// The module's from-imports and star imports that may bring in tests; a name
// imported by name wins over the same name from a star import.
std::vector<ImportedTest> imported_candidates(CollectContext& context, const SharedModule& module) {
    const Settings& settings = context.settings;
    std::vector<ImportedTest> imported;
    TextSet taken;
    for (const auto& [local, binding] : module->imports) {
        const ImportBinding::From* from = binding.from();
        if (!from || !may_import_test(settings, *module, local)) continue;
        // The name is taken before the unittest check and before resolution. A by-name import
        // therefore shadows the same name from any star import, even when it is a unittest base or
        // its source cannot be resolved.
        taken.insert(local);
        if (is_unittest_base(from->source, from->name)) continue;
        if (SharedModule source = resolve_module(context, from->source, module->dir)) {
            imported.push_back(ImportedTest{local, std::move(source), from->name});
        }
    }
    for (const ModuleRef& star : module->star_imports) {
        const SharedModule source = resolve_module(context, star, module->dir);
        // A module that star-imports itself is skipped.
        if (!source || source.get() == module.get()) continue;
        for (std::string& name : star_exported_names(*source)) {
            if (taken.contains(name) || !may_import_test(settings, *module, name)) continue;
            // A name the star source only imports must come through a from-import that is not a
            // unittest base; a name the source defines passes straight on.
            if (const auto it = source->imports.find(name); it != source->imports.end()) {
                const ImportBinding::From* from = it->second.from();
                if (!from || is_unittest_base(from->source, from->name)) continue;
            }
            taken.insert(name);
            // A star import binds the same name, so the local and source names are equal.
            imported.push_back(ImportedTest{name, source, name});
        }
    }
    return imported;
}

}  // namespace

std::vector<std::string> collect_module_tests(CollectContext& context, const SharedModule& module,
                                              const SelectionExpr* mark_expr) {
    std::vector<std::string> output;
    const Settings& settings = context.settings;
    // The scope is built before the not_a_test check, since the probe gates below read the
    // conftests in it.
    ScopeList scope = build_scope(context, module);

    if (module->not_a_test) return {};
    if (context.python && skipped_by_probe_gates(context, scope, module)) return {};

    // The plugins of `-p` give fixtures and hooks to every test; the gates
    // above are the conftests' business.
    const std::vector<SharedModule>& plugins = option_plugins(context);
    // Option plugins are added after the gates, so they take part in fixture lookup and in the
    // dynamic check but never skip the module.
    scope.insert(scope.end(), plugins.begin(), plugins.end());

    const TextSet dropped = dropped_names(context, module);
    const bool dynamic = scope_is_dynamic(context, scope);

    // One path buffer is shared by every collect_class_tests call of this module.
    std::vector<std::string> class_path;
    for (const DefinitionRecord& definition : module->definitions) {
        const std::string& name = definition.name();
        if (dropped.contains(name)) continue;
        if (definition.class_definition()) {
            const auto it = module->classes.find(name);
            // A class definition without a class record is passed over.
            if (it == module->classes.end()) continue;
            collect_class_tests(context, module, it->second, name, scope, module->marks, dynamic, mark_expr,
                                class_path, output);
            continue;
        }
        const FunctionRecord& record = *definition.function();
        // pytest takes a function whose __test__ is True whatever its name,
        // and none whose __test__ is false.
        if (record.dunder_test == StaticTruth::False) continue;
        // An Unknown __test__ falls back to the function name patterns.
        if (record.dunder_test != StaticTruth::True && !name_matches_any(settings.python_functions, name)) continue;
        collect_function_test(context, module, module, record, name, scope, dynamic, mark_expr, output);
    }

    const MarkSet module_marks(module->marks.begin(), module->marks.end());
    for (const std::string& name : module->runtest_names) {
        // A runTest name that is also a class here was already collected through the definitions;
        // only the module's marks apply to it.
        if (dropped.contains(name) || module->classes.contains(name)) continue;
        if (mark_expr && !eval_mark_expr(*mark_expr, module_marks)) continue;
        if (context.test_keywords) {
            note_test_keywords(*context.test_keywords, name + "::runTest", module_marks, false, nullptr);
        }
        output.push_back(name + "::runTest");
    }

    // Imported tests come after every local definition, in local-name order.
    std::vector<ImportedTest> imported = imported_candidates(context, module);
    sort_imported_names(imported);
    for (const ImportedTest& test : imported) {
        const std::optional<ResolvedName> hit = resolve_name(context, test.module, test.source_name);
        if (!hit) continue;
        // The class pattern is tried first. A name matching both patterns that resolves to a
        // function still reaches the function branch. Marks come from the importing module, while
        // the definition comes from the module the name resolves to.
        if (name_matches_any(settings.python_classes, test.local_name)) {
            if (const auto it = hit->module->classes.find(hit->name); it != hit->module->classes.end()) {
                collect_class_tests(context, hit->module, it->second, test.local_name, scope, module->marks, dynamic,
                                    mark_expr, class_path, output);
                continue;
            }
        }
        if (name_matches_any(settings.python_functions, test.local_name)) {
            if (const auto it = hit->module->functions.find(hit->name); it != hit->module->functions.end()) {
                collect_function_test(context, module, hit->module, it->second, test.local_name, scope, dynamic,
                                      mark_expr, output);
            }
        }
    }
    return output;
}

}  // namespace vorn
