// UTF-8 decoding by the well-formed byte sequences of the Unicode standard
// (no overlong forms, no surrogates, nothing above U+10FFFF).
#include "main/utf8_text.h"

#include <cstddef>

namespace vorn {

namespace {

// Length of the well-formed sequence at `pos`, or 0 when it is not one; then
// `invalid` is the length of the maximal subpart to replace.
std::size_t sequence_length(std::string_view bytes, std::size_t pos, std::size_t& invalid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    invalid = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= bytes.size()) return 0;
        const unsigned char next = byte(pos + i);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) return 0;
        invalid = i + 1;
    }
    return length;
}

}  // namespace

bool is_utf8_text(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t invalid = 0;
        const std::size_t length = sequence_length(bytes, pos, invalid);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t invalid = 0;
        const std::size_t length = sequence_length(bytes, pos, invalid);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            pos += invalid;
        } else {
            out.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

}  // namespace vorn
