// The glob matcher behind every file, directory and name pattern, in the
// dialect of Python's fnmatch (which is what pytest matches its patterns
// with): case-sensitive and anchored at both ends; "*" matches any run of
// characters, "/" included; "?" any one character; "[seq]" a character class
// and "[!seq]" its negation, read exactly as fnmatch.translate reads them (a
// "]" first in the class is literal, a "[" that is never closed is a literal
// "[", a reversed range matches nothing). Every other character stands for
// itself: there are no braces and no escapes, so "{arch}" is a name and a
// backslash is an ordinary character, in patterns and in tested texts alike.
//
// A pattern compiles to a position automaton that is simulated with bit sets,
// so matching takes time linear in the text's length whatever the pattern
// (no backtracking on "*a*a*a*b").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace vorn::platform {

class GlobCompiler;

class Glob {
public:
    // The pattern as it was written.
    const std::string& pattern() const { return m_pattern; }

private:
    friend class GlobCompiler;
    friend bool glob_is_match(const Glob& glob, std::string_view text);

    struct CharClass {
        std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
        bool negated = false;
    };
    // One position of the automaton: a literal character, any character, or a class.
    struct Position {
        enum class Kind : std::uint8_t { Literal, Any, Class } kind;
        char32_t code;        // Literal
        std::uint32_t index;  // Class: into m_classes
    };

    bool accepts(const Position& p, char32_t code) const;

    std::string m_pattern;
    std::vector<Position> m_positions;
    std::vector<CharClass> m_classes;
    std::size_t m_words = 0;             // 64-bit words per position set
    std::vector<std::uint64_t> m_first;  // positions that may match the first character
    std::vector<std::uint64_t> m_last;   // positions that may match the last character
    std::vector<std::uint64_t> m_follow;  // per position: the positions that may come next
    std::vector<std::uint64_t> m_ascii;   // per ASCII byte: the positions that accept it
    bool m_nullable = false;              // matches the empty text
    // Literal text every match starts and ends with, tested first so that
    // most names are refused without the automaton.
    std::string m_prefix;
    std::string m_suffix;
    bool m_literal = false;  // the pattern is m_prefix and nothing else
};

// Compiles a pattern. Every text is a pattern in this dialect; the one
// refusal is a pattern too long for the automaton.
Expected<Glob> compile_glob(std::string_view pattern);

// Whether the glob matches the whole text.
bool glob_is_match(const Glob& glob, std::string_view text);

}  // namespace vorn::platform
