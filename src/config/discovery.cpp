// The candidate table, the upward search, and the version rules.
#include "config/discovery.h"

#include "config/ini_reader.h"
#include "config/toml_reader.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {
namespace {

// The kinds of candidate, each judged its own way in judge(); two file names can share one kind,
// as "pytest.toml" and ".pytest.toml" do.
enum class Candidate { PytestToml, PytestIni, PyprojectToml, ToxIni, SetupCfg };

struct CandidateFile {
    std::string_view name;
    Candidate kind;
};

// Order decides within one directory, since the first entry that counts ends the search: a
// directory holding both "pytest.ini" and a "tox.ini" with a [pytest] section gives "pytest.ini".
constexpr CandidateFile kCandidates[] = {
    {"pytest.toml", Candidate::PytestToml}, {".pytest.toml", Candidate::PytestToml},
    {"pytest.ini", Candidate::PytestIni},   {".pytest.ini", Candidate::PytestIni},
    {"pyproject.toml", Candidate::PyprojectToml}, {"tox.ini", Candidate::ToxIni},
    {"setup.cfg", Candidate::SetupCfg},
};

// Compares major and minor only; micro never matters. For {8, 0, 5}, at_least(8, 1) is false
// because the majors are equal and 0 < 1, while {9, 0, 0} passes at_least(8, 1) on its major
// alone.
bool at_least(const PytestVersion& version, std::uint64_t major, std::uint64_t minor) {
    return version[0] > major || (version[0] == major && version[1] >= minor);
}

// The file's text; unreadable or not UTF-8, the empty text (with a warning,
// since pytest would stop on such a file).
std::string read_candidate(const ConfigFileSystem& fs, const std::string& path, std::vector<std::string>& warnings) {
    Expected<std::string> bytes = fs.read_file(path);
    // Neither failure stops the search: the empty text is still judged, so an unreadable
    // "pytest.ini" counts, with an empty map, because a missing [pytest] section still gives a map
    // for that kind.
    if (!bytes) {
        warnings.push_back("cannot read " + platform::to_utf8_lossy(path) + ": " + bytes.error() + "; taken as empty");
        return {};
    }
    if (!platform::is_valid_utf8(*bytes)) {
        warnings.push_back("cannot read " + platform::to_utf8_lossy(path) + ": " +
                           std::string(platform::kInvalidUtf8Message) + "; taken as empty");
        return {};
    }
    return std::move(bytes).value();
}

void warn_not_toml(const std::string& path, std::string_view text, std::vector<std::string>& warnings) {
    warnings.push_back(platform::to_utf8_lossy(path) + " is not valid TOML (" +
                       toml_parse_error(text).value_or("unknown error") + "); passed over");
}

// The candidate's map when the file counts as a pytest configuration.
std::optional<ConfigMap> judge(Candidate kind, const std::string& path, std::string_view text, ConfigRulesSource& rules,
                               std::vector<std::string>& warnings) {
    // None means the search passes this file over; any map, even an empty one, makes it the
    // configuration.
    switch (kind) {
        case Candidate::PytestToml: {
            std::optional<ConfigMap> map = read_pytest_toml(text);
            if (!map) warn_not_toml(path, text, warnings);
            return map;
        }
        case Candidate::PytestIni: {
            std::optional<ConfigMap> map = read_ini_section(text, "pytest");
            // A "pytest.ini" counts even without a [pytest] section, then holding no settings.
            return map ? std::move(map) : ConfigMap{};
        }
        case Candidate::PyprojectToml: {
            std::optional<PyprojectSettings> settings = read_pyproject_settings(text);
            // Invalid TOML is passed over with a warning, but discover_config has already
            // remembered the file as a possible fallback.
            if (!settings) {
                warn_not_toml(path, text, warnings);
                return std::nullopt;
            }
            switch (settings->table) {
                case PyprojectSettings::Table::IniOptions:
                    return std::move(settings->map);
                case PyprojectSettings::Table::BarePytest:
                    // The rules are only consulted when a bare table is actually met, so the
                    // version is asked for only then.
                    if (rules.rules().bare_pyproject_table) return std::move(settings->map);
                    return std::nullopt;
                case PyprojectSettings::Table::None:
                    return std::nullopt;
            }
            return std::nullopt;
        }
        // These two count only when their section is present; a missing section gives none and no
        // warning.
        case Candidate::ToxIni:
            return read_ini_section(text, "pytest");
        case Candidate::SetupCfg:
            return read_ini_section(text, "tool:pytest");
    }
    return std::nullopt;
}

}  // namespace

// Below 8.0 every rule is false. For 8.1.2, pytest_toml and bare_pyproject_table are false, while
// pyproject_fallback and conftests_stop_at_rootdir are true.
ConfigRules config_rules_for(const PytestVersion& version) {
    ConfigRules rules;
    rules.pytest_toml = at_least(version, 9, 0);
    rules.bare_pyproject_table = at_least(version, 9, 0);
    rules.pyproject_fallback = at_least(version, 8, 1);
    rules.conftests_stop_at_rootdir = at_least(version, 8, 0);
    return rules;
}

const ConfigRules& ConfigRulesSource::rules() {
    // m_rules is set on the first call whatever the answer, so m_ask runs at most once even when
    // it returns none.
    if (!m_rules) {
        const std::optional<PytestVersion> version = m_ask ? m_ask() : std::nullopt;
        m_rules = version ? config_rules_for(*version) : ConfigRules{};
    }
    return *m_rules;
}

std::optional<DiscoveredConfig> discover_config(const std::vector<std::string>& start_dirs, ConfigRulesSource& rules,
                                                std::vector<std::string>& warnings, const ConfigFileSystem& fs) {
    // The first "pyproject.toml" met, whatever it holds: the configuration
    // when nothing else is found (for the pytest versions that say so).
    std::optional<std::pair<std::string, std::string>> pyproject;
    for (const std::string& start : start_dirs) {
        // Walks the lexical parents until path_parent gives none at the root.
        for (std::optional<std::string_view> dir = start; dir; dir = platform::path_parent(*dir)) {
            for (const CandidateFile& candidate : kCandidates) {
                std::string path = platform::path_join(*dir, candidate.name);
                // Existence is checked before the rules, so a directory without "pytest.toml"
                // never causes the version to be asked.
                if (!fs.is_regular_file(path)) continue;
                if (candidate.kind == Candidate::PytestToml && !rules.rules().pytest_toml) continue;
                // Remembered before it is read or judged, so even an unreadable or invalid
                // "pyproject.toml" can become the fallback; only the first one met across all
                // start directories is kept.
                if (candidate.kind == Candidate::PyprojectToml && !pyproject) pyproject.emplace(*dir, path);
                const std::string text = read_candidate(fs, path, warnings);
                if (std::optional<ConfigMap> map = judge(candidate.kind, path, text, rules, warnings)) {
                    return DiscoveredConfig{std::string(*dir), std::move(path), std::move(*map)};
                }
            }
        }
    }
    if (pyproject && rules.rules().pyproject_fallback) {
        return DiscoveredConfig{std::move(pyproject->first), std::move(pyproject->second), {}};
    }
    return std::nullopt;
}

std::optional<DiscoveredConfig> discover_config(const std::vector<std::string>& start_dirs,
                                                const ConfigFileSystem& fs) {
    // Built without an ask function, so rules() settles on the newest rules without asking
    // anything.
    ConfigRulesSource newest;
    std::vector<std::string> warnings;
    return discover_config(start_dirs, newest, warnings, fs);
}

}  // namespace vorn
