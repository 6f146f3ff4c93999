// Building the impact index: a context of its own (no probe interpreter, so
// nothing is ever started and the interpreter's search path is never used),
// a memo of the modules each module's imports resolve to, shared by all test
// files of the call, and per test file a depth-first walk over that memo with
// a visited set, which also stops import cycles.
#include "collector/impact_index.h"

#include <optional>
#include <string_view>

#include "collector/collect_context.h"
#include "collector/lookups.h"
#include "collector/module_resolution.h"
#include "platform/paths.h"

namespace vorn {

namespace {

using PathSet = std::unordered_set<std::string, PathKeyHash, PathKeyEqual>;
using DependencyMemo = std::unordered_map<std::string, std::vector<std::string>, PathKeyHash, PathKeyEqual>;

// "a.b.c" as the relative path a/b/c: the pieces between dots joined as
// path components (an empty piece adds nothing, an absolute one replaces
// what came before, as joining paths does).
std::string dotted_to_path(std::string_view dotted) {
    std::string path;
    while (true) {
        const std::size_t dot = dotted.find('.');
        path = platform::path_join(path, dotted.substr(0, dot));
        if (dot == std::string_view::npos) return path;
        dotted.remove_prefix(dot + 1);
    }
}

class ImpactBuilder {
public:
    explicit ImpactBuilder(const Settings& settings) : m_context(std::nullopt, settings), m_rootdir(settings.rootdir) {
        if (settings.inifile) m_config_key = node_relpath(*settings.inifile, settings.rootdir);
    }

    std::unordered_set<std::string> dependencies_of(const CollectedFile& file) {
        std::vector<std::string> worklist{file.abs_path};
        if (std::optional<std::string_view> parent = platform::path_parent(file.abs_path)) {
            for (const SharedModule& conftest : conftest_chain(m_context, *parent)) worklist.push_back(conftest->path);
        }
        PathSet visited;
        while (!worklist.empty()) {
            auto [entry, first_visit] = visited.insert(std::move(worklist.back()));
            worklist.pop_back();
            if (!first_visit) continue;
            const std::string& path = *entry;
            auto memo = m_memo.find(path);
            if (memo == m_memo.end()) memo = m_memo.emplace(path, module_dependencies(path)).first;
            for (const std::string& dependency : memo->second) {
                if (!visited.contains(dependency)) worklist.push_back(dependency);
            }
        }

        std::unordered_set<std::string> texts;
        texts.reserve(visited.size() + 1);
        for (const std::string& path : visited) texts.insert(node_relpath(path, m_rootdir));
        if (m_config_key) texts.insert(*m_config_key);
        return texts;
    }

private:
    // The paths of the project modules that `path`'s imports resolve to, each
    // once; none when it is not a module that parses.
    std::vector<std::string> module_dependencies(const std::string& path) {
        SharedModule module = get_module(m_context, path);
        if (!module) return {};
        std::optional<std::optional<std::string>> package_base_of_module;  // worked out on first need
        PathSet found;
        auto follow = [&](const ModuleRef& ref) {
            if (ref.is_relative()) {
                resolve_first({with_py_extension(ref.text), platform::path_join(ref.text, "__init__.py")}, found);
                return;
            }
            if (!package_base_of_module) package_base_of_module = package_base(module->dir);
            const std::string relative = dotted_to_path(ref.text);
            std::vector<std::string> candidates;
            auto add_root = [&](std::string_view root) {
                const std::string joined = platform::path_join(root, relative);
                candidates.push_back(with_py_extension(joined));
                candidates.push_back(platform::path_join(joined, "__init__.py"));
            };
            add_root(m_rootdir);
            add_root(platform::path_join(m_rootdir, "src"));
            if (*package_base_of_module) add_root(**package_base_of_module);
            resolve_first(candidates, found);
        };

        for (const std::string& name : module->imported_modules) follow(ModuleRef::absolute(name));
        for (const auto& [bound_name, binding] : module->imports) {
            if (const ImportBinding::Module* imported = binding.module()) {
                follow(ModuleRef::absolute(imported->module));
            } else if (const ImportBinding::From* from = binding.from()) {
                follow(from->source);
                // The imported name may itself be a submodule of the source.
                if (from->source.is_absolute()) {
                    follow(ModuleRef::absolute(from->source.text + "." + from->name));
                } else {
                    follow(ModuleRef::relative(platform::path_join(from->source.text, from->name)));
                }
            }
        }
        for (const ModuleRef& ref : module->star_imports) follow(ref);
        for (const std::string& plugin : module->pytest_plugins) follow(ModuleRef::absolute(plugin));
        return std::vector<std::string>(found.begin(), found.end());
    }

    // Adds the first candidate under rootdir that is a module that parses.
    // Candidates outside rootdir are never looked at.
    void resolve_first(const std::vector<std::string>& candidates, PathSet& found) {
        for (const std::string& candidate : candidates) {
            if (!platform::path_is_below(candidate, m_rootdir)) continue;
            if (get_module(m_context, candidate)) {
                found.insert(candidate);
                return;
            }
        }
    }

    CollectContext m_context;
    const std::string& m_rootdir;
    std::optional<std::string> m_config_key;
    DependencyMemo m_memo;
};

}  // namespace

ImpactIndex build_impact_index(const Settings& settings, const std::vector<CollectedFile>& files) {
    ImpactBuilder builder(settings);
    ImpactIndex index;
    for (const CollectedFile& file : files) index.insert_or_assign(file.path, builder.dependencies_of(file));
    return index;
}

}  // namespace vorn
