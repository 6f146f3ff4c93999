// Terminal escape sequences in pytest's output. pytest colours its report
// when the environment (PY_COLORS, FORCE_COLOR) or an option (--color=yes)
// asks for it, and a test or a plugin may write escapes of its own (colorama's
// colours, a window title, a hyperlink), so every reader of the output sees a
// line as it reads on a terminal: without them.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// One line without its escape sequences: CSI sequences ("\x1b[31m", "\x1b[K",
// "\x1b[?25l"), OSC sequences ended by BEL or ESC backslash ("\x1b]0;title\x07"),
// and the short forms of an ESC, intermediate bytes, and one final byte
// ("\x1b(B", "\x1b="). A sequence cut short by the end of the line ends there.
std::string strip_terminal_escapes(std::string_view line);

// A line without its escapes, copied only when it holds one: most lines hold
// none and are only viewed. Refers to the line it was made from.
class PlainLine {
public:
    explicit PlainLine(std::string_view line);
    PlainLine(const PlainLine&) = delete;
    PlainLine& operator=(const PlainLine&) = delete;
    std::string_view text() const { return m_view; }

private:
    std::string m_owned;
    std::string_view m_view;
};

}  // namespace vorn
