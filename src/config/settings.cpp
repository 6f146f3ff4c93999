// Settings with pytest's defaults, and the matchers built from patterns.
#include "config/settings.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {
namespace {

// Stops at the first glob that matches; an empty list yields false, so it matches nothing.
bool any_glob_matches(const std::vector<platform::Glob>& globs, std::string_view text) {
    return std::any_of(globs.begin(), globs.end(), [&](const platform::Glob& g) { return platform::glob_is_match(g, text); });
}

// Keeps the configured order and silently drops any text compile_name_pattern rejects (a glob that
// fails to compile), so one bad pattern narrows matching rather than failing the whole settings.
std::vector<NamePattern> compile_name_patterns(const std::vector<std::string>& texts) {
    std::vector<NamePattern> patterns;
    for (const std::string& text : texts) {
        if (std::optional<NamePattern> pattern = compile_name_pattern(text)) patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

}  // namespace

bool PathMatchers::matches_name(std::string_view name) const { return any_glob_matches(name_matchers, name); }

bool PathMatchers::matches_path(std::string_view absolute_path) const {
    return any_glob_matches(path_matchers, absolute_path);
}

// A prefix matches through starts_with: the prefix "Test" accepts "TestLogin" and "Test" itself
// but not "MyTest"; a glob must match the whole name.
bool NamePattern::matches(std::string_view name) const {
    if (const Prefix* prefix = std::get_if<Prefix>(&pattern)) return name.starts_with(prefix->text);
    return platform::glob_is_match(std::get<Glob>(pattern).glob, name);
}

bool name_matches_any(const std::vector<NamePattern>& patterns, std::string_view name) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const NamePattern& p) { return p.matches(name); });
}

std::vector<std::string> config_list(const ConfigMap& map, std::string_view key,
                                     const std::vector<std::string>& defaults) {
    // A present key wins even with an empty list, so python_files = [] leaves no file pattern at
    // all rather than falling back to the defaults.
    const auto it = map.find(std::string(key));
    return it != map.end() ? it->second : defaults;
}

PathMatchers build_path_matchers(const std::vector<std::string>& patterns) {
    PathMatchers matchers;
    for (const std::string& text : patterns) {
        // Decided on the text as written: "a\b" stays a name pattern.
        const bool path_pattern = text.find('/') != std::string::npos;
        Expected<platform::Glob> glob =
            platform::compile_glob(path_pattern && !text.starts_with('/') ? "*/" + text : text);
        if (!glob) continue;
        (path_pattern ? matchers.path_matchers : matchers.name_matchers).push_back(std::move(glob).value());
    }
    return matchers;
}

std::optional<NamePattern> compile_name_pattern(std::string_view text) {
    // Without "*", "?" or "[" the text is a prefix, so "test" matches "test_one" and "testing"
    // alike.
    if (text.find_first_of("*?[") == std::string_view::npos) return NamePattern{NamePattern::Prefix{std::string(text)}};
    Expected<platform::Glob> glob = platform::compile_glob(text);
    if (!glob) return std::nullopt;
    return NamePattern{NamePattern::Glob{std::move(glob).value()}};
}

Settings settings_from_config(std::string rootdir, std::optional<std::string> inifile, ConfigMap map) {
    std::vector<std::string> norecursedirs = config_list(
        map, "norecursedirs", {"*.egg", ".*", "_darcs", "build", "CVS", "dist", "node_modules", "venv", "{arch}"});
    // Appended after the lookup, so __pycache__ stays excluded even when a configured
    // norecursedirs replaces the defaults.
    norecursedirs.emplace_back("__pycache__");

    Settings settings;
    settings.rootdir = std::move(rootdir);
    settings.inifile = std::move(inifile);
    settings.testpaths = config_list(map, "testpaths", {});
    settings.addopts = config_list(map, "addopts", {});
    // python_files goes through path matchers, so a pattern with "/" is tested against the full
    // path, while class and function patterns only ever see names.
    settings.python_files = build_path_matchers(config_list(map, "python_files", {"test_*.py", "*_test.py"}));
    settings.python_classes = compile_name_patterns(config_list(map, "python_classes", {"Test"}));
    settings.python_functions = compile_name_patterns(config_list(map, "python_functions", {"test"}));
    settings.norecursedirs = build_path_matchers(norecursedirs);
    settings.usefixtures = config_list(map, "usefixtures", {});
    // Without a configuration file there is no directory to resolve pythonpath against, so it
    // stays empty; an inifile path with no parent uses "" as the base.
    if (settings.inifile) {
        const std::string_view config_dir = platform::path_parent(*settings.inifile).value_or("");
        for (const std::string& entry : config_list(map, "pythonpath", {})) {
            settings.pythonpath.push_back(platform::path_join(config_dir, entry));
        }
    }
    return settings;
}

bool is_excluded_dir(const Settings& settings, const std::string& dir, const ConfigFileSystem& fs) {
    const std::optional<std::string_view> name = platform::path_file_name(dir);
    if (!name || !platform::is_valid_utf8(*name)) return false;
    // The in-memory matches run first; the pyvenv.cfg probe is the one step that touches the file
    // system.
    if (settings.norecursedirs.matches_name(*name)) return true;
    if (settings.norecursedirs.matches_path(dir)) return true;
    return fs.is_regular_file(platform::path_join(dir, "pyvenv.cfg"));
}

}  // namespace vorn
