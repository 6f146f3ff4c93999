// The White_Space set is small and stable (PropList.txt), so it is a switch,
// and trimming decodes only the characters at the two ends.
#include "runner/white_space.h"

#include <cstdint>
#include <optional>

namespace vorn {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
        case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return false;
    }
}

namespace {

struct Decoded {
    char32_t code_point;
    size_t length;
};

// Decodes the UTF-8 sequence at the start of `bytes`; nothing when it is not
// a valid, shortest-form sequence.
std::optional<Decoded> decode_first(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::uint8_t lead = byte(0);
    if (lead < 0x80) return Decoded{lead, 1};
    size_t length;
    char32_t cp;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, length};
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (auto d = decode_first(text)) {
        if (!is_white_space(d->code_point)) break;
        text.remove_prefix(d->length);
    }
    while (!text.empty()) {
        // Step back over at most three continuation bytes to the lead byte.
        size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        auto d = decode_first(text.substr(start));
        if (!d || start + d->length != text.size() || !is_white_space(d->code_point)) break;
        text.remove_suffix(d->length);
    }
    return text;
}

}  // namespace vorn
