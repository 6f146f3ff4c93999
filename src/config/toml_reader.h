// The TOML candidates of configuration discovery, read through toml++ (which
// only toml_reader.cpp includes). A value becomes a list of texts: a string is
// split (quote-aware for "addopts"), an array keeps its string elements as
// they are, and other kinds leave the key out.
#pragma once

#include <optional>
#include <string_view>

#include "config/config_map.h"

namespace vorn {

// "pytest.toml" and ".pytest.toml": none when the text is not a TOML document;
// otherwise the map of the root's "pytest" table, empty when "pytest" is
// missing or not a table.
std::optional<ConfigMap> read_pytest_toml(std::string_view text);

// "pyproject.toml": the map of "tool" -> "pytest" -> "ini_options" when that is
// a table, else of "tool" -> "pytest" itself when it is a table with at least
// one key; none when the text is not a TOML document or neither applies.
std::optional<ConfigMap> read_pyproject_toml(std::string_view text);

}  // namespace vorn
