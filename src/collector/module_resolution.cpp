// Module resolution and import checks. Candidate files are looked at only
// through the module cache, so each path is examined once per collection.
#include "collector/module_resolution.h"

#include <optional>
#include <vector>

#include "collector/probes.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {
namespace {

// A path with no metadata, for example one that does not exist, counts as not a regular file.
bool is_regular_file(const std::string& path) {
    const std::optional<platform::FileMetadata> meta = platform::metadata(path);
    return meta && meta->is_regular;
}

// Tries `path.py`, then `path/__init__.py`.
SharedModule first_module(CollectContext& context, std::string_view path) {
    // The module file wins over the package. Both lookups go through get_module and its cache.
    if (SharedModule m = get_module(context, with_py_extension(path))) return m;
    return get_module(context, platform::path_join(path, "__init__.py"));
}

}  // namespace

// Replaces the last name's extension with .py, after stripping trailing slashes and "/."
// components. For example, "a/b/." gives "a/b.py", "a/b.txt" gives "a/b.py", and "pkg/m.x.y" gives
// "pkg/m.x.py".
std::string with_py_extension(std::string_view path) {
    // The final name, ignoring trailing separators and "." components.
    std::string_view trimmed = path;
    while (true) {
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
        if (trimmed.size() >= 2 && trimmed.ends_with("/.")) {
            trimmed.remove_suffix(1);
            continue;
        }
        break;
    }
    // These inputs have no usable final name and come back as given.
    if (trimmed.empty() || trimmed == "/" || trimmed == ".") return std::string(path);
    const std::size_t slash = trimmed.rfind('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = trimmed.substr(name_start);
    if (name == "..") return std::string(path);
    const std::size_t dot = name.rfind('.');
    // A leading dot, as in ".hidden", is not treated as an extension, so "a/.hidden" gives
    // "a/.hidden.py".
    std::string out(trimmed.substr(0, dot != std::string_view::npos && dot > 0 ? name_start + dot : trimmed.size()));
    out += ".py";
    return out;
}

// Walks upward while each directory holds an __init__.py, then returns the parent of the topmost
// package. For /r/pkg/sub, where sub and pkg hold one and /r does not, the result is /r. It
// returns nullopt if dir is no package or the walk reaches a package with no parent.
std::optional<std::string> package_base(std::string_view dir) {
    std::optional<std::string_view> last_package;
    std::string_view current = dir;
    while (is_regular_file(platform::path_join(current, "__init__.py"))) {
        last_package = current;
        const std::optional<std::string_view> parent = platform::path_parent(current);
        if (!parent) return std::nullopt;
        current = *parent;
    }
    if (!last_package) return std::nullopt;
    // The last package directory has a parent: it was reached as one, or the
    // loop above returned.
    return std::string(platform::path_parent(*last_package).value_or(std::string_view()));
}

// A directory that is not a package is its own import base.
std::optional<std::string> import_basedir(std::string_view dir) {
    if (!is_regular_file(platform::path_join(dir, "__init__.py"))) return std::string(dir);
    return package_base(dir);
}

std::vector<std::string> project_search_roots(const Settings& settings, std::string_view importer_dir,
                                              const std::vector<std::string>& env_pythonpath) {
    std::vector<std::string> roots;
    // Compares paths with path_equal, so the first occurrence of a root keeps its position and
    // later duplicates are dropped.
    auto add = [&](std::string root) {
        for (const std::string& known : roots) {
            if (platform::path_equal(known, root)) return;
        }
        roots.push_back(std::move(root));
    };
    if (std::optional<std::string> basedir = import_basedir(importer_dir)) add(std::move(*basedir));
    for (const std::string& dir : settings.pythonpath) add(dir);
    // `python -m pytest` puts its working directory, most often rootdir,
    // before PYTHONPATH's directories.
    add(settings.rootdir);
    for (const std::string& dir : env_pythonpath) add(dir);
    add(platform::path_join(settings.rootdir, "src"));
    return roots;
}

SharedModule resolve_module(CollectContext& context, const ModuleRef& ref, std::string_view importer_dir) {
    // A relative ref already holds a path, so no search roots apply.
    if (ref.is_relative()) return first_module(context, ref.text);

    std::string relative;
    std::size_t start = 0;
    // Turns the dotted name into a path: "a.b.c" becomes "a/b/c".
    while (true) {
        const std::size_t dot = ref.text.find('.', start);
        if (!relative.empty()) relative.push_back('/');
        relative.append(ref.text, start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }

    // Search roots are computed once per importer directory and cached in the context.
    auto roots = context.search_roots.find(importer_dir);
    if (roots == context.search_roots.end()) {
        roots = context.search_roots
                    .emplace(std::string(importer_dir), project_search_roots(context.settings, importer_dir, context.env_pythonpath))
                    .first;
    }
    for (const std::string& root : roots->second) {
        if (SharedModule m = first_module(context, platform::path_join(root, relative))) return m;
    }
    // The interpreter's own search path is tried only after every project root fails.
    for (const std::string& root : interpreter_search_path(context)) {
        if (SharedModule m = first_module(context, platform::path_join(root, relative))) return m;
    }
    return nullptr;
}

const std::vector<SharedModule>& option_plugins(CollectContext& context) {
    // Plugin names are resolved once, lazily, as if imported from rootdir. A name that resolves to
    // no module is dropped from the list.
    if (!context.plugin_modules) {
        std::vector<SharedModule> modules;
        for (const std::string& name : context.plugin_names) {
            if (SharedModule module = resolve_module(context, ModuleRef::absolute(name), context.settings.rootdir)) {
                modules.push_back(std::move(module));
            }
        }
        context.plugin_modules = std::move(modules);
    }
    return *context.plugin_modules;
}

bool can_import(CollectContext& context, const std::string& module_name) {
    // Without a probe interpreter, every module counts as importable. Results, including failures,
    // are cached per module name, so each is probed at most once.
    if (!context.python) return true;
    if (const auto it = context.import_cache.find(module_name); it != context.import_cache.end()) return it->second;
    const bool importable = check_import(*context.python, module_name);
    context.import_cache.emplace(module_name, importable);
    return importable;
}

}  // namespace vorn
