// The INI dialect of "pytest.ini", ".pytest.ini", "tox.ini" and "setup.cfg",
// and the two ways a value text becomes a list: quote-aware for "addopts",
// split at white space for every other key. White space is Unicode White_Space.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_map.h"

namespace vorn {

// The map of one section: none when no header of that section occurs in the
// text, otherwise its keys (possibly none). Lines are read one by one:
// comments start with "#" or ";", a line indented by a space or tab continues
// the last key's value, "key = value" sets a key (the last one wins), and a
// section may be opened several times.
std::optional<ConfigMap> read_ini_section(std::string_view text, std::string_view section);

// Splits at white space outside quotes; '...' and "..." group and are dropped;
// there are no escapes. "--x='a b'" gives the one token "--x=a b".
std::vector<std::string> split_quoted(std::string_view text);

// The pieces between runs of white space, empty pieces dropped.
std::vector<std::string> split_whitespace_list(std::string_view text);

// The list a value text gives under `key`: split_quoted for "addopts" and
// "pythonpath" (pytest splits both as a shell would), split_whitespace_list
// otherwise.
std::vector<std::string> split_config_value(std::string_view key, std::string_view value);

}  // namespace vorn
