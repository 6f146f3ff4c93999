// The module cache and the conftest chain of a collection.
#include "collector/collect_context.h"

#include "collector/class_order.h"
#include "collector/file_analysis.h"
#include "collector/interpreter_answers.h"
#include "collector/probes.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {
namespace {

// Both separators split on every platform, so "a\b" and "a/b" give the same components and the
// same hash.
bool is_any_separator(char c) { return c == '/' || c == '\\'; }

// Calls `fn` for each component exactly as path_components lists them,
// without building the list: a lookup in the cache should not allocate.
template <typename Fn>
void for_each_component(std::string_view path, Fn&& fn) {
    std::size_t pos = 0;
    bool any = false;
    // A leading separator is a component of its own, so "/a" and "a" stay different keys.
    if (!path.empty() && is_any_separator(path[0])) {
        fn(path.substr(0, 1));
        any = true;
        pos = 1;
    }
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !is_any_separator(path[end])) ++end;
        // An empty part, from "a//b" or a trailing separator, is skipped; so is "." after the
        // first place, so "a/./b" gives "a", "b" while "./a" gives ".", "a".
        const std::string_view part = path.substr(pos, end - pos);
        // "." counts only as the first component of a relative path.
        if (!part.empty() && !(part == "." && (any || pos != 0))) {
            fn(part);
            any = true;
        }
        pos = end + 1;
    }
}

}  // namespace

std::size_t PathKeyHash::operator()(std::string_view path) const noexcept {
    // FNV-1a over the components, each closed by a byte no component holds,
    // so "ab" and "a/b" differ.
    std::uint64_t h = 1469598103934665603ull;
    for_each_component(path, [&](std::string_view part) {
        for (const char c : part) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        h ^= 0x2f;
        h *= 1099511628211ull;
    });
    return static_cast<std::size_t>(h);
}

bool PathKeyEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    // Identical text is equal at once; otherwise path_equal decides.
    return a == b || platform::path_equal(a, b);
}

CollectContext::CollectContext(std::optional<std::string> python_program, const Settings& collection_settings)
    : python(std::move(python_program)), settings(collection_settings) {}

CollectContext::~CollectContext() = default;

SharedModule get_module(CollectContext& context, const std::string& path) {
    // A hit may be a cached none, so a path that failed once is not read again.
    if (const auto it = context.module_cache.find(path); it != context.module_cache.end()) return it->second;
    SharedModule module;
    const std::optional<platform::FileMetadata> meta = platform::metadata(path);
    // A missing path or one that is not a regular file is cached as none.
    if (meta && meta->is_regular) module = with_python_version(context, path, analyze_file(path));
    // The answer is stored under the path as given; later spellings of the same path find it
    // through PathKeyEqual.
    insert_module(context.module_cache, path, module);
    return module;
}

void query_python_version(CollectContext& context) {
    // The flag is set before asking, so a failed or empty answer is not asked for again.
    if (!context.python || context.interpreter_queried) return;
    context.interpreter_queried = true;
    // Answers gathered in the background are used when present; otherwise the interpreter is
    // started here.
    InterpreterFacts facts = context.interpreter ? context.interpreter->facts() : query_interpreter(*context.python);
    context.python_version = facts.version;
    // A search path already set is kept; only a missing one is filled.
    if (!context.sys_path && facts.sys_path) context.sys_path = std::move(facts.sys_path);
}

const std::vector<std::string>& interpreter_search_path(CollectContext& context) {
    if (!context.sys_path) {
        query_python_version(context);
        // An empty list is stored so that the reference stays valid and later calls skip the
        // query.
        if (!context.sys_path) context.sys_path.emplace();
    }
    return *context.sys_path;
}

SharedModule with_python_version(CollectContext& context, const std::string& path, SharedModule module) {
    if (!module || !module->reads_version || !context.python) return module;
    query_python_version(context);
    // Without a version the first reading stands and its version tests stay unknown.
    if (!context.python_version) return module;
    // Unreadable now, though it was read a moment ago: keep the first reading.
    SharedModule again = analyze_file(path, &*context.python_version);
    return again ? again : module;
}

std::optional<SharedModule> insert_module(ModuleCache& cache, std::string path, SharedModule module) {
    auto [it, inserted] = cache.try_emplace(std::move(path), module);
    // A new key gives nullopt; an old key gives its previous value, which may itself be a null
    // module.
    if (inserted) return std::nullopt;
    SharedModule previous = std::move(it->second);
    it->second = std::move(module);
    return previous;
}

std::vector<SharedModule> conftest_chain(CollectContext& context, std::string_view dir) {
    std::vector<SharedModule> chain;
    std::string_view current = dir;
    while (true) {
        if (SharedModule m = get_module(context, platform::path_join(current, "conftest.py"))) {
            chain.push_back(std::move(m));
        }
        // The test comes after rootdir's own conftest is looked at, so rootdir is included; past
        // it the walk stops unless conftests above rootdir count.
        if (!context.settings.conftests_above_rootdir && platform::path_equal(current, context.settings.rootdir)) break;
        const std::optional<std::string_view> parent = platform::path_parent(current);
        if (!parent) break;
        current = *parent;
    }
    return chain;
}

}  // namespace vorn
