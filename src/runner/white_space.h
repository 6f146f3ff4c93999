// Trimming by the Unicode White_Space property, which is what counts as white
// space in pytest's output and in recorded failures (not ASCII blanks alone).
#pragma once

#include <string_view>

namespace vorn {

// Whether a code point has the White_Space property.
bool is_white_space(char32_t c);

// `text` (UTF-8) without leading and trailing White_Space characters. Bytes
// that are not valid UTF-8 are never white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace vorn
