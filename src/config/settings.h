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

// Globs in the order configured, split by whether the pattern text holds "/".
struct PathMatchers {
    std::vector<platform::Glob> name_matchers;  // tested against a single name
    std::vector<platform::Glob> path_matchers;  // tested against a rootdir-relative path

    bool matches_name(std::string_view name) const;
    bool matches_path(std::string_view relative_path) const;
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
};

Settings settings_from_config(std::string rootdir, std::optional<std::string> inifile, ConfigMap map);

// A copy of the map's list for `key` when the key is present (even with an
// empty list), else a copy of the defaults.
std::vector<std::string> config_list(const ConfigMap& map, std::string_view key,
                                     const std::vector<std::string>& defaults);

// Compiles each pattern, silently dropping those that do not compile.
PathMatchers build_path_matchers(const std::vector<std::string>& patterns);

// A glob when the text holds "*", "?" or "[" (none when it does not compile),
// a prefix otherwise ("{" alone does not make a glob).
std::optional<NamePattern> compile_name_pattern(std::string_view text);

// Whether the walk must not enter `dir`: its final name matches a name
// pattern of norecursedirs, its rootdir-relative path (given when the
// directory lies inside rootdir) matches a path pattern, or it holds a
// "pyvenv.cfg" file (a virtual environment). A directory without a final
// name, or whose name is not valid UTF-8, is never excluded.
bool is_excluded_dir(const Settings& settings, const std::string& dir,
                     const std::optional<std::string>& relative_path,
                     const ConfigFileSystem& fs = real_config_fs());

}  // namespace vorn
