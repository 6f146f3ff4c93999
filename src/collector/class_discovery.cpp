// Class test discovery: selection of the class and its methods, the merge of
// bases, base-class resolution through imports and star imports, and the
// combination of class and method ids.
#include "collector/class_discovery.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "collector/module_resolution.h"
#include "config/settings.h"
#include "params/decorators.h"
#include "params/param_ids.h"
#include "platform/paths.h"

namespace vorn {

std::size_t ClassKeyHash::operator()(const std::pair<std::string, std::string>& key) const noexcept {
    return PathKeyHash{}(key.first) * 31 + std::hash<std::string>{}(key.second);
}

bool ClassKeyEqual::operator()(const std::pair<std::string, std::string>& a,
                               const std::pair<std::string, std::string>& b) const noexcept {
    return a.second == b.second && PathKeyEqual{}(a.first, b.first);
}

namespace {

bool is_unittest_class_name(std::string_view name) {
    return name == "TestCase" || name == "FunctionTestCase" || name == "IsolatedAsyncioTestCase";
}

bool has_unittest_component(std::string_view path) {
    for (const std::string_view part : platform::path_components(path)) {
        if (part == "unittest") return true;
    }
    return false;
}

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

// What attribute lookup on a class finds along its bases, as far as they can
// be read: whether some class defines a constructor (Unknown: a base that
// could not be read might), and the first __test__ (Unknown too when such a
// base comes before it). Bases are searched depth first, in order.
struct InheritedAttributes {
    StaticTruth constructor = StaticTruth::False;
    std::optional<StaticTruth> dunder_test;
};

void look_up_attributes(CollectContext& context, const SharedModule& module, const ClassInfo& info,
                        VisitedClasses& visited, InheritedAttributes& out) {
    if (info.has_constructor) out.constructor = StaticTruth::True;
    if (!out.dunder_test && info.dunder_test) out.dunder_test = info.dunder_test;
    for (const std::string& text : info.bases) {
        if (out.constructor == StaticTruth::True && out.dunder_test) return;
        BaseClass base = resolve_base_class(context, module, text);
        if (std::holds_alternative<BaseClass::UnittestBase>(base.value)) continue;
        const BaseClass::Found* found = std::get_if<BaseClass::Found>(&base.value);
        const ClassInfo* base_info = nullptr;
        if (found) {
            if (!visited.insert({found->module->path, found->name}).second) continue;
            const auto cls = found->module->classes.find(found->name);
            if (cls != found->module->classes.end()) base_info = &cls->second;
        }
        if (!base_info) {
            if (text == "object") continue;
            if (out.constructor == StaticTruth::False) out.constructor = StaticTruth::Unknown;
            if (!out.dunder_test) out.dunder_test = StaticTruth::Unknown;
            continue;
        }
        look_up_attributes(context, found->module, *base_info, visited, out);
    }
}

const std::string& entry_name(const ClassEntry& entry) {
    if (const NestedMember* nested = std::get_if<NestedMember>(&entry)) return nested->nested->name;
    return std::get<FunctionRecord>(entry).name;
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

namespace {

// A class met while following bases, with the module that defines it.
struct LinkedClass {
    SharedModule module;
    const ClassInfo* info = nullptr;
    std::vector<std::size_t> mro;  // indices of the linearization, itself first; empty until worked out
};

// Works out the method resolution order of a class and of every base it
// reaches, the way Python's C3 linearization does. Bases that cannot be
// followed are left out; a cycle through imports is cut where it closes.
class MroBuilder {
public:
    MroBuilder(CollectContext& context, VisitedClasses& visited) : m_context(context), m_visited(visited) {}

    std::size_t add(SharedModule module, const ClassInfo& info) {
        m_classes.push_back(LinkedClass{std::move(module), &info, {}});
        return m_classes.size() - 1;
    }

    void linearize(std::size_t index, std::pair<std::string, std::string> key) {
        m_visited.insert(std::move(key));
        std::vector<std::size_t> parents;
        const LinkedClass current = m_classes[index];
        for (const std::string& text : current.info->bases) {
            if (std::optional<std::size_t> parent = base(current.module, text)) {
                if (std::find(parents.begin(), parents.end(), *parent) == parents.end()) parents.push_back(*parent);
            }
        }
        std::vector<std::vector<std::size_t>> sequences;
        for (const std::size_t parent : parents) sequences.push_back(m_classes[parent].mro);
        sequences.push_back(parents);
        std::vector<std::size_t> order{index};
        if (!c3_merge(sequences, order)) {
            // Python refuses such a class; keep its bases depth first.
            order.assign(1, index);
            for (const std::size_t parent : parents) {
                for (const std::size_t ancestor : m_classes[parent].mro) {
                    if (std::find(order.begin(), order.end(), ancestor) == order.end()) order.push_back(ancestor);
                }
            }
        }
        m_classes[index].mro = std::move(order);
    }

    const LinkedClass& at(std::size_t index) const { return m_classes[index]; }
    bool unittest() const { return m_unittest; }

private:
    // The index of a followed base, linearized; none when it cannot be
    // followed, is one of unittest's classes, or closes a cycle.
    std::optional<std::size_t> base(const SharedModule& module, const std::string& text) {
        BaseClass base = resolve_base_class(m_context, module, text);
        if (std::holds_alternative<BaseClass::UnittestBase>(base.value)) {
            m_unittest = true;
            return std::nullopt;
        }
        BaseClass::Found* found = std::get_if<BaseClass::Found>(&base.value);
        if (!found) return std::nullopt;
        if (is_unittest_class_name(found->name) && has_unittest_component(found->module->path)) {
            m_unittest = true;
            return std::nullopt;
        }
        const auto cls = found->module->classes.find(found->name);
        if (cls == found->module->classes.end()) return std::nullopt;
        std::pair<std::string, std::string> key{found->module->path, found->name};
        if (const auto known = m_indices.find(key); known != m_indices.end()) {
            // Still being worked out: the bases loop back to it.
            if (m_classes[known->second].mro.empty()) return std::nullopt;
            return known->second;
        }
        if (m_visited.contains(key)) return std::nullopt;
        const std::size_t index = add(found->module, cls->second);
        m_indices.emplace(key, index);
        linearize(index, std::move(key));
        return index;
    }

    // Appends the C3 merge of `sequences` to `order`; false when there is none.
    static bool c3_merge(std::vector<std::vector<std::size_t>>& sequences, std::vector<std::size_t>& order) {
        std::vector<std::size_t> heads(sequences.size(), 0);
        while (true) {
            std::optional<std::size_t> next;
            bool left = false;
            for (std::size_t s = 0; s < sequences.size() && !next; ++s) {
                if (heads[s] == sequences[s].size()) continue;
                left = true;
                const std::size_t candidate = sequences[s][heads[s]];
                bool in_a_tail = false;
                for (std::size_t t = 0; t < sequences.size() && !in_a_tail; ++t) {
                    const auto tail = sequences[t].begin() + static_cast<std::ptrdiff_t>(std::min(heads[t] + 1, sequences[t].size()));
                    in_a_tail = std::find(tail, sequences[t].end(), candidate) != sequences[t].end();
                }
                if (!in_a_tail) next = candidate;
            }
            if (!left) return true;
            if (!next) return false;
            order.push_back(*next);
            for (std::size_t s = 0; s < sequences.size(); ++s) {
                if (heads[s] < sequences[s].size() && sequences[s][heads[s]] == *next) ++heads[s];
            }
        }
    }

    CollectContext& m_context;
    VisitedClasses& m_visited;
    std::vector<LinkedClass> m_classes;
    std::unordered_map<std::pair<std::string, std::string>, std::size_t, ClassKeyHash, ClassKeyEqual> m_indices;
    bool m_unittest = false;
};

}  // namespace

ClassMembers class_methods_with_bases(CollectContext& context, const SharedModule& module, const ClassInfo& info,
                                      std::pair<std::string, std::string> key, VisitedClasses& visited) {
    MroBuilder builder(context, visited);
    const std::size_t root = builder.add(module, info);
    builder.linearize(root, std::move(key));

    ClassMembers result;
    result.unittest = builder.unittest();
    TextSet seen;
    // A name comes from the first class of the order that defines it, but
    // pytest lists what is inherited before what a class adds: the members
    // of each class, in its body order, come out last class first.
    const std::vector<std::size_t>& order = builder.at(root).mro;
    std::vector<std::vector<ClassEntry>> groups(order.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        const std::size_t index = order[position];
        const LinkedClass& cls = builder.at(index);
        if (index != root) {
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
            if (!copy.ids.is_none() &&
                (cls.module->generate_tests ||
                 needs_runtime_ids(context, own_scope, &cls.info->fixtures, copy, UnknownNames::PassOver))) {
                copy.ids = ParamIds::dynamic();
            }
            groups[position].emplace_back(std::move(copy));
        }
    }
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        std::move(group->begin(), group->end(), std::back_inserter(result.members));
    }
    return result;
}

void collect_class_tests(CollectContext& context, const SharedModule& module, const ClassInfo& info,
                         const std::string& name, const ScopeList& scope, const std::vector<std::string>& module_marks,
                         bool dynamic, const SelectionExpr* expr, std::vector<std::string>& class_path,
                         std::vector<std::string>& output) {
    VisitedClasses visited;
    ClassMembers members = class_methods_with_bases(context, module, info, {module->path, name}, visited);
    // A pytest_generate_tests method, the class's own or inherited, may
    // parametrize any of its tests.
    const bool generates = std::any_of(members.members.begin(), members.members.end(), [](const ClassEntry& entry) {
        const FunctionRecord* method = std::get_if<FunctionRecord>(&entry);
        return method && method->name == "pytest_generate_tests";
    });
    const bool class_dynamic = dynamic || members.inherited_dynamic || generates ||
                               autouse_needs_runtime_ids(context, members.fixtures, scope, &members.fixtures);
    const Settings& settings = context.settings;
    InheritedAttributes attributes;
    VisitedClasses looked_up{{module->path, name}};
    look_up_attributes(context, module, info, looked_up, attributes);
    if (attributes.dunder_test == StaticTruth::False) return;
    if (!members.unittest) {
        // pytest refuses a class with a constructor, and takes any class whose
        // __test__ is True whatever its name.
        if (attributes.constructor == StaticTruth::True) return;
        if (attributes.dunder_test != StaticTruth::True && !name_matches_any(settings.python_classes, name)) return;
    }

    class_path.push_back(name);
    const std::string prefix = joined_class_path(class_path);
    const ParamIds class_ids = members.inherited_dynamic ? ParamIds::dynamic() : info.ids;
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
            if (method.name.size() < 4 || !method.name.starts_with("test")) continue;
        } else if (!name_matches_any(settings.python_functions, method.name)) {
            continue;
        }
        MarkSet marks(module_marks.begin(), module_marks.end());
        marks.insert(members.marks.begin(), members.marks.end());
        marks.insert(method.marks.begin(), method.marks.end());
        for (const std::string& decorator : method.decorator_names) {
            if (std::optional<std::string> mark = resolve_mark_alias(context, module, decorator)) {
                marks.insert(std::move(*mark));
            }
        }
        if (expr && !eval_mark_expr(*expr, marks)) continue;

        // pytest does not parametrize the methods of a unittest class. It
        // applies the method's parametrizations, then the class's, then the
        // module's.
        ParamIds ids = members.unittest
                           ? ParamIds()
                           : combine_parametrizations(combine_parametrizations(method.ids, class_ids), module_ids);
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
                runtime = needs_runtime_ids(context, scope, &members.fixtures, in_class, UnknownNames::Dynamic);
            }
            if (runtime) ids = ParamIds::dynamic();
        }
        for (std::string& expanded : expand_param_ids(method.name, ids)) {
            output.push_back(prefix + "::" + expanded);
        }
    }
    class_path.pop_back();
}

}  // namespace vorn
