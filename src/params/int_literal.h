// The decimal value of a Python integer literal of any size, from its source
// text: "0x10" gives "16", "0o17" "15", "0b101" "5", "1_000" "1000". Literals
// beyond 64 bits go through a small arbitrary-precision conversion, so a
// parametrize id reads exactly as pytest's str() of the value would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// None when the text is not an integer literal (a float, a stray character).
std::optional<std::string> integer_literal_decimal(std::string_view literal);

}  // namespace vorn
