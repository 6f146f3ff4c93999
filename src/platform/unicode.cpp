// Lookups over the generated tables, plus the two rules no table expresses:
// UTF-8 decoding and the final-sigma context of the lower-case mapping.
#include "platform/unicode.h"

#include <algorithm>
#include <vector>

#include "platform/unicode_tables.h"

namespace vorn::platform {
namespace {

namespace tables = unicode_tables;

// Membership is found by bisection over inclusive ranges sorted by code point. lower_bound picks
// the first range whose last is not below code, and code is inside only if that range also starts
// at or before it. Example: with ranges 0x41..0x5A and 0x61..0x7A, code 0x5F lands on 0x61..0x7A,
// whose first is above 0x5F, so the answer is false.
bool in_ranges(const tables::CodeRange* ranges, std::size_t size, char32_t code) {
    const tables::CodeRange* end = ranges + size;
    // The first range whose last code point is not below `code`.
    const tables::CodeRange* it = std::lower_bound(
        ranges, end, code, [](const tables::CodeRange& r, char32_t c) { return r.last < c; });
    // An empty table, or a code above every range, leaves the iterator at end.
    return it != end && it->first <= code;
}

bool is_cased(char32_t code) { return in_ranges(tables::cased, tables::cased_size, code); }

bool is_case_ignorable(char32_t code) {
    return in_ranges(tables::case_ignorable, tables::case_ignorable_size, code);
}

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kSmallSigma = 0x3C3;
constexpr char32_t kFinalSigma = 0x3C2;

// Appends one code point's lower-case form. ASCII is handled inline. Other code points are
// bisected in the one-to-one table, then scanned linearly in the multi-character expansions, and
// appended unchanged when neither table lists them.
void append_lower(std::string& out, char32_t code) {
    if (code < 0x80) {
        // 'A' is 0x41 and 'a' is 0x61, so adding 32 maps A..Z; every other ASCII byte passes
        // through.
        out.push_back(static_cast<char>(code >= 'A' && code <= 'Z' ? code + 32 : code));
        return;
    }
    const tables::LowerMapping* single_end = tables::lower_single + tables::lower_single_size;
    const tables::LowerMapping* single = std::lower_bound(
        tables::lower_single, single_end, code,
        [](const tables::LowerMapping& m, char32_t c) { return m.from < c; });
    // When code is absent, lower_bound returns the next larger entry, so the from check is
    // required.
    if (single != single_end && single->from == code) {
        append_utf8(out, single->to);
        return;
    }
    for (std::size_t i = 0; i < tables::lower_multi_size; ++i) {
        const tables::LowerExpansion& m = tables::lower_multi[i];
        if (m.from == code) {
            for (std::uint32_t k = 0; k < m.length; ++k) append_utf8(out, m.to[k]);
            return;
        }
    }
    append_utf8(out, code);
}

// Final_Sigma: a cased character before it (case-ignorable ones skipped) and
// no cased character after it (case-ignorable ones skipped).
bool is_final_sigma(const std::vector<Utf8Char>& chars, std::size_t at) {
    // Walk left from the sigma, skipping case-ignorable characters. The first other character
    // decides, and an invalid byte counts as not cased.
    std::size_t j = at;
    bool cased_before = false;
    while (j > 0) {
        --j;
        const Utf8Char& c = chars[j];
        if (c.valid && is_case_ignorable(c.code)) continue;
        cased_before = c.valid && is_cased(c.code);
        break;
    }
    // A sigma at the start of the text, or with only case-ignorable characters before it, is never
    // final.
    if (!cased_before) return false;
    // Walk right the same way. A cased character means the word goes on, so "ΣΑ" keeps σ. Reaching
    // the end makes the sigma final, so "ΑΣ" gets ς.
    for (std::size_t k = at + 1; k < chars.size(); ++k) {
        const Utf8Char& c = chars[k];
        if (c.valid && is_case_ignorable(c.code)) continue;
        return !(c.valid && is_cased(c.code));
    }
    return true;
}

}  // namespace

// The lead byte fixes the length and the first payload bits, and each continuation byte shifts in
// six more. Example: E2 82 AC starts with 0x2, becomes 0x82, then 0x20AC, which is at least 0x800,
// so the result is valid with length 3.
Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
    // Each failure consumes exactly one byte, so a caller advancing by length resumes at the next
    // byte.
    constexpr Utf8Char kInvalid{0xFFFD, 1, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1, true};
    std::uint32_t length;
    char32_t code;
    char32_t min;
    // C0 and C1 could only start overlong two-byte forms, and no lead above F4 can stay at or
    // below U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07, min = 0x10000;
    } else {
        return kInvalid;
    }
    // A sequence cut off by the end of the text is invalid. The precondition pos < size keeps this
    // subtraction from wrapping.
    if (text.size() - pos < length) return kInvalid;
    for (std::uint32_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return kInvalid;
        code = (code << 6) | (b & 0x3F);
    }
    // min rejects overlong forms the lead byte cannot, such as E0 80 80 decoding to 0. The other
    // tests reject values past U+10FFFF and surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kInvalid;
    return {code, length, true};
}

// The encoding length is chosen by magnitude, with each continuation byte carrying six bits.
// Example: 0xE9 gives C3 (0xC0 | 3) then A9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool is_white_space(char32_t code) {
    if (code < 0x80) return (code >= 0x09 && code <= 0x0D) || code == 0x20;
    switch (code) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return code >= 0x2000 && code <= 0x200A;
    }
}

// ASCII bytes are tested without decoding, and an invalid sequence is never white space.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) return is_white_space(b) ? 1 : 0;
    const Utf8Char c = decode_utf8(text, pos);
    return c.valid && is_white_space(c.code) ? c.length : 0;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (std::size_t n = white_space_at(text, begin)) begin += n;
    // White space never ends inside a multi-byte character, so scan back to
    // each character's first byte and test it from there.
    std::size_t end = text.size();
    // Each pass backs over at most three continuation bytes, never past begin, to find the last
    // character's first byte. It trims only if white space starting there ends exactly at end.
    // Example: "x" followed by E3 80 80 (U+3000) backs from 3 to 1, decodes length 3, and sets end
    // to 1.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const std::size_t n = white_space_at(text, start);
        if (n == 0 || start + n != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_lower_full(std::string_view text) {
    std::string out;
    to_lower_full(text, out);
    return out;
}

void to_lower_full(std::string_view text, std::string& out) {
    out.clear();
    // Pure ASCII text needs no decoding, and its lowered form has the same length.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out.resize(text.size());
        std::transform(text.begin(), text.end(), out.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        return;
    }
    out.reserve(text.size());
    // Decoding everything first lets is_final_sigma look at neighbours on both sides of each
    // sigma.
    std::vector<Utf8Char> chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decode_utf8(text, pos);
        chars.push_back(c);
        pos += c.length;
    }
    // pos is the byte offset of chars[i], so an invalid byte can be copied exactly as it appeared.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const Utf8Char& c = chars[i];
        if (!c.valid) {
            out.push_back(text[pos]);
        } else if (c.code == kCapitalSigma) {
            append_utf8(out, is_final_sigma(chars, i) ? kFinalSigma : kSmallSigma);
        } else {
            append_lower(out, c.code);
        }
        pos += c.length;
    }
}

bool is_printable(char32_t code) {
    // Printable ASCII skips the bisection. Every other code point is printable unless listed in
    // not_printable.
    if (code >= 0x20 && code < 0x7F) return true;
    return !in_ranges(tables::not_printable, tables::not_printable_size, code);
}

bool is_combining_mark(char32_t code) {
    // Nothing below U+0300 counts as a combining mark, which skips the bisection for most Latin
    // text.
    if (code < 0x300) return false;
    return in_ranges(tables::combining_marks, tables::combining_marks_size, code);
}

std::string_view unicode_version() { return tables::unicode_version; }

}  // namespace vorn::platform
