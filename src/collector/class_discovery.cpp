// Class test discovery: selection of the class and its methods, the merge of
// bases, base-class resolution through imports and star imports, and the
// combination of class and method ids.
#include "collector/class_discovery.h"

#include <algorithm>
#include <iterator>

#include "collector/class_order.h"
#include "collector/module_resolution.h"
#include "config/settings.h"
#include "params/decorators.h"
#include "params/param_ids.h"
#include "platform/paths.h"

namespace vorn {

namespace {

// A reference extended by one more name: a dotted text gets ".name", a
// path gets one more component.
ModuleRef extended(ModuleRef ref, std::string_view name) {
    // An absolute reference is dotted module text, so "pkg.mod" extended by "Base" becomes
    // "pkg.mod.Base"; any other reference is treated as a path and gets the name joined on as a
    // further component.
    if (ref.is_absolute()) {
        ref.text += '.';
        ref.text += name;
    } else {
        ref.text = platform::path_join(ref.text, name);
    }
    return ref;
}

// The entry must hold a NestedMember or a FunctionRecord; for any other alternative, std::get
// throws std::bad_variant_access.
const std::string& entry_name(const ClassEntry& entry) {
    if (const NestedMember* nested = std::get_if<NestedMember>(&entry)) return nested->nested->name;
    return std::get<FunctionRecord>(entry).name;
}

// Joins the names with "::", so {"TestOuter", "TestInner"} gives "TestOuter::TestInner". An empty
// path gives an empty string.
std::string joined_class_path(const std::vector<std::string>& class_path) {
    std::string out;
    for (const std::string& name : class_path) {
        if (!out.empty()) out += "::";
        out += name;
    }
    return out;
}

}  // namespace

// Follows a chain of from-imports across modules until some module defines the name as a class.
// Each hop replaces the name with the imported name, so an aliased import keeps resolving under
// its source name. In each module, a class defined there wins over an import of the same name, and
// star imports are tried last, in list order. Star-imported modules are only checked for a class
// of that name; their own imports are not followed.
std::optional<ResolvedName> resolve_class_name(CollectContext& context, const SharedModule& start,
                                               std::string name) {
    SharedModule module = start;
    int examined = 1;
    while (true) {
        if (module->classes.contains(name)) return ResolvedName{module, name};
        if (const auto it = module->imports.find(name); it != module->imports.end()) {
            const ImportBinding::From* from = it->second.from();
            // A plain module import, a unittest base or reaching kMaxFollowedModules stops the
            // search with no result. The limit counts the start module, so an import cycle cannot
            // loop forever.
            if (!from || is_unittest_base(from->source, from->name) || examined >= kMaxFollowedModules) {
                return std::nullopt;
            }
            SharedModule next = resolve_module(context, from->source, module->dir);
            if (!next) return std::nullopt;
            ++examined;
            name = from->name;
            module = std::move(next);
            continue;
        }
        for (const ModuleRef& star : module->star_imports) {
            SharedModule target = resolve_module(context, star, module->dir);
            if (target && target->classes.contains(name)) return ResolvedName{std::move(target), name};
        }
        return std::nullopt;
    }
}

// Resolves a base written as "Name" or "a.b.Name". Failure gives NotFound. A unittest base gives
// UnittestBase, which resolve_class_name alone cannot report.
BaseClass resolve_base_class(CollectContext& context, const SharedModule& module, std::string_view text) {
    const auto found = [](std::optional<ResolvedName> hit) -> BaseClass {
        if (!hit) return {BaseClass::NotFound{}};
        return {BaseClass::Found{std::move(hit->name), std::move(hit->module)}};
    };

    // Splits on dots, so "pkg.mod.Base" becomes {"pkg", "mod", "Base"} and "Base" becomes
    // {"Base"}. Empty text gives a single empty part.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }

    // For a bare name, an import binding is checked before a class the module itself defines, and
    // star imports come last. A plain "import X" used as a base is NotFound.
    if (parts.size() == 1) {
        const std::string_view name = parts[0];
        if (const auto it = module->imports.find(name); it != module->imports.end()) {
            const ImportBinding::From* from = it->second.from();
            if (!from) return {BaseClass::NotFound{}};
            if (is_unittest_base(from->source, from->name)) return {BaseClass::UnittestBase{}};
            SharedModule source = resolve_module(context, from->source, module->dir);
            if (!source) return {BaseClass::NotFound{}};
            return found(resolve_class_name(context, source, from->name));
        }
        if (module->classes.contains(name)) return {BaseClass::Found{std::string(name), module}};
        for (const ModuleRef& star : module->star_imports) {
            SharedModule target = resolve_module(context, star, module->dir);
            if (target && target->classes.contains(name)) {
                return {BaseClass::Found{std::string(name), std::move(target)}};
            }
        }
        return {BaseClass::NotFound{}};
    }

    // A dotted base must start with an imported name. Otherwise it is NotFound.
    const auto it = module->imports.find(parts[0]);
    if (it == module->imports.end()) return {BaseClass::NotFound{}};
    ModuleRef ref;
    // A binding that is not a plain module import is taken to be a from-import and is dereferenced
    // as one.
    if (const ImportBinding::Module* plain = it->second.module()) {
        ref = ModuleRef::absolute(plain->module);
    } else {
        const ImportBinding::From& from = *it->second.from();
        SharedModule second = resolve_module(context, from.source, module->dir);
        const ImportBinding* rebound = nullptr;
        // With "from pkg import mod", the source module may itself bind "mod" through an import.
        // Only that one level of rebinding is looked at; otherwise "mod" is taken to be the
        // submodule "pkg.mod".
        if (second) {
            if (const auto b = second->imports.find(from.name); b != second->imports.end()) rebound = &b->second;
        }
        if (!rebound) {
            ref = extended(from.source, from.name);
        } else if (const ImportBinding::Module* rebound_module = rebound->module()) {
            ref = ModuleRef::absolute(rebound_module->module);
        } else {
            ref = extended(rebound->from()->source, rebound->from()->name);
        }
    }
    // The parts between the first and the last extend the module reference. For "m.sub.Base" under
    // "import m", the reference becomes "m.sub" and the class name is "Base".
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) ref = extended(std::move(ref), parts[i]);
    const std::string_view last = parts.back();
    if (is_unittest_base(ref, last)) return {BaseClass::UnittestBase{}};
    SharedModule target = resolve_module(context, ref, module->dir);
    if (!target) return {BaseClass::NotFound{}};
    return found(resolve_class_name(context, target, std::string(last)));
}

// Merges the members of the class and every class in its order. The first class that defines a
// name keeps it, and this holds for nested classes and methods alike. Fixtures follow the same
// first-wins rule through try_emplace. Marks and usefixtures are appended from every class in
// turn.
ClassMembers class_methods_with_bases(CollectContext& context, const SharedModule& module, const ClassInfo& info) {
    ClassOrders& orders = class_orders(context);
    const ClassOrder order = orders.order_of(context, module, info);

    ClassMembers result;
    result.unittest = order.unittest;
    TextSet seen;
    // A name comes from the first class of the order that defines it, but
    // pytest lists what is inherited before what a class adds: the members
    // of each class, in its body order, come out last class first.
    const std::vector<std::size_t> classes = orders.classes_in_order(order.entry);
    std::vector<std::vector<ClassEntry>> groups(classes.size());
    for (std::size_t position = 0; position < classes.size(); ++position) {
        const std::size_t index = classes[position];
        const LinkedClass& cls = orders.at(index);
        if (index != order.entry) {
            // Only bases, not the class itself, make the merge inherited_dynamic: either by having
            // ids that are not none, or by having an autouse fixture whose params are checked.
            result.inherited_dynamic = result.inherited_dynamic || !cls.info->ids.is_none() ||
                                       has_autouse_params_fixture(cls.info->fixtures);
        }
        for (const auto& [fixture_name, fixture] : cls.info->fixtures) result.fixtures.try_emplace(fixture_name, fixture);
        result.marks.insert(result.marks.end(), cls.info->marks.begin(), cls.info->marks.end());
        result.usefixtures.insert(result.usefixtures.end(), cls.info->usefixtures.begin(), cls.info->usefixtures.end());
        const ScopeList own_scope{cls.module};
        for (const ClassMember& member : cls.info->members) {
            if (!seen.insert(member.name()).second) continue;
            if (const NestedClass* nested = member.nested()) {
                groups[position].emplace_back(NestedMember{nested, cls.module});
                continue;
            }
            FunctionRecord copy = *member.method();
            // A method's ids become dynamic when its defining module has generate_tests, or when
            // needs_runtime_ids finds so. That check uses only the defining module's scope and
            // class fixtures, and passes over unknown names.
            if (!copy.ids.is_none() &&
                (cls.module->generate_tests ||
                 needs_runtime_ids(context, own_scope, &cls.info->fixtures, copy, UnknownNames::PassOver))) {
                copy.ids = ParamIds::dynamic();
            }
            groups[position].emplace_back(std::move(copy));
        }
    }
    // Example: with the order [Child, Base], where Child defines test_a then test_b and Base
    // defines test_a then test_c, Base keeps only test_c. The result is test_c, test_a, test_b.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        std::move(group->begin(), group->end(), std::back_inserter(result.members));
    }
    return result;
}

void collect_class_tests(CollectContext& context, const SharedModule& module, const ClassInfo& info,
                         const std::string& name, const ScopeList& scope, const std::vector<std::string>& module_marks,
                         bool dynamic, const SelectionExpr* expr, std::vector<std::string>& class_path,
                         std::vector<std::string>& output) {
    // Whether it is a test class at all comes first: most classes a module
    // defines are not, and their methods need not be gathered.
    const ClassOrder order = class_orders(context).order_of(context, module, info);
    const bool unittest = order.unittest;
    const Settings& settings = context.settings;
    const InheritedAttributes attributes = class_orders(context).attributes(context, order.entry);
    // A static __test__ of False drops the class even when it is a unittest class.
    if (attributes.dunder_test == StaticTruth::False) return;
    if (!unittest) {
        // pytest refuses a class with a constructor, and takes any class whose
        // __test__ is True whatever its name.
        if (attributes.constructor == StaticTruth::True) return;
        // Otherwise the name must match one of the python_classes patterns.
        if (attributes.dunder_test != StaticTruth::True && !name_matches_any(settings.python_classes, name)) return;
    }

    ClassMembers members = class_methods_with_bases(context, module, info);
    // A pytest_generate_tests method, the class's own or inherited, may
    // parametrize any of its tests.
    const bool generates = std::any_of(members.members.begin(), members.members.end(), [](const ClassEntry& entry) {
        const FunctionRecord* method = std::get_if<FunctionRecord>(&entry);
        return method && method->name == "pytest_generate_tests";
    });
    // The result is passed down to nested classes, so dynamic ids spread inward.
    const bool class_dynamic = dynamic || members.inherited_dynamic || generates ||
                               autouse_needs_runtime_ids(context, members.fixtures, scope, &members.fixtures);

    // class_path is shared with the recursion. Each call pushes its name here and pops it at the
    // end. Every early return comes before this push, which keeps the pushes and pops balanced.
    class_path.push_back(name);
    const std::string prefix = joined_class_path(class_path);
    // When a base is dynamic, the class's ids are dynamic too, whatever this class declares.
    const ParamIds class_ids = members.inherited_dynamic ? ParamIds::dynamic() : info.ids;
    // Both branches yield a ParamIds prvalue. Binding it to the const reference extends the
    // temporary's lifetime, so an empty scope gives empty ids.
    const ParamIds& module_ids = scope.empty() ? ParamIds() : scope.front()->mark_ids;

    if (members.unittest) {
        // unittest's loader lists a class's test methods by name.
        std::stable_sort(members.members.begin(), members.members.end(), [](const ClassEntry& a, const ClassEntry& b) {
            return entry_name(a) < entry_name(b);
        });
    }
    for (const ClassEntry& entry : members.members) {
        if (const NestedMember* nested = std::get_if<NestedMember>(&entry)) {
            // unittest collects test methods alone, never the classes inside.
            if (!members.unittest) {
                // A nested class is resolved in the module that defines it, but it keeps the
                // caller's scope and class_path. Its ids come out as "Outer::Inner::test_x".
                collect_class_tests(context, nested->module, nested->nested->info, nested->nested->name, scope,
                                    module_marks, class_dynamic, expr, class_path, output);
            }
            continue;
        }
        const FunctionRecord& method = std::get<FunctionRecord>(entry);
        // A property or a data attribute is no callable; unittest's loader
        // binds a classmethod, pytest's own collection does not take one.
        if (method.kind == MethodKind::Property || method.kind == MethodKind::Data) continue;
        if (method.kind == MethodKind::ClassMethod && !members.unittest) continue;
        if (members.unittest) {
            // Any name beginning with "test" passes, including "test" itself.
            if (method.name.size() < 4 || !method.name.starts_with("test")) continue;
        } else if (!name_matches_any(settings.python_functions, method.name)) {
            continue;
        }
        // Marks are the union of the module's marks, the merged class marks and the method's own
        // marks. A decorator that resolves to a mark alias adds its mark as well.
        MarkSet marks(module_marks.begin(), module_marks.end());
        marks.insert(members.marks.begin(), members.marks.end());
        marks.insert(method.marks.begin(), method.marks.end());
        bool decorated_by_mark = !method.marks.empty();
        for (const std::string& decorator : method.decorator_names) {
            if (std::optional<std::string> mark = resolve_mark_alias(context, module, decorator)) {
                marks.insert(std::move(*mark));
                decorated_by_mark = true;
            }
        }
        // A method that fails the selection expression is dropped before its keywords are noted.
        if (expr && !eval_mark_expr(*expr, marks)) continue;
        if (context.test_keywords) {
            note_test_keywords(*context.test_keywords, prefix + "::" + method.name, marks, decorated_by_mark, nullptr);
        }

        // pytest does not parametrize the methods of a unittest class. It
        // applies the method's parametrizations, then the class's, then the
        // module's.
        ParamIds ids = members.unittest
                           ? ParamIds()
                           : combine_parametrizations(combine_parametrizations(method.ids, class_ids), module_ids);
        // The runtime check runs only when the ids are known statically. An anyio mark, or a
        // dynamic class, makes them dynamic without the check.
        if (ids.is_ids()) {
            bool runtime = class_dynamic || marks.contains("anyio");
            if (!runtime) {
                // The fixtures the class and its bases request, and the
                // names the class's own parametrizations declare.
                FunctionRecord in_class = method;
                in_class.arguments.insert(in_class.arguments.end(), members.usefixtures.begin(),
                                          members.usefixtures.end());
                in_class.param_argnames.insert(in_class.param_argnames.end(), info.param_argnames.begin(),
                                               info.param_argnames.end());
                // The check runs on a copy that carries the class's usefixtures and its own
                // param_argnames. Unlike the per-class pass, it treats unknown names as Dynamic.
                runtime = needs_runtime_ids(context, scope, &members.fixtures, in_class, UnknownNames::Dynamic);
            }
            if (runtime) ids = ParamIds::dynamic();
        }
        // Each id the method's name expands to is prefixed with the class path.
        for (std::string& expanded : expand_param_ids(method.name, ids)) {
            output.push_back(prefix + "::" + expanded);
        }
    }
    // Pops the name pushed above, so the caller's class_path is unchanged after the call.
    class_path.pop_back();
}

}  // namespace vorn
