// Glob compilation and matching. The pattern is parsed by recursive descent
// straight into a Glushkov automaton: every literal, "?", class and star is a
// position, and each parse step returns whether its fragment can match the
// empty text and which positions can start and end it, filling in the
// follow sets as fragments are joined. Matching keeps the set of positions
// that may take the next character, one bit per position.
#include "platform/glob.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/unicode.h"

namespace vorn::platform {
namespace {

// Caps the automaton so that the follow table stays small (at most 16 words a
// position) and a match can keep its sets on the stack.
constexpr std::size_t kMaxPositions = 1024;
constexpr std::size_t kMaxWords = kMaxPositions / 64;
constexpr int kMaxBraceDepth = 32;

// A byte that is not part of valid UTF-8 is a character of its own that no
// real code point equals.
constexpr char32_t kInvalidByteBase = 0x110000;

char32_t char_at(std::string_view text, std::size_t pos, std::size_t& length) {
    const Utf8Char c = decode_utf8(text, pos);
    length = c.length;
    if (!c.valid) return kInvalidByteBase + static_cast<unsigned char>(text[pos]);
    return c.code;
}

template <typename F>
void for_each_bit(const std::uint64_t* set, std::size_t words, F&& fn) {
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = set[w];
        while (bits) {
            fn(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
            bits &= bits - 1;
        }
    }
}

}  // namespace

class GlobCompiler {
public:
    explicit GlobCompiler(std::string_view pattern) : m_text(pattern) {
        std::replace(m_text.begin(), m_text.end(), '\\', '/');
    }

    Expected<Glob> compile(std::string_view original) {
        Fragment whole = parse_sequence(0);
        if (m_error.empty() && m_pos < m_text.size()) m_error = "unopened alternate group";
        if (!m_error.empty()) return unexpected(std::move(m_error));

        Glob glob;
        glob.m_pattern = std::string(original);
        glob.m_positions = std::move(m_positions);
        glob.m_classes = std::move(m_classes);
        const std::size_t count = glob.m_positions.size();
        const std::size_t words = glob.m_words = std::max<std::size_t>(1, (count + 63) / 64);
        const auto to_bits = [&](const std::vector<std::uint32_t>& list, std::uint64_t* out) {
            for (std::uint32_t p : list) out[p / 64] |= std::uint64_t{1} << (p % 64);
        };
        glob.m_first.assign(words, 0);
        glob.m_last.assign(words, 0);
        to_bits(whole.first, glob.m_first.data());
        to_bits(whole.last, glob.m_last.data());
        glob.m_follow.assign(count * words, 0);
        for (std::size_t p = 0; p < count; ++p) to_bits(m_follow[p], glob.m_follow.data() + p * words);
        glob.m_ascii.assign(128 * words, 0);
        for (char32_t c = 0; c < 128; ++c) {
            for (std::size_t p = 0; p < count; ++p) {
                if (glob.accepts(glob.m_positions[p], c)) glob.m_ascii[c * words + p / 64] |= std::uint64_t{1} << (p % 64);
            }
        }
        glob.m_nullable = whole.nullable;
        glob.m_prefix = std::move(m_prefix);
        glob.m_suffix = std::move(m_suffix);
        glob.m_literal = m_literal;
        return glob;
    }

private:
    struct Fragment {
        bool nullable = true;
        std::vector<std::uint32_t> first;
        std::vector<std::uint32_t> last;
    };

    static void add_all(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& from) {
        for (std::uint32_t p : from) {
            if (std::find(to.begin(), to.end(), p) == to.end()) to.push_back(p);
        }
    }

    Fragment concat(Fragment a, const Fragment& b) {
        for (std::uint32_t p : a.last) add_all(m_follow[p], b.first);
        if (a.nullable) add_all(a.first, b.first);
        std::vector<std::uint32_t> last = b.last;
        if (b.nullable) add_all(last, a.last);
        a.last = std::move(last);
        a.nullable = a.nullable && b.nullable;
        return a;
    }

    // A fresh position; none once the pattern is too long.
    std::optional<std::uint32_t> add_position(Glob::Position position) {
        if (m_positions.size() >= kMaxPositions) {
            if (m_error.empty()) m_error = "pattern too long";
            return std::nullopt;
        }
        m_positions.push_back(position);
        m_follow.emplace_back();
        return static_cast<std::uint32_t>(m_positions.size() - 1);
    }

    Fragment single(Glob::Position position) {
        Fragment f;
        if (std::optional<std::uint32_t> p = add_position(position)) {
            f.nullable = false;
            f.first = f.last = {*p};
        }
        return f;
    }

    Fragment star() {
        Fragment f;
        if (std::optional<std::uint32_t> p = add_position({Glob::Position::Kind::Any, 0, 0})) {
            f.first = f.last = {*p};
            m_follow[*p].push_back(*p);
        }
        return f;
    }

    bool at_end() const { return m_pos >= m_text.size(); }

    // Items until the end of the text or, inside braces, a "," or "}".
    Fragment parse_sequence(int depth) {
        Fragment acc;
        const std::size_t start = m_pos;
        while (!at_end() && m_error.empty()) {
            const char c = m_text[m_pos];
            if (depth > 0 && (c == ',' || c == '}')) break;
            if (c == '}') break;  // unopened: reported by the caller
            if (c == '*') {
                const bool component_start = m_pos == start || m_text[m_pos - 1] == '/';
                std::size_t run = 0;
                while (!at_end() && m_text[m_pos] == '*') ++m_pos, ++run;
                if (run >= 2 && component_start && !at_end() && m_text[m_pos] == '/') {
                    // "**/": any directories, or none.
                    ++m_pos;
                    Fragment dirs = concat(star(), single({Glob::Position::Kind::Literal, U'/', 0}));
                    dirs.nullable = true;
                    acc = concat(std::move(acc), dirs);
                } else {
                    acc = concat(std::move(acc), star());
                }
            } else if (c == '?') {
                ++m_pos;
                acc = concat(std::move(acc), single({Glob::Position::Kind::Any, 0, 0}));
            } else if (c == '[') {
                ++m_pos;
                acc = concat(std::move(acc), parse_class());
            } else if (c == '{') {
                ++m_pos;
                acc = concat(std::move(acc), parse_alternatives(depth + 1));
            } else {
                std::size_t length;
                const char32_t code = char_at(m_text, m_pos, length);
                const bool plain = depth == 0 && code != U'/';
                if (plain) note_literal(std::string_view(m_text).substr(m_pos, length));
                m_pos += length;
                acc = concat(std::move(acc), single({Glob::Position::Kind::Literal, code, 0}));
                if (plain) continue;
            }
            if (depth == 0) note_other();
        }
        return acc;
    }

    // The literal run at the start and at the end of the top-level sequence.
    void note_literal(std::string_view bytes) {
        if (m_prefix_open) m_prefix.append(bytes);
        m_suffix.append(bytes);
    }
    void note_other() {
        m_prefix_open = false;
        m_literal = false;
        m_suffix.clear();
    }

    // After "{": branches separated by "," up to the closing "}".
    Fragment parse_alternatives(int depth) {
        if (depth > kMaxBraceDepth) {
            m_error = "alternate groups nested too deeply";
            return {};
        }
        Fragment alt;
        alt.nullable = false;
        while (m_error.empty()) {
            Fragment branch = parse_sequence(depth);
            alt.nullable = alt.nullable || branch.nullable;
            add_all(alt.first, branch.first);
            add_all(alt.last, branch.last);
            if (at_end()) {
                if (m_error.empty()) m_error = "unclosed alternate group";
                break;
            }
            if (!m_error.empty()) break;
            if (m_text[m_pos++] == '}') break;
        }
        return alt;
    }

    // After "[": the class up to its "]".
    Fragment parse_class() {
        Glob::CharClass cls;
        // "!" negates, and so does "^" as in shells and most glob libraries.
        if (!at_end() && (m_text[m_pos] == '!' || m_text[m_pos] == '^')) {
            cls.negated = true;
            ++m_pos;
        }
        bool first = true;
        while (true) {
            if (at_end()) {
                m_error = "unclosed character class";
                return {};
            }
            std::size_t length;
            const char32_t lo = char_at(m_text, m_pos, length);
            m_pos += length;
            if (lo == U']' && !first) break;
            first = false;
            char32_t hi = lo;
            if (m_pos + 1 < m_text.size() && m_text[m_pos] == '-' && m_text[m_pos + 1] != ']') {
                hi = char_at(m_text, m_pos + 1, length);
                m_pos += 1 + length;
                if (hi < lo) {
                    m_error = "invalid character range";
                    return {};
                }
            }
            cls.ranges.emplace_back(lo, hi);
        }
        m_classes.push_back(std::move(cls));
        return single({Glob::Position::Kind::Class, 0, static_cast<std::uint32_t>(m_classes.size() - 1)});
    }

    std::string m_text;
    std::size_t m_pos = 0;
    std::string m_error;
    std::vector<Glob::Position> m_positions;
    std::vector<Glob::CharClass> m_classes;
    std::vector<std::vector<std::uint32_t>> m_follow;
    std::string m_prefix;
    std::string m_suffix;
    bool m_prefix_open = true;
    bool m_literal = true;
};

bool Glob::accepts(const Position& p, char32_t code) const {
    switch (p.kind) {
        case Position::Kind::Literal:
            return p.code == code;
        case Position::Kind::Any:
            return true;
        case Position::Kind::Class: {
            const CharClass& cls = m_classes[p.index];
            const bool inside = std::any_of(cls.ranges.begin(), cls.ranges.end(),
                                            [&](const auto& r) { return r.first <= code && code <= r.second; });
            return inside != cls.negated;
        }
    }
    return false;
}

Expected<Glob> compile_glob(std::string_view pattern) { return GlobCompiler(pattern).compile(pattern); }

bool glob_is_match(const Glob& glob, std::string_view text) {
    if (text.empty()) return glob.m_nullable;
    if (!text.starts_with(glob.m_prefix) || !text.ends_with(glob.m_suffix)) return false;
    if (glob.m_literal) return text.size() == glob.m_prefix.size();
    const std::size_t words = glob.m_words;
    std::array<std::uint64_t, kMaxWords> next{};
    std::array<std::uint64_t, kMaxWords> matched{};
    std::copy(glob.m_first.begin(), glob.m_first.end(), next.begin());
    for (std::size_t pos = 0; pos < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        bool any = false;
        if (byte < 0x80) {
            const std::uint64_t* accept = glob.m_ascii.data() + (byte == '\\' ? '/' : byte) * words;
            for (std::size_t w = 0; w < words; ++w) any |= (matched[w] = next[w] & accept[w]) != 0;
            ++pos;
        } else {
            std::size_t length;
            const char32_t code = char_at(text, pos, length);
            pos += length;
            std::fill_n(matched.begin(), words, 0);
            for_each_bit(next.data(), words, [&](std::size_t p) {
                if (glob.accepts(glob.m_positions[p], code)) {
                    matched[p / 64] |= std::uint64_t{1} << (p % 64);
                    any = true;
                }
            });
        }
        if (!any) return false;
        std::fill_n(next.begin(), words, 0);
        for_each_bit(matched.data(), words, [&](std::size_t p) {
            const std::uint64_t* follow = glob.m_follow.data() + p * words;
            for (std::size_t w = 0; w < words; ++w) next[w] |= follow[w];
        });
    }
    for (std::size_t w = 0; w < words; ++w) {
        if (matched[w] & glob.m_last[w]) return true;
    }
    return false;
}

}  // namespace vorn::platform
