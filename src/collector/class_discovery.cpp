// Class test discovery: selection of the class and its methods, the merge of
// bases, base-class resolution through imports and star imports, and the
// combination of class and method ids.
#include "collector/class_discovery.h"

#include <algorithm>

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
    if (ref.is_absolute()) {
        ref.text += '.';
        ref.text += name;
    } else {
        ref.text = platform::path_join(ref.text, name);
    }
    return ref;
}

ParamIds combine_ids(const ParamIds& class_ids, const ParamIds& method_ids) {
    if (class_ids.is_none()) return method_ids;
    if (method_ids.is_none()) return class_ids;
    if (class_ids.is_dynamic() || method_ids.is_dynamic()) return ParamIds::dynamic();
    std::vector<std::string> product;
    product.reserve(class_ids.ids().size() * method_ids.ids().size());
    for (const std::string& c : class_ids.ids()) {
        for (const std::string& m : method_ids.ids()) product.push_back(m + "-" + c);
    }
    return ParamIds::ids(std::move(product));
}

std::string joined_class_path(const std::vector<std::string>& class_path) {
    std::string out;
    for (const std::string& name : class_path) {
        if (!out.empty()) out += "::";
        out += name;
    }
    return out;
}

}  // namespace

std::optional<ResolvedName> resolve_class_name(CollectContext& context, const SharedModule& start,
                                               std::string name) {
    SharedModule module = start;
    int examined = 1;
    while (true) {
        if (module->classes.contains(name)) return ResolvedName{module, name};
        if (const auto it = module->imports.find(name); it != module->imports.end()) {
            const ImportBinding::From* from = it->second.from();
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

BaseClass resolve_base_class(CollectContext& context, const SharedModule& module, std::string_view text) {
    const auto found = [](std::optional<ResolvedName> hit) -> BaseClass {
        if (!hit) return {BaseClass::NotFound{}};
        return {BaseClass::Found{std::move(hit->name), std::move(hit->module)}};
    };

    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }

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

    const auto it = module->imports.find(parts[0]);
    if (it == module->imports.end()) return {BaseClass::NotFound{}};
    ModuleRef ref;
    if (const ImportBinding::Module* plain = it->second.module()) {
        ref = ModuleRef::absolute(plain->module);
    } else {
        const ImportBinding::From& from = *it->second.from();
        SharedModule second = resolve_module(context, from.source, module->dir);
        const ImportBinding* rebound = nullptr;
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
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) ref = extended(std::move(ref), parts[i]);
    const std::string_view last = parts.back();
    if (is_unittest_base(ref, last)) return {BaseClass::UnittestBase{}};
    SharedModule target = resolve_module(context, ref, module->dir);
    if (!target) return {BaseClass::NotFound{}};
    return found(resolve_class_name(context, target, std::string(last)));
}

ClassMembers class_methods_with_bases(CollectContext& context, const SharedModule& module, const ClassInfo& info) {
    ClassOrders& orders = class_orders(context);
    const ClassOrder order = orders.order_of(context, module, info);

    ClassMembers result;
    result.unittest = order.unittest;
    TextSet seen;
    for (const std::size_t index : orders.classes_in_order(order.entry)) {
        const LinkedClass& cls = orders.at(index);
        if (index != order.entry) {
            result.inherited_dynamic = result.inherited_dynamic || !cls.info->ids.is_none() ||
                                       has_autouse_params_fixture(cls.info->fixtures);
        }
        for (const auto& [fixture_name, fixture] : cls.info->fixtures) result.fixtures.try_emplace(fixture_name, fixture);
        result.marks.insert(result.marks.end(), cls.info->marks.begin(), cls.info->marks.end());
        const ScopeList own_scope{cls.module};
        for (const ClassMember& member : cls.info->members) {
            const FunctionRecord* method = member.method();
            if (!method || !seen.insert(method->name).second) continue;
            FunctionRecord copy = *method;
            if (!copy.ids.is_none() &&
                (cls.module->generate_tests || needs_runtime_ids(own_scope, &cls.info->fixtures, copy))) {
                copy.ids = ParamIds::dynamic();
            }
            result.methods.push_back(std::move(copy));
        }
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
    if (attributes.dunder_test == StaticTruth::False) return;
    if (!unittest) {
        // pytest refuses a class with a constructor, and takes any class whose
        // __test__ is True whatever its name.
        if (attributes.constructor == StaticTruth::True) return;
        if (attributes.dunder_test != StaticTruth::True && !name_matches_any(settings.python_classes, name)) return;
    }

    const ClassMembers members = class_methods_with_bases(context, module, info);
    // A pytest_generate_tests method, the class's own or inherited, may
    // parametrize any of its tests.
    const bool generates = std::any_of(members.methods.begin(), members.methods.end(),
                                       [](const FunctionRecord& method) { return method.name == "pytest_generate_tests"; });
    const bool class_dynamic = dynamic || members.inherited_dynamic || generates ||
                               autouse_needs_runtime_ids(members.fixtures, scope, &members.fixtures);

    class_path.push_back(name);
    const std::string prefix = joined_class_path(class_path);
    const ParamIds class_ids = members.inherited_dynamic ? ParamIds::dynamic() : info.ids;
    const ParamIds& module_ids = scope.empty() ? ParamIds() : scope.front()->mark_ids;

    for (const FunctionRecord& method : members.methods) {
        // A property is no callable; unittest's loader binds a classmethod,
        // pytest's own collection does not take one.
        if (method.kind == MethodKind::Property) continue;
        if (method.kind == MethodKind::ClassMethod && !members.unittest) continue;
        if (members.unittest) {
            if (method.name.size() < 4 || !method.name.starts_with("test")) continue;
        } else if (!name_matches_any(settings.python_functions, method.name)) {
            continue;
        }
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
        if (expr && !eval_mark_expr(*expr, marks)) continue;
        if (context.test_keywords) {
            note_test_keywords(*context.test_keywords, prefix + "::" + method.name, marks, decorated_by_mark, nullptr);
        }

        // pytest does not parametrize the methods of a unittest class.
        ParamIds ids = members.unittest ? ParamIds() : combine_parametrizations(combine_ids(class_ids, method.ids), module_ids);
        if (ids.is_ids()) {
            bool runtime = class_dynamic || marks.contains("anyio");
            if (!runtime) {
                FunctionRecord with_usefixtures = method;
                with_usefixtures.arguments.insert(with_usefixtures.arguments.end(), info.usefixtures.begin(),
                                                  info.usefixtures.end());
                runtime = needs_runtime_ids(scope, &members.fixtures, with_usefixtures);
            }
            if (runtime) ids = ParamIds::dynamic();
        }
        for (std::string& expanded : expand_param_ids(method.name, ids)) {
            output.push_back(prefix + "::" + expanded);
        }
    }

    for (const ClassMember& member : info.members) {
        // unittest collects test methods alone, never the classes inside.
        if (const NestedClass* nested = member.nested(); nested && !members.unittest) {
            collect_class_tests(context, module, nested->info, nested->name, scope, module_marks, class_dynamic, expr,
                                class_path, output);
        }
    }
    class_path.pop_back();
}

}  // namespace vorn
