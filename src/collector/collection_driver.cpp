// The collection driver. Only parsing runs on the pool: each task reads and
// analyses one file and touches nothing shared; the context and its caches
// are filled and read on the calling thread alone, after the pool is done.
#include "collector/collection_driver.h"

#include <algorithm>
#include <set>

#include "collector/file_analysis.h"
#include "collector/ignore_lists.h"
#include "collector/lookups.h"
#include "collector/module_discovery.h"
#include "collector/probes.h"
#include "collector/pythonpath_env.h"
#include "collector/walk.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/thread_pool.h"

namespace vorn {

std::vector<SharedModule> parallel_parse(const std::vector<std::string>& paths, const PythonVersion* version) {
    return platform::ThreadPool::global().parallel_map(
        paths, [version](const std::string& path) { return analyze_file(path, version); });
}

std::vector<std::string> unprobed_names(const std::vector<std::string>& names, const TextMap<bool>& import_cache) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (!import_cache.contains(name)) out.push_back(name);
    }
    return out;
}

void probe_importorskip_modules(CollectContext& context, const std::vector<std::string>& paths) {
    // std::set orders std::string by its bytes, unsigned.
    std::set<std::string> gathered;
    for (const std::string& path : paths) {
        const SharedModule module = get_module(context, path);
        if (!module) continue;
        gathered.insert(module->importorskip_names.begin(), module->importorskip_names.end());
        for (const SharedModule& conftest : conftest_chain(context, module->dir)) {
            gathered.insert(conftest->importorskip_names.begin(), conftest->importorskip_names.end());
        }
    }
    const std::vector<std::string> names =
        unprobed_names(std::vector<std::string>(gathered.begin(), gathered.end()), context.import_cache);
    if (names.empty() || !context.python) return;
    const auto answers = run_importorskip_probe(*context.python, names);
    if (!answers) return;
    for (const auto& [name, importable] : *answers) context.import_cache[name] = importable;
}

namespace {

// The roots as the walk takes them: absolute, and whether each is a file;
// and the hook directory found for each directory of walked files.
struct HookRoots {
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    TextMap<std::optional<std::string>> by_dir;
};

HookRoots walk_roots(const std::vector<std::string>& roots) {
    const std::string cwd = platform::current_dir();
    HookRoots out;
    for (const std::string& root : roots) {
        std::string path = platform::path_absolute(cwd, root);
        const std::optional<platform::FileMetadata> meta = platform::metadata(path);
        (meta && meta->is_regular ? out.files : out.dirs).push_back(std::move(path));
    }
    return out;
}

// The directory a run hands pytest for a walked file that a conftest's hook
// decides on: the hook's directory, or the root the file was walked from
// when that lies below it (pytest asks the hook about all it finds below an
// argument, never about the argument itself). Empty when no hook applies,
// and for a file named as a root, which pytest collects whatever the hook says.
bool is_root_file(const HookRoots& roots, std::string_view path) {
    return std::any_of(roots.files.begin(), roots.files.end(),
                       [&](const std::string& file) { return platform::path_equal(file, path); });
}

std::string decided_directory(CollectContext& context, HookRoots& roots, const std::string& path) {
    if (is_root_file(roots, path)) return {};
    const std::optional<std::string_view> dir = platform::path_parent(path);
    if (!dir) return {};
    auto known = roots.by_dir.find(*dir);
    if (known == roots.by_dir.end()) known = roots.by_dir.emplace(std::string(*dir), ignore_hook_directory(context, *dir)).first;
    if (!known->second) return {};
    std::string handed = *known->second;
    for (const std::string& root : roots.dirs) {
        if (platform::path_is_below(path, root) && platform::path_is_below(root, handed)) handed = root;
    }
    return handed;
}

}  // namespace

std::vector<CollectedFile> collect_tests(const std::vector<std::string>& roots, const Settings& settings,
                                         const std::optional<std::string>& python, const SelectionExpr* mark_expr,
                                         const std::vector<std::string>& plugins) {
    const std::vector<std::string> paths = walk_test_files(roots, settings);
    std::vector<SharedModule> results = parallel_parse(paths);

    CollectContext context(python, settings);
    context.plugin_names = plugins;
    context.env_pythonpath = environment_pythonpath();
    // Version tests decide which blocks of a module count: the few modules
    // that have them are read again once the interpreter has told its version.
    std::vector<std::size_t> versioned;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (results[i] && results[i]->reads_version) versioned.push_back(i);
    }
    if (!versioned.empty()) query_python_version(context);
    if (context.python_version) {
        std::vector<std::string> again;
        again.reserve(versioned.size());
        for (const std::size_t i : versioned) again.push_back(paths[i]);
        std::vector<SharedModule> reread = parallel_parse(again, &*context.python_version);
        for (std::size_t k = 0; k < versioned.size(); ++k) {
            if (reread[k]) results[versioned[k]] = std::move(reread[k]);
        }
    }

    context.module_cache.reserve(paths.size() * 2);
    for (std::size_t i = 0; i < paths.size(); ++i) insert_module(context.module_cache, paths[i], std::move(results[i]));
    results.clear();

    if (context.python) probe_importorskip_modules(context, paths);

    HookRoots hook_roots = walk_roots(roots);
    context.argument_roots = hook_roots.dirs;
    context.argument_roots.insert(context.argument_roots.end(), hook_roots.files.begin(), hook_roots.files.end());
    // A file a conftest's list may or may not name goes to pytest in the
    // directory above that name; every walked file below that directory goes
    // with it, so that nothing runs twice.
    std::vector<IgnoreAnswer> ignore_answers(paths.size());
    std::vector<std::string> undecided_dirs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (const SharedModule module = get_module(context, paths[i])) {
            ignore_answers[i] = conftest_ignore(context, *module);
            if (ignore_answers[i].verdict == IgnoreAnswer::Verdict::PytestDecides) {
                undecided_dirs.push_back(ignore_answers[i].hand_dir);
            }
        }
    }

    std::vector<CollectedFile> files;
    files.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const SharedModule module = get_module(context, path);
        CollectedFile file;
        file.path = node_relpath(path, settings.rootdir);
        file.abs_path = path;
        file.pytest_decides = decided_directory(context, hook_roots, path);
        if (!is_root_file(hook_roots, path)) {
            for (const std::string& dir : undecided_dirs) {
                if (!platform::path_is_below(path, dir)) continue;
                if (file.pytest_decides.empty() || platform::path_is_below(file.pytest_decides, dir)) {
                    file.pytest_decides = dir;
                }
            }
        }
        const bool ignored = ignore_answers[i].verdict == IgnoreAnswer::Verdict::Ignored;
        if (file.pytest_decides.empty() && !ignored && module && module->binds_names_at_run_time) {
            // Its tests are made when it runs: pytest is handed the file.
            file.pytest_decides = path;
        }
        if (!file.pytest_decides.empty()) {
            // What pytest makes of it is its own hook's or lists' to say.
        } else if (ignored) {
            file.ignored = true;
        } else if (module) {
            file.tests = collect_module_tests(context, module, mark_expr);
        } else {
            file.parse_failed = true;
        }
        file.module = module;
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace vorn
