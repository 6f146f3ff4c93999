// The discovery lookups. Every set is a hash set and every lookup by name a
// hash lookup; following imports is bounded, so import cycles end.
#include "collector/lookups.h"

#include <algorithm>
#include <iterator>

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

// "self" and "cls" are looked up like any name: a module-level test or fixture
// may request a fixture called cls, and a method's bound first parameter is
// not among its requested arguments at all.
bool is_implicit_argument(std::string_view name) { return name == "request"; }

bool is_anyio_backend_fixture(std::string_view name) {
    return name == "anyio_backend" || name == "anyio_backend_name" || name == "anyio_backend_options";
}

}  // namespace

namespace {

// A fixture name to look up, from the definition at `level` on: 0 is the
// class fixture map (when there is one), then the scope modules in order.
struct FixtureRequest {
    std::string_view name;
    std::size_t level = 0;
    bool operator==(const FixtureRequest&) const = default;
};

struct FixtureRequestHash {
    std::size_t operator()(const FixtureRequest& request) const noexcept {
        return std::hash<std::string_view>{}(request.name) * 31 + request.level;
    }
};

// The fixture `name` as pytest finds it in one module's namespace: defined
// there, imported by name (followed as resolve_name follows names), or
// brought in by a star import (one level deep).
const FixtureInfo* module_fixture(CollectContext& context, const SharedModule& module, std::string_view name) {
    if (const auto it = module->fixtures.find(name); it != module->fixtures.end()) return &it->second;
    if (module->imports.contains(name)) {
        return follow_from_imports<const FixtureInfo*>(
                   context, module, std::string(name),
                   [](const SharedModule& m, const std::string& n) -> std::optional<const FixtureInfo*> {
                       if (const auto it = m->fixtures.find(n); it != m->fixtures.end()) return &it->second;
                       return std::nullopt;
                   },
                   [](const ImportBinding::From&) { return true; })
            .value_or(nullptr);
    }
    for (const ModuleRef& star : module->star_imports) {
        const SharedModule target = resolve_module(context, star, module->dir);
        if (!target) continue;
        if (const auto it = target->fixtures.find(name); it != target->fixtures.end()) return &it->second;
    }
    return nullptr;
}

// Walks the fixtures that `worklist` requests, and those they request in turn.
// The modules of the scope stay alive in the module cache, and so do the
// fixtures found in them.
bool fixtures_need_runtime_ids(CollectContext& context, const ScopeList& scope,
                               const TextMap<FixtureInfo>* class_fixtures, std::vector<FixtureRequest> worklist,
                               UnknownNames unknown) {
    const std::size_t first_module = class_fixtures ? 1 : 0;
    const std::size_t levels = first_module + scope.size();
    std::unordered_set<FixtureRequest, FixtureRequestHash> seen;
    while (!worklist.empty()) {
        const FixtureRequest request = worklist.back();
        worklist.pop_back();
        if (!seen.insert(request).second) continue;
        if (is_anyio_backend_fixture(request.name)) return true;
        const FixtureInfo* fixture = nullptr;
        std::size_t level = request.level;
        for (; !fixture && level < levels; ++level) {
            if (level < first_module) {
                const auto it = class_fixtures->find(request.name);
                if (it != class_fixtures->end()) fixture = &it->second;
            } else {
                fixture = module_fixture(context, scope[level - first_module], request.name);
            }
        }
        if (!fixture) {
            if (unknown == UnknownNames::Dynamic && !is_pytest_fixture(request.name)) return true;
            continue;
        }
        if (fixture->params) return true;
        // `level` is now one past the definition found.
        for (const std::string& argument : fixture->arguments) {
            if (is_implicit_argument(argument)) continue;
            worklist.push_back(FixtureRequest{argument, argument == request.name ? level : 0});
        }
    }
    return false;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool needs_runtime_ids(CollectContext& context, const ScopeList& scope, const TextMap<FixtureInfo>* class_fixtures,
                       const FunctionRecord& record, UnknownNames unknown) {
    const ModuleInfo* test_module = scope.empty() ? nullptr : scope.front().get();
    std::vector<FixtureRequest> worklist;
    worklist.reserve(record.arguments.size());
    for (const std::string& argument : record.arguments) {
        if (is_implicit_argument(argument) || contains(record.param_argnames, argument)) continue;
        if (test_module && contains(test_module->mark_argnames, argument)) continue;
        worklist.push_back(FixtureRequest{argument});
    }
    if (test_module) {
        for (const std::string& name : test_module->mark_usefixtures) worklist.push_back(FixtureRequest{name});
    }
    for (const std::string& name : context.settings.usefixtures) worklist.push_back(FixtureRequest{name});
    return fixtures_need_runtime_ids(context, scope, class_fixtures, std::move(worklist), unknown);
}

bool autouse_needs_runtime_ids(CollectContext& context, const TextMap<FixtureInfo>& owner, const ScopeList& scope,
                               const TextMap<FixtureInfo>* class_fixtures) {
    std::vector<FixtureRequest> worklist;
    for (const auto& [name, fixture] : owner) {
        if (fixture.autouse) worklist.push_back(FixtureRequest{name});
    }
    if (worklist.empty()) return false;
    return fixtures_need_runtime_ids(context, scope, class_fixtures, std::move(worklist), UnknownNames::Dynamic);
}

bool is_pytest_fixture(std::string_view name) {
    // pytest 7.2's own fixtures (`pytest --fixtures -v` in an empty project),
    // the request object, and those of pytest-xdist, which the installation
    // loads by default.
    static constexpr std::string_view kNames[] = {
        "cache", "capfd", "capfdbinary", "caplog", "capsys", "capsysbinary", "doctest_namespace",
        "monkeypatch", "pytestconfig", "record_property", "record_testsuite_property", "record_xml_attribute",
        "recwarn", "request", "tmp_path", "tmp_path_factory", "tmpdir", "tmpdir_factory",
        "testrun_uid", "worker_id",  // pytest-xdist
    };
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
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
