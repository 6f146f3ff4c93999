// Building the impact index. Listing a file too many costs a rerun; missing
// one costs a stale result, so every choice here leans to listing:
// - every import statement of a module counts, wherever it stands, and so
//   does every call of an import function with a literal name;
// - an absolute import is looked for in every root pytest's default import
//   mode can put on sys.path (the base directory of every collected test
//   file and conftest, the pythonpath setting's directories, PYTHONPATH's
//   directories, rootdir, rootdir/src, and the importer's own base
//   directory), and every candidate that exists is listed, with the package
//   "__init__.py" files on the way;
// - a module that exists but does not parse is listed (its own imports
//   cannot be followed), and so is the "__init__.py" of the package that
//   holds a listed module, which Python runs before it;
// - the conftests are the ones pytest loads: up to the configuration file's
//   directory, or up to the root of the file system without one;
// - the plugins that pytest's `-p` options load count for every test file,
//   and a `pytest_plugins` text is split at commas.
// Modules are parsed once per call, in waves on the thread pool: first the
// test files (unless collection's analysis of them came along), their
// conftests and the plugins, then whatever the modules of the wave before
// lead to that is not parsed yet. Paths are interned, so the walk per test
// file works on numbers; nothing outside the call is kept.
#include "collector/impact_index.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "collector/collect_context.h"
#include "collector/file_analysis.h"
#include "collector/lookups.h"
#include "collector/module_resolution.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/thread_pool.h"

namespace vorn {

namespace {

using PathId = std::uint32_t;

// The pieces of a dotted name ("a.b.c" gives a, b, c; empty pieces dropped).
std::vector<std::string_view> dotted_pieces(std::string_view dotted) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t dot = dotted.find('.');
        if (std::string_view piece = dotted.substr(0, dot); !piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) return pieces;
        dotted.remove_prefix(dot + 1);
    }
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

class ImpactBuilder {
public:
    ImpactBuilder(const Settings& settings, const std::vector<CollectedFile>& files,
                  const std::vector<std::string>& plugins, const std::vector<std::string>& env_pythonpath)
        : m_rootdir(settings.rootdir) {
        if (settings.inifile) {
            m_config_key = node_relpath(*settings.inifile, settings.rootdir);
            m_confcutdir = std::string(platform::path_parent(*settings.inifile).value_or(""));
        }
        // Every collected test file and every conftest puts its base
        // directory on sys.path when pytest imports it, for all that follows
        // in the same process.
        auto add_root = [&](std::string root) {
            for (const std::string& known : m_roots) {
                if (platform::path_equal(known, root)) return;
            }
            m_roots.push_back(std::move(root));
        };
        for (const CollectedFile& file : files) {
            const std::optional<std::string_view> dir = platform::path_parent(file.abs_path);
            if (!dir) continue;
            if (const std::string* basedir = basedir_of(*dir)) add_root(*basedir);
            for (PathId conftest : conftests_of(*dir)) {
                const std::string_view conftest_dir = platform::path_parent(*m_paths[conftest]).value_or("");
                if (const std::string* basedir = basedir_of(conftest_dir)) add_root(*basedir);
            }
        }
        for (const std::string& dir : settings.pythonpath) add_root(dir);
        for (const std::string& dir : env_pythonpath) add_root(dir);
        add_root(settings.rootdir);
        add_root(platform::path_join(settings.rootdir, "src"));

        for (const std::string& plugin : plugins) resolve_absolute(plugin, settings.rootdir, m_plugins);

        std::vector<PathId> starts(m_plugins.begin(), m_plugins.end());
        for (const CollectedFile& file : files) {
            const PathId id = intern(file.abs_path);
            starts.push_back(id);
            // What collection made of a file stands; one it could not
            // parse is not parsed (nor warned about) again.
            if (file.module || file.parse_failed) {
                PathEntry& entry = m_entries[id];
                entry.module = file.module;
                entry.analysed = true;
                entry.probed = file.module != nullptr;  // a file that was read is one
                entry.is_file = entry.probed;
            }
            if (std::optional<std::string_view> parent = platform::path_parent(file.abs_path)) {
                const std::vector<PathId>& conftests = conftests_of(*parent);
                starts.insert(starts.end(), conftests.begin(), conftests.end());
            }
        }
        analyse_reachable(starts);
    }

    std::vector<std::uint32_t> dependencies_of(const CollectedFile& file) {
        std::vector<PathId> worklist{intern(file.abs_path)};
        if (std::optional<std::string_view> parent = platform::path_parent(file.abs_path)) {
            const std::vector<PathId>& conftests = conftests_of(*parent);
            worklist.insert(worklist.end(), conftests.begin(), conftests.end());
        }
        worklist.insert(worklist.end(), m_plugins.begin(), m_plugins.end());

        ++m_generation;
        std::vector<PathId> visited;
        while (!worklist.empty()) {
            const PathId id = worklist.back();
            worklist.pop_back();
            if (m_seen[id] == m_generation) continue;
            m_seen[id] = m_generation;
            visited.push_back(id);
            for (PathId dependency : memo_entry(id)) {
                if (m_seen[dependency] != m_generation) worklist.push_back(dependency);
            }
        }

        std::vector<std::uint32_t> texts;
        texts.reserve(visited.size() + 1);
        for (PathId id : visited) texts.push_back(text_of(id));
        if (m_config_key) {
            const std::uint32_t config = text_index(*m_config_key);
            if (std::find(texts.begin(), texts.end(), config) == texts.end()) texts.push_back(config);
        }
        return texts;
    }

    std::vector<std::string> take_texts() { return std::move(m_texts); }

private:
    struct PathEntry {
        bool probed = false;
        bool is_file = false;      // a regular file, whether it parses or not
        bool analysed = false;     // `module` is set when it parses
        bool queued = false;       // in a wave of analyse_reachable
        bool memo_done = false;
        SharedModule module;
        std::vector<PathId> memo;  // what its imports and its package lead to
        std::optional<std::uint32_t> text;  // its index in m_texts
    };

    PathId intern(std::string_view path) {
        auto [it, inserted] = m_ids.try_emplace(std::string(path), static_cast<PathId>(m_paths.size()));
        if (inserted) {
            m_paths.push_back(&it->first);
            m_entries.emplace_back();
            m_seen.push_back(0);
        }
        return it->second;
    }

    // Whether the path is a regular file; looked at once.
    bool probe(PathId id) {
        PathEntry& entry = m_entries[id];
        if (!entry.probed) {
            entry.probed = true;
            const std::optional<platform::FileMetadata> meta = platform::metadata(*m_paths[id]);
            entry.is_file = meta && meta->is_regular;
        }
        return entry.is_file;
    }

    // The module of a regular file, parsed once; null when it does not parse.
    const SharedModule& module_of(PathId id) {
        PathEntry& entry = m_entries[id];
        if (!entry.analysed && probe(id)) entry.module = analyze_file(*m_paths[id]);
        entry.analysed = true;
        return entry.module;
    }

    // Parses every module reachable from `wave` and works out what each one
    // leads to, one wave at a time: a wave's files are parsed side by side on
    // the pool (each task writes only its own entry, and nothing is interned
    // meanwhile), then their imports are resolved here, which gives the next
    // wave. The walks per test file then find every memo entry done.
    void analyse_reachable(const std::vector<PathId>& starts) {
        std::vector<PathId> wave;
        for (PathId id : starts) {
            if (!m_entries[id].queued) wave.push_back(id);
            m_entries[id].queued = true;
        }
        std::vector<PathId> parse;
        while (!wave.empty()) {
            parse.clear();
            for (PathId id : wave) {
                if (!m_entries[id].analysed && probe(id)) parse.push_back(id);
            }
            platform::ThreadPool::global().parallel_for(parse.size(), [&](std::size_t i) {
                m_entries[parse[i]].module = analyze_file(*m_paths[parse[i]]);
            });
            for (PathId id : parse) m_entries[id].analysed = true;

            std::vector<PathId> next;
            for (PathId id : wave) {
                for (PathId dependency : memo_entry(id)) {
                    PathEntry& entry = m_entries[dependency];
                    if (entry.analysed || entry.queued) continue;
                    entry.queued = true;
                    next.push_back(dependency);
                }
            }
            wave = std::move(next);
        }
    }

    std::uint32_t text_of(PathId id) {
        if (!m_entries[id].text) {
            const std::uint32_t index = text_index(node_relpath(*m_paths[id], m_rootdir));
            m_entries[id].text = index;
        }
        return *m_entries[id].text;
    }

    std::uint32_t text_index(const std::string& text) {
        auto [it, inserted] = m_text_ids.try_emplace(text, static_cast<std::uint32_t>(m_texts.size()));
        if (inserted) m_texts.push_back(text);
        return it->second;
    }

    const std::string* basedir_of(std::string_view dir) {
        auto [it, inserted] = m_basedirs.try_emplace(std::string(dir));
        if (inserted) it->second = import_basedir(dir);
        return it->second ? &*it->second : nullptr;
    }

    // The conftests pytest loads for a test file in `dir`, nearest first:
    // every directory from `dir` up, except those strictly above the
    // configuration file's directory.
    const std::vector<PathId>& conftests_of(std::string_view dir) {
        if (auto it = m_conftests.find(std::string(dir)); it != m_conftests.end()) return it->second;
        std::vector<PathId> chain;
        const bool above_cut = m_confcutdir && platform::path_is_below(*m_confcutdir, dir) &&
                               !platform::path_equal(*m_confcutdir, dir);
        if (!above_cut) {
            const PathId conftest = intern(platform::path_join(dir, "conftest.py"));
            if (probe(conftest)) chain.push_back(conftest);
            if (const std::optional<std::string_view> parent = platform::path_parent(dir)) {
                const std::vector<PathId>& rest = conftests_of(*parent);
                chain.insert(chain.end(), rest.begin(), rest.end());
            }
        }
        return m_conftests.insert_or_assign(std::string(dir), std::move(chain)).first->second;
    }

    const std::vector<PathId>& memo_entry(PathId id) {
        if (!m_entries[id].memo_done) {
            std::vector<PathId> found = module_dependencies(id);
            m_entries[id].memo = std::move(found);
            m_entries[id].memo_done = true;
        }
        return m_entries[id].memo;
    }

    void add_if_file(std::string_view path, std::vector<PathId>& found) {
        const PathId id = intern(path);
        if (probe(id)) found.push_back(id);
    }

    std::vector<PathId> module_dependencies(PathId id) {
        std::vector<PathId> found;
        if (!probe(id)) return found;
        const SharedModule module = module_of(id);
        // Python runs a package's __init__.py before any module in it, and
        // the parent package's before that (through that file's own entry).
        const std::string path = *m_paths[id];
        const std::string_view dir = platform::path_parent(path).value_or("");
        if (platform::path_file_name(path).value_or("") != "__init__.py") {
            add_if_file(platform::path_join(dir, "__init__.py"), found);
        } else if (const std::optional<std::string_view> up = platform::path_parent(dir)) {
            add_if_file(platform::path_join(*up, "__init__.py"), found);
        }
        if (!module) return found;
        for (const ModuleRef& ref : module->import_refs) {
            if (ref.is_relative()) {
                add_if_file(with_py_extension(ref.text), found);
                add_if_file(platform::path_join(ref.text, "__init__.py"), found);
            } else {
                resolve_absolute(ref.text, module->dir, found);
            }
        }
        for (const std::string& plugins : module->pytest_plugins) {
            // pytest splits a text at commas.
            std::string_view rest = plugins;
            while (true) {
                const std::size_t comma = rest.find(',');
                if (std::string_view name = trim_blanks(rest.substr(0, comma)); !name.empty()) {
                    resolve_absolute(name, module->dir, found);
                }
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        // Each path once: the names of one from-import all lead to its
        // package again, and every walk through the module pays per entry.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    // Every existing file an absolute import of `dotted` may run, from any
    // root: for a.b.c, a.py, a/__init__.py, a/b.py, a/b/__init__.py, a/b/c.py
    // and a/b/c/__init__.py of each root.
    void resolve_absolute(std::string_view dotted, std::string_view importer_dir, std::vector<PathId>& found) {
        auto [it, inserted] = m_absolute.try_emplace(std::string(dotted));
        if (inserted) it->second = candidates_in(dotted, m_roots);
        found.insert(found.end(), it->second.begin(), it->second.end());
        // The importer's own base directory is one of the roots almost always.
        const std::string* basedir = basedir_of(importer_dir);
        if (!basedir) return;
        for (const std::string& root : m_roots) {
            if (platform::path_equal(root, *basedir)) return;
        }
        const std::vector<PathId> extra = candidates_in(dotted, {*basedir});
        found.insert(found.end(), extra.begin(), extra.end());
    }

    std::vector<PathId> candidates_in(std::string_view dotted, const std::vector<std::string>& roots) {
        std::vector<PathId> found;
        const std::vector<std::string_view> pieces = dotted_pieces(dotted);
        for (const std::string& root : roots) {
            std::string path = root;
            for (std::string_view piece : pieces) {
                path = platform::path_join(path, piece);
                add_if_file(path + ".py", found);
                const PathId init = intern(platform::path_join(path, "__init__.py"));
                if (probe(init)) {
                    found.push_back(init);
                } else if (!platform::metadata(path).has_value()) {
                    break;  // nothing deeper can exist
                }
            }
        }
        return found;
    }

    const std::string& m_rootdir;
    std::optional<std::string> m_config_key;
    std::optional<std::string> m_confcutdir;
    std::vector<std::string> m_roots;
    std::vector<PathId> m_plugins;

    std::unordered_map<std::string, PathId, PathKeyHash, PathKeyEqual> m_ids;
    std::vector<const std::string*> m_paths;  // m_ids' keys, which never move
    std::vector<PathEntry> m_entries;
    std::vector<std::uint32_t> m_seen;  // the generation of the walk that last reached each path
    std::uint32_t m_generation = 0;
    std::unordered_map<std::string, std::optional<std::string>, PathKeyHash, PathKeyEqual> m_basedirs;
    std::unordered_map<std::string, std::vector<PathId>, PathKeyHash, PathKeyEqual> m_conftests;
    std::unordered_map<std::string, std::vector<PathId>> m_absolute;
    std::vector<std::string> m_texts;
    std::unordered_map<std::string, std::uint32_t> m_text_ids;
};

}  // namespace

ImpactIndex build_impact_index(const Settings& settings, const std::vector<CollectedFile>& files,
                               const std::vector<std::string>& plugins,
                               const std::vector<std::string>& env_pythonpath) {
    ImpactBuilder builder(settings, files, plugins, env_pythonpath);
    ImpactIndex index;
    for (const CollectedFile& file : files) index.entries.insert_or_assign(file.path, builder.dependencies_of(file));
    index.paths = builder.take_texts();
    return index;
}

void ImpactIndex::set_entry(const std::string& file, const std::vector<std::string>& dependencies) {
    std::vector<std::uint32_t> entry;
    for (const std::string& dependency : dependencies) {
        auto known = std::find(paths.begin(), paths.end(), dependency);
        const auto id = static_cast<std::uint32_t>(known - paths.begin());
        if (known == paths.end()) paths.push_back(dependency);
        if (std::find(entry.begin(), entry.end(), id) == entry.end()) entry.push_back(id);
    }
    entries.insert_or_assign(file, std::move(entry));
}

std::unordered_set<std::string> ImpactIndex::texts(const std::vector<std::uint32_t>& entry) const {
    std::unordered_set<std::string> texts;
    for (std::uint32_t id : entry) texts.insert(paths[id]);
    return texts;
}

}  // namespace vorn
