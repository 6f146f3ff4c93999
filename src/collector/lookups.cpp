// The discovery lookups. Every set is a hash set and every lookup by name a
// hash lookup; following imports is bounded, so import cycles end.
#include "collector/lookups.h"

#include <algorithm>

#include "collector/module_resolution.h"
#include "collector/relative_path.h"
#include "platform/files.h"

namespace vorn {

std::string node_relpath(std::string_view path, std::string_view rootdir) {
    const std::string_view rest = path_rest_below(path, rootdir).value_or(path);
    std::string text = platform::to_utf8_lossy(rest);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

namespace {

// Follows `name` from `module` through From bindings. `done` sees each
// module examined and may end the walk with an answer; `follow` decides
// whether a binding may be followed at all.
template <typename Result, typename Done, typename Follow>
std::optional<Result> follow_from_imports(CollectContext& context, SharedModule module, std::string name,
                                          Done&& done, Follow&& follow) {
    int examined = 1;
    while (true) {
        if (std::optional<Result> hit = done(module, name)) return hit;
        const auto it = module->imports.find(name);
        if (it == module->imports.end()) return std::nullopt;
        const ImportBinding::From* from = it->second.from();
        if (!from || !follow(*from) || examined >= kMaxFollowedModules) return std::nullopt;
        SharedModule next = resolve_module(context, from->source, module->dir);
        if (!next) return std::nullopt;
        ++examined;
        name = from->name;
        module = std::move(next);
    }
}

}  // namespace

std::optional<ResolvedName> resolve_name(CollectContext& context, const SharedModule& module, std::string name) {
    return follow_from_imports<ResolvedName>(
        context, module, std::move(name),
        [](const SharedModule& m, const std::string& n) -> std::optional<ResolvedName> {
            if (m->classes.contains(n) || m->functions.contains(n)) return ResolvedName{m, n};
            return std::nullopt;
        },
        [](const ImportBinding::From& from) { return !is_unittest_base(from.source, from.name); });
}

std::optional<std::string> resolve_mark_alias(CollectContext& context, const SharedModule& module, std::string name) {
    return follow_from_imports<std::string>(
        context, module, std::move(name),
        [](const SharedModule& m, const std::string& n) -> std::optional<std::string> {
            if (const auto it = m->mark_aliases.find(n); it != m->mark_aliases.end()) return it->second;
            return std::nullopt;
        },
        [](const ImportBinding::From&) { return true; });
}

namespace {

bool is_implicit_argument(std::string_view name) { return name == "self" || name == "cls" || name == "request"; }

bool is_anyio_backend_fixture(std::string_view name) {
    return name == "anyio_backend" || name == "anyio_backend_name" || name == "anyio_backend_options";
}

}  // namespace

bool needs_runtime_ids(const ScopeList& scope, const TextMap<FixtureInfo>* class_fixtures,
                       const FunctionRecord& record) {
    std::vector<std::string_view> worklist;
    worklist.reserve(record.arguments.size());
    for (const std::string& argument : record.arguments) {
        if (is_implicit_argument(argument)) continue;
        if (std::find(record.param_argnames.begin(), record.param_argnames.end(), argument) !=
            record.param_argnames.end()) {
            continue;
        }
        worklist.push_back(argument);
    }
    std::unordered_set<std::string_view> seen;
    while (!worklist.empty()) {
        const std::string_view name = worklist.back();
        worklist.pop_back();
        if (!seen.insert(name).second) continue;
        if (is_anyio_backend_fixture(name)) return true;
        const FixtureInfo* fixture = nullptr;
        if (class_fixtures) {
            if (const auto it = class_fixtures->find(name); it != class_fixtures->end()) fixture = &it->second;
        }
        for (std::size_t i = 0; !fixture && i < scope.size(); ++i) {
            if (const auto it = scope[i]->fixtures.find(name); it != scope[i]->fixtures.end()) fixture = &it->second;
        }
        if (!fixture) continue;
        if (fixture->params) return true;
        for (const std::string& argument : fixture->arguments) {
            if (!is_implicit_argument(argument)) worklist.push_back(argument);
        }
    }
    return false;
}

bool is_unittest_base(const ModuleRef& source, std::string_view source_name) {
    if (!source.is_absolute()) return false;
    const std::string& m = source.text;
    if (m != "unittest" && m != "unittest.case" && m != "unittest.async_case") return false;
    return source_name == "TestCase" || source_name == "FunctionTestCase" || source_name == "IsolatedAsyncioTestCase";
}

MarkSet string_set_union(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    MarkSet set;
    set.reserve(first.size() + second.size());
    set.insert(first.begin(), first.end());
    set.insert(second.begin(), second.end());
    return set;
}

bool has_autouse_params_fixture(const TextMap<FixtureInfo>& fixtures) {
    return std::any_of(fixtures.begin(), fixtures.end(),
                       [](const auto& entry) { return entry.second.params && entry.second.autouse; });
}

}  // namespace vorn
