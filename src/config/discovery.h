// Finding pytest's configuration file: from each start directory upward, the
// candidate names in a fixed order, the first that counts as a pytest
// configuration winning; a "pyproject.toml" without pytest settings is
// remembered as the fallback. Which files count changed between pytest
// versions, so the rules to follow come from the caller, asked for only when
// a file they decide about is met. Discovery never fails and prints nothing:
// an unreadable or unparsable file only decides whether it counts, and what
// pytest itself would stop on is handed back as a warning text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_fs.h"
#include "config/config_map.h"

namespace vorn {

struct DiscoveredConfig {
    // The directory searched when the file was found, as the search reached
    // it: a start directory or one of its lexical parents.
    std::string rootdir;
    // rootdir joined with the candidate's file name.
    std::string inifile;
    ConfigMap map;
};

// major, minor, micro.
using PytestVersion = std::array<std::uint64_t, 3>;

// The parts of pytest's configuration rules that changed with its versions.
// The defaults are the newest rules.
struct ConfigRules {
    bool pytest_toml = true;          // 9.0: "pytest.toml" and ".pytest.toml" are candidates
    bool bare_pyproject_table = true;  // 9.0: a bare [tool.pytest] table of "pyproject.toml" holds settings
    bool pyproject_fallback = true;   // 8.1: a "pyproject.toml" without settings is the file when nothing else is
    bool conftests_stop_at_rootdir = true;  // 8.0: without a configuration file no conftest above rootdir is read
};

ConfigRules config_rules_for(const PytestVersion& version);

// The rules to follow, settled on first need: from the version `ask` gives
// (asked at most once), or the newest rules when there is nothing to ask or
// it gives no answer.
class ConfigRulesSource {
public:
    using Ask = std::function<std::optional<PytestVersion>()>;

    ConfigRulesSource() = default;
    explicit ConfigRulesSource(Ask ask) : m_ask(std::move(ask)) {}

    const ConfigRules& rules();
    bool settled() const { return m_rules.has_value(); }

private:
    Ask m_ask;
    std::optional<ConfigRules> m_rules;
};

// Searches every start directory's chain up to the root before the next start
// directory is begun. An empty list finds nothing. Each candidate that pytest
// would stop on (one that cannot be read, is not UTF-8 or is not valid TOML)
// adds a text to `warnings`, naming the file and why.
std::optional<DiscoveredConfig> discover_config(const std::vector<std::string>& start_dirs, ConfigRulesSource& rules,
                                                std::vector<std::string>& warnings,
                                                const ConfigFileSystem& fs = real_config_fs());

// The same with the newest rules, the warnings dropped.
std::optional<DiscoveredConfig> discover_config(const std::vector<std::string>& start_dirs,
                                                const ConfigFileSystem& fs = real_config_fs());

}  // namespace vorn
