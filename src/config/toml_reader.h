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

// Whether toml++ may be handed the text: it must hold no byte above 0x7F
// outside strings and comments (a leading byte-order mark aside), and none
// right after a backslash in a multi-line basic string or at the start of the
// text a line-ending backslash skips. A quote opens a string only where a key
// or a value starts: inside a bare value ("+\"x", "1.'x") toml++ reads on
// through it. toml++ 3.3 reaches an unreachable path when its white-space
// test meets such characters. Outside strings and comments, TOML allows only
// ASCII anyway.
bool toml_text_is_safe(std::string_view text);

}  // namespace vorn
