// Escape stripping, byte by byte after an ESC by the classes of ECMA-48:
// parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, final bytes
// 0x40-0x7E (0x30-0x7E after a short ESC form).
#include "runner/terminal_escapes.h"

#include <cstddef>

namespace vorn {

namespace {

constexpr char kEscape = '\x1b';

// The end of the escape sequence that starts at line[start] (an ESC).
std::size_t escape_end(std::string_view line, std::size_t start) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    std::size_t i = start + 1;
    if (i == line.size()) return i;
    if (line[i] == '[') {
        // CSI: parameter bytes, intermediate bytes, one final byte.
        ++i;
        while (i < line.size() && byte(i) >= 0x30 && byte(i) <= 0x3F) ++i;
        while (i < line.size() && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
        if (i < line.size() && byte(i) >= 0x40 && byte(i) <= 0x7E) ++i;
        return i;
    }
    if (line[i] == ']') {
        // OSC: up to BEL or the string terminator ESC backslash.
        for (++i; i < line.size(); ++i) {
            if (line[i] == '\a') return i + 1;
            if (line[i] == kEscape && i + 1 < line.size() && line[i + 1] == '\\') return i + 2;
        }
        return i;
    }
    while (i < line.size() && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
    if (i < line.size() && byte(i) >= 0x30 && byte(i) <= 0x7E) ++i;
    return i;
}

}  // namespace

std::string strip_terminal_escapes(std::string_view line) {
    std::string plain;
    plain.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t escape = line.find(kEscape, i);
        if (escape == std::string_view::npos) escape = line.size();
        plain.append(line.substr(i, escape - i));
        if (escape == line.size()) break;
        i = escape_end(line, escape);
    }
    return plain;
}

PlainLine::PlainLine(std::string_view line) {
    if (line.find(kEscape) == std::string_view::npos) {
        m_view = line;
    } else {
        m_owned = strip_terminal_escapes(line);
        m_view = m_owned;
    }
}

}  // namespace vorn
