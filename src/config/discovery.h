// Finding pytest's configuration file: from each start directory upward, the
// seven candidate names in a fixed order, the first that counts as a pytest
// configuration winning; a "pyproject.toml" without pytest settings is
// remembered as the fallback. Discovery never reports anything and never
// fails: an unreadable or unparsable file only decides whether it counts.
#pragma once

#include <optional>
#include <string>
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

// Searches every start directory's chain up to the root before the next start
// directory is begun. An empty list finds nothing.
std::optional<DiscoveredConfig> discover_config(const std::vector<std::string>& start_dirs,
                                                const ConfigFileSystem& fs = real_config_fs());

}  // namespace vorn
