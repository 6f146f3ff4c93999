// The collection driver. Only parsing runs on the pool: each task reads and
// analyses one file and touches nothing shared; the context and its caches
// are filled and read on the calling thread alone, after the pool is done.
#include "collector/collection_driver.h"

#include <algorithm>

#include "collector/file_analysis.h"
#include "collector/ignore_lists.h"
#include "collector/interpreter_answers.h"
#include "collector/lookups.h"
#include "collector/module_discovery.h"
#include "collector/pythonpath_env.h"
#include "collector/walk.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/thread_pool.h"

namespace vorn {

std::vector<SharedModule> parallel_parse(const std::vector<std::string>& paths, const PythonVersion* version,
                                         InterpreterAnswers* answers) {
    return platform::ThreadPool::global().parallel_map(paths, [version, answers](const std::string& path) {
        SharedModule module = analyze_file(path, version);
        // Asked now, the interpreters work while the other files are parsed.
        if (module && answers) ask_module_questions(*answers, *module);
        return module;
    });
}

namespace {

// The name pytest gives the package that holds modules of `dir`: the
// directory's own name when it holds an __init__.py; empty when it does not.
std::string package_name(const std::string& dir) {
    const std::optional<platform::FileMetadata> init = platform::metadata(platform::path_join(dir, "__init__.py"));
    if (!init || !init->is_regular) return {};
    return platform::to_utf8_lossy(platform::path_file_name(dir).value_or(""));
}

}  // namespace

void ask_conftest_questions(CollectContext& context, InterpreterAnswers& answers,
                            const std::vector<std::string>& paths) {
    // Conftests are read on this thread, as discovery wants them; a directory
    // shares its chain with every module in it.
    TextSet seen_dirs;
    TextSet seen_conftests;
    for (const std::string& path : paths) {
        const SharedModule module = get_module(context, path);
        if (!module || !seen_dirs.insert(module->dir).second) continue;
        for (const SharedModule& conftest : conftest_chain(context, module->dir)) {
            if (seen_conftests.insert(conftest->path).second) ask_module_questions(answers, *conftest);
        }
    }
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
// A module that binds names at run time, or defines a test class whose base
// is computed when it runs, holds tests only pytest can name.
bool makes_tests_at_run_time(const Settings& settings, const ModuleInfo& module) {
    if (module.binds_names_at_run_time) return true;
    return std::any_of(module.classes.begin(), module.classes.end(), [&](const auto& entry) {
        const auto& [name, cls] = entry;
        return cls.computed_base && !cls.has_constructor && name_matches_any(settings.python_classes, name);
    });
}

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
    std::unique_ptr<InterpreterAnswers> answers;
    if (python && !paths.empty()) answers = std::make_unique<InterpreterAnswers>(*python, platform::available_cpus());
    std::vector<SharedModule> results = parallel_parse(paths, nullptr, answers.get());

    CollectContext context(python, settings);
    context.interpreter = std::move(answers);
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
        std::vector<SharedModule> reread = parallel_parse(again, &*context.python_version, context.interpreter.get());
        for (std::size_t k = 0; k < versioned.size(); ++k) {
            if (reread[k]) results[versioned[k]] = std::move(reread[k]);
        }
    }

    context.module_cache.reserve(paths.size() * 2);
    for (std::size_t i = 0; i < paths.size(); ++i) insert_module(context.module_cache, paths[i], std::move(results[i]));
    results.clear();

    if (context.interpreter) {
        ask_conftest_questions(context, *context.interpreter, paths);
        context.interpreter->take_import_answers(context.import_cache);
    }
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

    TextMap<std::string> packages;  // directory -> package_name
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
        if (file.pytest_decides.empty() && !ignored && module && makes_tests_at_run_time(settings, *module)) {
            // Its tests are made when it runs: pytest is handed the file.
            file.pytest_decides = path;
        }
        if (!file.pytest_decides.empty()) {
            // What pytest makes of it is its own hook's or lists' to say.
        } else if (ignored) {
            file.ignored = true;
        } else if (module) {
            auto package = packages.find(module->dir);
            if (package == packages.end()) package = packages.emplace(module->dir, package_name(module->dir)).first;
            file.keywords = module_keywords(file.path, package->second);
            context.test_keywords = &file.test_keywords;
            file.tests = collect_module_tests(context, module, mark_expr);
            context.test_keywords = nullptr;
        } else {
            file.parse_failed = true;
        }
        file.module = module;
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace vorn
