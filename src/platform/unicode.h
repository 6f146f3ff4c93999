// The Unicode rules vorn applies to text: UTF-8 decoding, the White_Space
// property used wherever texts are trimmed or split, the full lower-case
// mapping of a whole text (final sigma included) used by keyword matching,
// and the printable/combining-mark classes used when a text is shown quoted.
// The tables come from scripts/gen_unicode_tables.py (Python's unicodedata).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::platform {

// One character decoded from UTF-8. An invalid, overlong, surrogate or
// truncated sequence is one invalid byte: valid = false, code = U+FFFD, length 1.
struct Utf8Char {
    char32_t code;
    std::uint32_t length;
    bool valid;
};

// Decodes the character that starts at text[pos]; requires pos < text.size().
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

void append_utf8(std::string& out, char32_t code);

// The White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code);

// Byte length of the White_Space character that starts at text[pos], or 0
// when the character there is not white space (or pos is at the end).
std::size_t white_space_at(std::string_view text, std::size_t pos);

// The text without the White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// The full lower-case mapping of a whole text: each character by its Unicode
// lower-case mapping (which may be longer than the character), and a capital
// sigma that ends a word by the final small sigma. Invalid bytes are copied.
std::string to_lower_full(std::string_view text);
// The same into `out` (replacing its contents), for loops that reuse a buffer.
void to_lower_full(std::string_view text, std::string& out);

// Printable: everything except control, format, surrogate, private-use and
// unassigned code points and the separators other than the ASCII space.
bool is_printable(char32_t code);

// General categories Mn, Mc and Me.
bool is_combining_mark(char32_t code);

// The Unicode version the tables were generated from.
std::string_view unicode_version();

}  // namespace vorn::platform
