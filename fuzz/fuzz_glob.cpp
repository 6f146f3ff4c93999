// libFuzzer target for the glob compiler and matcher. The input is a pattern,
// then (after a NUL) names separated by NULs; at most 4 KiB. The pattern must
// compile exactly when a plain reading of the dialect says it can, keep its
// text, and match every name exactly as a simple set-of-positions evaluation
// of that reading does; a name matches the same with "/" written as "\".
// Matching must stay linear in the name whatever the pattern: run with a
// small -timeout, an input that takes longer is a finding. A step costs up to
// positions x positions/64 word operations, so the cap keeps the honest worst
// case (1,022 positions against a 3 KiB name: a few seconds under the
// sanitizers) well inside a 10-second timeout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/glob.h"
#include "platform/unicode.h"

namespace {

using vorn::platform::compile_glob;
using vorn::platform::glob_is_match;

constexpr std::size_t kMaxInput = 4 * 1024;
constexpr std::size_t kMaxPositions = 1024;
constexpr int kMaxBraceDepth = 32;
// A byte outside valid UTF-8 is a character no code point equals.
constexpr char32_t kInvalidByteBase = 0x110000;

std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const vorn::platform::Utf8Char c = vorn::platform::decode_utf8(text, pos);
        char32_t code = c.valid ? c.code : kInvalidByteBase + static_cast<unsigned char>(text[pos]);
        if (code == U'\\') code = U'/';
        out.push_back(code);
        pos += c.length;
    }
    return out;
}

// The dialect read plainly into a tree.
struct Node {
    enum class Kind { Literal, Any, Star, AnyDirs, Class, Alternatives, Sequence } kind;
    char32_t code = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    std::vector<Node> children;
};

class Reader {
public:
    explicit Reader(std::string_view pattern) : m_chars(characters(pattern)) {}

    // The tree, or false when the pattern cannot compile.
    bool read(Node& root) {
        root = sequence(0);
        if (m_pos < m_chars.size()) m_ok = false;  // a "}" without "{"
        return m_ok && m_positions <= kMaxPositions;
    }

private:
    bool at_end() const { return m_pos >= m_chars.size(); }

    Node sequence(int depth) {
        Node seq{Node::Kind::Sequence};
        const std::size_t start = m_pos;
        while (m_ok && !at_end()) {
            const char32_t c = m_chars[m_pos];
            if (c == U'}' || (depth > 0 && c == U',')) break;
            if (c == U'*') {
                const bool component_start = m_pos == start || m_chars[m_pos - 1] == U'/';
                std::size_t run = 0;
                while (!at_end() && m_chars[m_pos] == U'*') ++m_pos, ++run;
                if (run >= 2 && component_start && !at_end() && m_chars[m_pos] == U'/') {
                    ++m_pos;
                    seq.children.push_back({Node::Kind::AnyDirs});
                    m_positions += 2;
                } else {
                    seq.children.push_back({Node::Kind::Star});
                    ++m_positions;
                }
            } else if (c == U'?') {
                ++m_pos;
                seq.children.push_back({Node::Kind::Any});
                ++m_positions;
            } else if (c == U'[') {
                ++m_pos;
                seq.children.push_back(char_class());
                ++m_positions;
            } else if (c == U'{') {
                ++m_pos;
                seq.children.push_back(alternatives(depth + 1));
            } else {
                ++m_pos;
                Node literal{Node::Kind::Literal};
                literal.code = c;
                seq.children.push_back(literal);
                ++m_positions;
            }
        }
        return seq;
    }

    Node alternatives(int depth) {
        Node alt{Node::Kind::Alternatives};
        if (depth > kMaxBraceDepth) {
            m_ok = false;
            return alt;
        }
        while (m_ok) {
            alt.children.push_back(sequence(depth));
            if (at_end()) {
                m_ok = false;
                break;
            }
            if (!m_ok) break;
            if (m_chars[m_pos++] == U'}') break;
        }
        return alt;
    }

    Node char_class() {
        Node cls{Node::Kind::Class};
        if (!at_end() && (m_chars[m_pos] == U'!' || m_chars[m_pos] == U'^')) {
            cls.negated = true;
            ++m_pos;
        }
        for (bool first = true;; first = false) {
            if (at_end()) {
                m_ok = false;
                return cls;
            }
            const char32_t lo = m_chars[m_pos++];
            if (lo == U']' && !first) return cls;
            char32_t hi = lo;
            if (m_pos + 1 < m_chars.size() && m_chars[m_pos] == U'-' && m_chars[m_pos + 1] != U']') {
                hi = m_chars[m_pos + 1];
                m_pos += 2;
                if (hi < lo) {
                    m_ok = false;
                    return cls;
                }
            }
            cls.ranges.emplace_back(lo, hi);
        }
    }

    std::vector<char32_t> m_chars;
    std::size_t m_pos = 0;
    std::size_t m_positions = 0;
    bool m_ok = true;
};

using Ends = std::vector<bool>;  // per position in the name: can a match of the node end here

// From the positions where a node may start, the positions where it may end.
Ends step(const Node& node, const Ends& starts, const std::vector<char32_t>& name) {
    const std::size_t n = name.size();
    Ends ends(n + 1, false);
    std::size_t first = 0;
    while (first <= n && !starts[first]) ++first;
    switch (node.kind) {
        case Node::Kind::Literal:
        case Node::Kind::Any:
        case Node::Kind::Class:
            for (std::size_t j = 0; j < n; ++j) {
                if (!starts[j]) continue;
                bool accepts = true;
                if (node.kind == Node::Kind::Literal) accepts = name[j] == node.code;
                if (node.kind == Node::Kind::Class) {
                    bool inside = false;
                    for (const auto& [lo, hi] : node.ranges) inside = inside || (lo <= name[j] && name[j] <= hi);
                    accepts = inside != node.negated;
                }
                if (accepts) ends[j + 1] = true;
            }
            break;
        case Node::Kind::Star:
            for (std::size_t k = first; k <= n; ++k) ends[k] = true;
            break;
        case Node::Kind::AnyDirs:
            ends = starts;
            for (std::size_t k = first; k < n; ++k) {
                if (name[k] == U'/') ends[k + 1] = true;
            }
            break;
        case Node::Kind::Alternatives:
            for (const Node& branch : node.children) {
                const Ends branch_ends = step(branch, starts, name);
                for (std::size_t k = 0; k <= n; ++k) ends[k] = ends[k] || branch_ends[k];
            }
            break;
        case Node::Kind::Sequence:
            ends = starts;
            for (const Node& child : node.children) ends = step(child, ends, name);
            break;
    }
    return ends;
}

bool reference_match(const Node& root, std::string_view text) {
    const std::vector<char32_t> name = characters(text);
    Ends starts(name.size() + 1, false);
    starts[0] = true;
    return step(root, starts, name)[name.size()];
}

std::string with_backslashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    vorn::fuzz::ByteReader in(data, size);
    const std::string_view pattern = in.until('\0');
    std::vector<std::string_view> names;
    while (!in.empty()) names.push_back(in.until('\0'));
    // The pattern's own text is a name worth trying too.
    names.push_back(pattern);

    Node root;
    const bool compiles = Reader(pattern).read(root);
    vorn::Expected<vorn::platform::Glob> glob = compile_glob(pattern);
    VORN_FUZZ_CHECK(glob.has_value() == compiles, "a pattern compiles exactly when the dialect allows it");
    if (!glob) {
        VORN_FUZZ_CHECK(!glob.error().empty(), "a refused pattern says why");
        return 0;
    }
    VORN_FUZZ_CHECK(glob->pattern() == pattern, "a glob keeps its pattern as written");
    for (std::string_view name : names) {
        const bool matched = glob_is_match(*glob, name);
        VORN_FUZZ_CHECK(matched == reference_match(root, name), "matching agrees with the reference");
        VORN_FUZZ_CHECK(glob_is_match(*glob, with_backslashes(name)) == matched, "\"\\\" in a name stands for \"/\"");
    }
    return 0;
}
