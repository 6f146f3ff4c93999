// Settings: the pytest keys vorn honours, with pytest's defaults, and the
// configured patterns compiled once into matchers; plus the rule by which the
// directory walk refuses to enter a directory. Built once per command and
// never changed afterwards, so any number of threads may read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/config_fs.h"
#include "config/config_map.h"
#include "platform/glob.h"

namespace vorn {

// Globs in the order configured, matched as pytest's fnmatch_ex matches its
// patterns: one without "/" against the final name of a path, one with "/"
// against the whole absolute path, a relative pattern with "*/" put before
// it (so "tests/test_*.py" finds a "tests" directory at any depth).
struct PathMatchers {
    std::vector<platform::Glob> name_matchers;  // tested against a single name
    std::vector<platform::Glob> path_matchers;  // tested against an absolute path

    bool matches_name(std::string_view name) const;
    bool matches_path(std::string_view absolute_path) const;
};

// A class or function name pattern: a case-sensitive prefix, or a glob that
// must match the whole name.
struct NamePattern {
    struct Prefix {
        std::string text;
    };
    struct Glob {
        platform::Glob glob;
    };
    std::variant<Prefix, Glob> pattern;

    bool matches(std::string_view name) const;
};

// Whether any pattern matches; an empty list matches nothing.
bool name_matches_any(const std::vector<NamePattern>& patterns, std::string_view name);

struct Settings {
    std::string rootdir;
    std::optional<std::string> inifile;
    std::vector<std::string> testpaths;
    std::vector<std::string> addopts;
    PathMatchers python_files;
    std::vector<NamePattern> python_classes;
    std::vector<NamePattern> python_functions;
    PathMatchers norecursedirs;
    // The pythonpath setting's directories, each joined to the configuration
    // file's directory (pytest puts them first on sys.path); empty without a
    // configuration file.
    std::vector<std::string> pythonpath;
    // The usefixtures setting: fixtures every test requests.
    std::vector<std::string> usefixtures;
    // Whether the conftests above rootdir count too: pytest before 8.0 reads
    // them up to the root of the file system when there is no configuration
    // file. Set by the caller once it knows which pytest it collects for.
    bool conftests_above_rootdir = false;
};

Settings settings_from_config(std::string rootdir, std::optional<std::string> inifile, ConfigMap map);

// A copy of the map's list for `key` when the key is present (even with an
// empty list), else a copy of the defaults.
std::vector<std::string> config_list(const ConfigMap& map, std::string_view key,
                                     const std::vector<std::string>& defaults);

// Compiles each pattern, silently dropping one that does not compile; a
// pattern holding "/" becomes a path matcher, compiled as "*/" followed by
// the pattern unless it is absolute.
PathMatchers build_path_matchers(const std::vector<std::string>& patterns);

// A glob when the text holds "*", "?" or "[" (none when it does not compile),
// a prefix otherwise ("{" alone does not make a glob).
std::optional<NamePattern> compile_name_pattern(std::string_view text);

// Whether the walk must not enter the directory `dir` (an absolute path):
// norecursedirs matches it, or it holds a "pyvenv.cfg" file (a virtual
// environment). A directory without a final name, or whose name is not
// valid UTF-8, is never excluded.
bool is_excluded_dir(const Settings& settings, const std::string& dir,
                     const ConfigFileSystem& fs = real_config_fs());

}  // namespace vorn
