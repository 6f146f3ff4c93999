// Project collection: the rootdir rule, the choice of roots, and the
// narrowing of the collected files by --ignore and selectors. Paths from the
// command line are made absolute by their text, links left in place, as
// pytest takes them: a "tests" that is a link to a directory elsewhere is
// still the project's tests directory, for the rootdir rule, the walk, the
// node IDs, --ignore and selectors alike.
#include "collector/project_collection.h"

#include <algorithm>

#include "collector/collection_driver.h"
#include "collector/probes.h"
#include "collector/testpaths.h"
#include "config/discovery.h"
#include "platform/files.h"
#include "platform/glob.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace vorn {
namespace {

struct SelectorArg {
    std::string file;      // absolute, normalised
    std::string selector;  // never empty
};

bool exists(const std::string& path) { return platform::metadata(path).has_value(); }

bool is_regular_file(const std::string& path) {
    const std::optional<platform::FileMetadata> meta = platform::metadata(path);
    return meta && meta->is_regular;
}

std::string absolute(const std::string& invocation_dir, const std::string& path) {
    return platform::path_absolute(invocation_dir, path);
}

// The path made of the components both share, from the first.
std::string shared_leading_path(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> ca = platform::path_components(a);
    const std::vector<std::string_view> cb = platform::path_components(b);
    std::string out;
    for (std::size_t i = 0; i < ca.size() && i < cb.size() && ca[i] == cb[i]; ++i) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(ca[i]);
    }
    return out;
}

struct Rootdir {
    std::string rootdir;
    std::optional<std::string> inifile;
    ConfigMap map;
};

Rootdir from_config(DiscoveredConfig config) {
    return Rootdir{std::move(config.rootdir), std::move(config.inifile), std::move(config.map)};
}

// Configuration discovery's rules, and the warnings it hands back, for the
// whole rootdir rule.
struct Discovery {
    ConfigRulesSource rules;
    std::vector<std::string> warnings;

    std::optional<DiscoveredConfig> find(const std::vector<std::string>& start_dirs) {
        return discover_config(start_dirs, rules, warnings);
    }
};

Rootdir settle_rootdir(const std::vector<std::string>& roots, const std::string& invocation_dir, Discovery& discovery) {
    const std::vector<std::string> dirs = dirs_from_args(roots, invocation_dir);
    const std::string canonical_invocation = platform::canonicalize(invocation_dir);
    const std::vector<std::string> cdirs = normalize_existing(dirs);
    const std::string ancestor = common_ancestor(canonical_invocation, cdirs);

    if (std::optional<DiscoveredConfig> config = discovery.find({ancestor})) return from_config(std::move(*config));

    for (std::optional<std::string_view> dir = ancestor; dir; dir = platform::path_parent(*dir)) {
        if (is_regular_file(platform::path_join(*dir, "setup.py"))) return Rootdir{std::string(*dir), {}, {}};
    }

    if (!cdirs.empty() && !(cdirs.size() == 1 && platform::path_equal(cdirs[0], ancestor))) {
        if (std::optional<DiscoveredConfig> config = discovery.find(cdirs)) return from_config(std::move(*config));
    }

    const std::string shared = common_ancestor(canonical_invocation, {canonical_invocation, ancestor});
    return Rootdir{platform::path_parent(shared) ? shared : ancestor, {}, {}};
}

// Whether a "conftest.py" stands in a directory above `rootdir`.
bool conftest_above(std::string_view rootdir) {
    for (std::optional<std::string_view> dir = platform::path_parent(rootdir); dir; dir = platform::path_parent(*dir)) {
        if (is_regular_file(platform::path_join(*dir, "conftest.py"))) return true;
    }
    return false;
}

void add_warning(std::vector<std::string>& warnings, std::string text) {
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(std::move(text));
}

// The probe interpreter, unless it cannot be started: then every question to
// it would fail one by one, so it is named once and collection goes on
// without it.
std::optional<std::string> runnable_interpreter(const std::optional<std::string>& python,
                                                std::vector<std::string>& warnings) {
    if (!python) return std::nullopt;
    if (Expected<std::string> found = platform::find_executable(*python); !found) {
        add_warning(warnings, "cannot run the interpreter " + platform::to_utf8_lossy(*python) + ": " + found.error() +
                                  "; collecting without it");
        return std::nullopt;
    }
    return python;
}

// The current directory, or "." when it cannot be read.
std::string invocation_directory() {
    std::string dir = platform::current_dir();
    if (dir.empty()) dir.push_back('.');
    return dir;
}

}  // namespace

void apply_pytest_exclusions(std::vector<CollectedFile>& files, const PytestOptions& options,
                             const std::vector<std::string>& roots, const std::string& invocation_dir) {
    if (options.ignore.empty() && options.ignore_glob.empty() && options.deselect.empty()) return;
    std::vector<std::string> ignored;
    for (const std::string& path : options.ignore) ignored.push_back(absolute(invocation_dir, path));
    std::vector<platform::Glob> globs;
    for (const std::string& pattern : options.ignore_glob) {
        // A pattern pytest cannot use is one vorn cannot either.
        if (auto glob = platform::compile_glob(absolute(invocation_dir, pattern))) globs.push_back(std::move(glob).value());
    }
    std::vector<std::string> given;
    for (const std::string& root : roots) given.push_back(absolute(invocation_dir, root));

    auto left_out = [&](std::string_view path) {
        for (const std::string& ignore : ignored) {
            if (platform::path_equal(path, ignore)) return true;
        }
        for (const platform::Glob& glob : globs) {
            if (platform::glob_is_match(glob, path)) return true;
        }
        return false;
    };
    std::erase_if(files, [&](const CollectedFile& file) {
        const std::string path = platform::to_utf8_lossy(file.abs_path);
        // The walk tests each directory below the root it starts from, then
        // the file, unless pytest was given the file itself.
        const std::optional<std::string_view> root = platform::deepest_dir_holding(given, path);
        if (!root || platform::path_equal(path, *root)) return false;
        for (std::optional<std::string_view> at = path; at && !platform::path_equal(*at, *root);
             at = platform::path_parent(*at)) {
            if (left_out(*at)) return true;
        }
        return false;
    });

    if (options.deselect.empty()) return;
    for (CollectedFile& file : files) {
        std::string node_id = file.path + "::";
        const std::size_t prefix = node_id.size();
        std::erase_if(file.tests, [&](const std::string& test) {
            node_id.resize(prefix);
            node_id += test;
            return std::any_of(options.deselect.begin(), options.deselect.end(),
                               [&](const std::string& deselect) { return node_id.starts_with(deselect); });
        });
    }
}

bool selector_keeps(std::string_view test, std::string_view selector) {
    if (!test.starts_with(selector)) return false;
    const std::string_view rest = test.substr(selector.size());
    return rest.empty() || rest.starts_with("::") || rest.starts_with("[");
}

std::string common_ancestor(const std::string& invocation_dir, const std::vector<std::string>& paths) {
    std::optional<std::string> ancestor;
    for (const std::string& path : paths) {
        if (!exists(path)) continue;
        if (!ancestor) {
            ancestor = path;
        } else if (platform::path_is_below(path, *ancestor)) {
            // already covered
        } else if (platform::path_is_below(*ancestor, path)) {
            ancestor = path;
        } else {
            ancestor = shared_leading_path(path, *ancestor);
        }
    }
    std::string result = ancestor ? std::move(*ancestor) : invocation_dir;
    if (is_regular_file(result)) {
        if (const std::optional<std::string_view> parent = platform::path_parent(result)) result = std::string(*parent);
    }
    return result;
}

std::vector<std::string> dirs_from_args(const std::vector<std::string>& roots, const std::string& invocation_dir) {
    std::vector<std::string> dirs;
    for (const std::string& root : roots) {
        std::string path = platform::path_absolute(invocation_dir, root);
        const std::optional<platform::FileMetadata> meta = platform::metadata(path);
        if (!meta) continue;
        if (meta->is_regular) {
            const std::optional<std::string_view> parent = platform::path_parent(path);
            if (!parent) continue;
            path = std::string(*parent);
        }
        dirs.push_back(std::move(path));
    }
    return dirs;
}

std::vector<std::string> normalize_existing(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        std::string normal = platform::path_absolute("", path);
        if (exists(normal)) out.push_back(std::move(normal));
    }
    return out;
}

Expected<CollectionResult> collect_project(std::vector<std::string> paths, const std::optional<std::string>& python,
                                           const std::optional<std::string>& marker,
                                           const std::vector<std::string>& ignore, std::string_view env_addopts,
                                           std::span<const std::string> pytest_args) {
    const std::string invocation_dir = invocation_directory();
    CollectionResult result;
    const std::optional<std::string> interpreter = runnable_interpreter(python, result.warnings);

    std::vector<std::string> roots;
    std::vector<SelectorArg> selectors;
    for (std::string& arg : paths) {
        std::string text = platform::to_utf8_lossy(arg);
        const std::size_t sep = text.find("::");
        if (sep != std::string::npos && sep + 2 < text.size()) {
            std::string file = text.substr(0, sep);
            selectors.push_back(SelectorArg{absolute(invocation_dir, file), text.substr(sep + 2)});
            roots.push_back(std::move(file));
        } else {
            roots.push_back(std::move(arg));
        }
    }
    // pytest stops on a path that is not there; it yields nothing here.
    for (const std::string& root : roots) {
        if (Expected<platform::FileMetadata> meta = platform::metadata_or_error(absolute(invocation_dir, root)); !meta) {
            add_warning(result.warnings, "skipping " + platform::to_utf8_lossy(root) + ": " + meta.error());
        }
    }

    // Which pytest the configuration is read for is asked only when a file
    // is met that the versions read differently.
    Discovery discovery{interpreter ? ConfigRulesSource([program = *interpreter] { return query_pytest_version(program); })
                                    : ConfigRulesSource()};
    Rootdir found = settle_rootdir(roots, invocation_dir, discovery);
    for (std::string& warning : discovery.warnings) add_warning(result.warnings, std::move(warning));
    const bool has_inifile = found.inifile.has_value();
    result.settings = settings_from_config(std::move(found.rootdir), std::move(found.inifile), std::move(found.map));
    if (!has_inifile && interpreter && conftest_above(result.settings.rootdir)) {
        result.settings.conftests_above_rootdir = !discovery.rules.rules().conftests_stop_at_rootdir;
    }

    result.pytest_options = read_pytest_options(result.settings.addopts, env_addopts, pytest_args);
    const std::optional<std::string>& mark_text = marker ? marker : result.pytest_options.marker;
    if (mark_text) {
        Expected<SelectionExpr> expr = parse_selection_expr(*mark_text);
        if (!expr) return unexpected("invalid -m expression: " + expr.error());
        result.mark_expr.emplace(std::move(expr).value());
    }

    // testpaths counts only for a run from rootdir without path arguments,
    // as pytest has it; from a subdirectory that directory is collected.
    if (!roots.empty()) {
        result.roots = std::move(roots);
    } else {
        if (platform::path_equal(invocation_dir, result.settings.rootdir)) {
            result.roots = expand_testpaths(result.settings.testpaths, result.settings.rootdir);
        }
        if (result.roots.empty()) result.roots.push_back(invocation_dir);
    }

    std::vector<std::string> ignored;
    ignored.reserve(ignore.size());
    // Compared with the walked paths as they are: "--ignore tests/link" drops
    // what the walk found through that link, and the link target's own path
    // drops nothing there, as with pytest.
    for (const std::string& path : ignore) ignored.push_back(absolute(invocation_dir, path));

    result.files = collect_tests(result.roots, result.settings, interpreter,
                                 result.mark_expr ? &*result.mark_expr : nullptr, result.pytest_options.plugins);

    if (!ignored.empty()) {
        std::erase_if(result.files, [&](const CollectedFile& file) {
            return std::any_of(ignored.begin(), ignored.end(),
                               [&](const std::string& path) { return platform::path_is_below(file.abs_path, path); });
        });
    }

    apply_pytest_exclusions(result.files, result.pytest_options, result.roots, invocation_dir);

    if (!selectors.empty()) {
        std::vector<const std::string*> gathered;
        for (CollectedFile& file : result.files) {
            gathered.clear();
            for (const SelectorArg& selector : selectors) {
                if (platform::path_equal(selector.file, file.abs_path)) gathered.push_back(&selector.selector);
            }
            if (gathered.empty()) continue;
            std::erase_if(file.tests, [&](const std::string& test) {
                return std::none_of(gathered.begin(), gathered.end(),
                                    [&](const std::string* s) { return selector_keeps(test, *s); });
            });
        }
    }
    return result;
}

}  // namespace vorn
