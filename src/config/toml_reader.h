// The TOML candidates of configuration discovery, read through toml++ (which
// only toml_reader.cpp includes). A value becomes a list of texts: a string is
// split (quote-aware for "addopts"), an array keeps its string elements as
// they are, and other kinds leave the key out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_map.h"

namespace vorn {

// "pytest.toml" and ".pytest.toml": none when the text is not a TOML document;
// otherwise the map of the root's "pytest" table, empty when "pytest" is
// missing or not a table.
std::optional<ConfigMap> read_pytest_toml(std::string_view text);

// Where a "pyproject.toml" keeps pytest's settings: "tool" -> "pytest" ->
// "ini_options" when that is a table (which every pytest reads), else
// "tool" -> "pytest" itself when it is a table with at least one key (which
// only pytest 9 and later read), else nowhere.
struct PyprojectSettings {
    enum class Table { IniOptions, BarePytest, None } table = Table::None;
    ConfigMap map;  // empty for Table::None
};

// None when the text is not a TOML document.
std::optional<PyprojectSettings> read_pyproject_settings(std::string_view text);

// "pyproject.toml": the map of read_pyproject_settings unless its table is
// None; none when the text is not a TOML document or has no settings.
std::optional<ConfigMap> read_pyproject_toml(std::string_view text);

// Why the text is not a TOML document ("{what} at line {l}, column {c}"), or
// none when it is one.
std::optional<std::string> toml_parse_error(std::string_view text);

}  // namespace vorn
