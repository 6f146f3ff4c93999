// Glob compilation and matching. The pattern is read into a Glushkov
// automaton: every literal, "?", class and star is a position, and each step
// joins the fragment so far with the next item, filling in the follow sets.
// Classes are read the way fnmatch.translate reads them, step for step, so
// that its corner cases (reversed ranges dropped, a "-" after a range, a
// leading "!" that a dropped range uncovers) come out the same. Matching
// keeps the set of positions that may take the next character, one bit per
// position.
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

// One character of a class as fnmatch.translate hands it to the regular
// expression: a "-" it escaped is a plain character, an unescaped one joins
// a range.
struct ClassToken {
    char32_t code;
    bool escaped;
};

}  // namespace

class GlobCompiler {
public:
    explicit GlobCompiler(std::string_view pattern) {
        for (std::size_t pos = 0; pos < pattern.size();) {
            std::size_t length;
            const char32_t code = char_at(pattern, pos, length);
            m_chars.push_back(Char{code, pattern.substr(pos, length)});
            pos += length;
        }
    }

    Expected<Glob> compile(std::string_view original) {
        Fragment whole = parse_pattern();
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
    struct Char {
        char32_t code;
        std::string_view bytes;
    };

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

    Fragment parse_pattern() {
        Fragment acc;
        bool after_star = false;
        m_pos = 0;
        while (m_pos < m_chars.size() && m_error.empty()) {
            const char32_t c = m_chars[m_pos].code;
            if (c == U'*') {
                ++m_pos;
                // A run of stars is one star.
                if (!after_star) acc = concat(std::move(acc), star());
                after_star = true;
                note_other();
                continue;
            }
            after_star = false;
            if (c == U'?') {
                ++m_pos;
                acc = concat(std::move(acc), single({Glob::Position::Kind::Any, 0, 0}));
                note_other();
                continue;
            }
            if (c == U'[') {
                if (std::optional<Fragment> cls = parse_class()) {
                    acc = concat(std::move(acc), *cls);
                    note_other();
                    continue;
                }
                // Never closed: a literal "[".
            }
            note_literal(m_chars[m_pos].bytes);
            acc = concat(std::move(acc), single({Glob::Position::Kind::Literal, c, 0}));
            ++m_pos;
        }
        return acc;
    }

    // The literal run at the start and at the end of the pattern.
    void note_literal(std::string_view bytes) {
        if (m_prefix_open) m_prefix.append(bytes);
        m_suffix.append(bytes);
    }
    void note_other() {
        m_prefix_open = false;
        m_literal = false;
        m_suffix.clear();
    }

    // At "[": the class up to its "]", or none (and nothing consumed) when no
    // "]" closes it.
    std::optional<Fragment> parse_class() {
        const std::size_t n = m_chars.size();
        const std::size_t start = m_pos + 1;
        std::size_t end = start;
        if (end < n && m_chars[end].code == U'!') ++end;
        if (end < n && m_chars[end].code == U']') ++end;
        while (end < n && m_chars[end].code != U']') ++end;
        if (end >= n) return std::nullopt;
        std::vector<ClassToken> tokens = class_tokens(start, end);
        m_pos = end + 1;

        Glob::CharClass cls;
        if (tokens.size() == 1 && tokens[0].code == U'!') return single({Glob::Position::Kind::Any, 0, 0});
        if (!tokens.empty() && tokens[0].code == U'!') {
            cls.negated = true;
            tokens.erase(tokens.begin());
        }
        for (std::size_t i = 0; i < tokens.size();) {
            const char32_t lo = tokens[i].code;
            const bool range = i + 1 < tokens.size() && tokens[i + 1].code == U'-' && !tokens[i + 1].escaped;
            if (range && i + 2 < tokens.size()) {
                const char32_t hi = tokens[i + 2].code;
                if (hi < lo) {
                    m_error = "invalid character range";
                    return Fragment{};
                }
                cls.ranges.emplace_back(lo, hi);
                i += 3;
            } else if (range) {
                // A "-" before the closing "]" is a character.
                cls.ranges.emplace_back(lo, lo);
                cls.ranges.emplace_back(U'-', U'-');
                i += 2;
            } else {
                cls.ranges.emplace_back(lo, lo);
                i += 1;
            }
        }
        m_classes.push_back(std::move(cls));
        return single({Glob::Position::Kind::Class, 0, static_cast<std::uint32_t>(m_classes.size() - 1)});
    }

    // The characters between "[" and "]" ([start, end)) as fnmatch.translate
    // passes them on: without a "-" as they are; with one, cut into chunks at
    // the range dashes, the ranges that run backwards taken out, and the
    // chunks joined again by range dashes.
    std::vector<ClassToken> class_tokens(std::size_t start, std::size_t end) const {
        std::vector<ClassToken> tokens;
        const auto has_dash = std::any_of(m_chars.begin() + static_cast<std::ptrdiff_t>(start),
                                          m_chars.begin() + static_cast<std::ptrdiff_t>(end),
                                          [](const Char& c) { return c.code == U'-'; });
        if (!has_dash) {
            for (std::size_t i = start; i < end; ++i) tokens.push_back({m_chars[i].code, false});
            return tokens;
        }
        std::vector<std::u32string> chunks;
        std::size_t i = start;
        std::size_t k = m_chars[start].code == U'!' ? start + 2 : start + 1;
        const auto slice = [&](std::size_t from, std::size_t to) {
            std::u32string s;
            for (std::size_t q = from; q < to; ++q) s.push_back(m_chars[q].code);
            return s;
        };
        while (true) {
            std::size_t dash = end;
            for (std::size_t q = k; q < end; ++q) {
                if (m_chars[q].code == U'-') {
                    dash = q;
                    break;
                }
            }
            if (dash == end) break;
            chunks.push_back(slice(i, dash));
            i = dash + 1;
            k = dash + 3;
        }
        std::u32string last = slice(i, end);
        if (!last.empty()) {
            chunks.push_back(std::move(last));
        } else if (!chunks.empty()) {
            chunks.back().push_back(U'-');
        }
        for (std::size_t q = chunks.size(); q-- > 1;) {
            if (chunks[q - 1].empty() || chunks[q].empty()) continue;
            if (chunks[q - 1].back() > chunks[q].front()) {
                chunks[q - 1].pop_back();
                chunks[q - 1].append(chunks[q], 1);
                chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(q));
            }
        }
        for (std::size_t q = 0; q < chunks.size(); ++q) {
            if (q > 0) tokens.push_back({U'-', false});
            for (const char32_t c : chunks[q]) tokens.push_back({c, c == U'-'});
        }
        return tokens;
    }

    std::vector<Char> m_chars;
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
            const std::uint64_t* accept = glob.m_ascii.data() + byte * words;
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
