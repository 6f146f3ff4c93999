// libFuzzer target for the glob compiler and matcher. The input is a pattern,
// then (after a NUL) names separated by NULs; at most 4 KiB. Every pattern
// within the position cap must compile, keep its text, and match every name
// exactly as a plain port of Python's fnmatch.translate does: the class text
// built the way translate builds it, then read the way Python's regular
// expression parser reads a class. Matching must stay linear in the name
// whatever the pattern: run with a small -timeout, an input that takes longer
// is a finding. A step costs up to positions x positions/64 word operations,
// so the cap keeps the honest worst case (1,022 positions against a 3 KiB
// name: a few seconds under the sanitizers) well inside a 10-second timeout.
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
// A byte outside valid UTF-8 is a character no code point equals.
constexpr char32_t kInvalidByteBase = 0x110000;

std::u32string characters(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const vorn::platform::Utf8Char c = vorn::platform::decode_utf8(text, pos);
        out.push_back(c.valid ? c.code : kInvalidByteBase + static_cast<unsigned char>(text[pos]));
        pos += c.length;
    }
    return out;
}

struct Node {
    enum class Kind { Literal, Any, Star, Class } kind;
    char32_t code = 0;
    bool negated = false;
    bool never = false;  // an empty class
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// A class's text as translate hands it to the regular expression, with a
// backslash before each character it escapes, read back as the parser does.
void read_class_text(const std::u32string& stuff, Node& node) {
    std::size_t i = 0;
    if (stuff == U"!") {
        node.kind = Node::Kind::Any;
        return;
    }
    if (stuff.empty()) {
        node.never = true;
        return;
    }
    if (stuff[0] == U'!') {
        node.negated = true;
        i = 1;
    }
    const auto next = [&](char32_t& out, bool& escaped) {
        escaped = stuff[i] == U'\\' && i + 1 < stuff.size();
        if (escaped) ++i;
        out = stuff[i++];
    };
    while (i < stuff.size()) {
        char32_t lo;
        bool escaped;
        next(lo, escaped);
        if (i < stuff.size() && stuff[i] == U'-') {
            if (i + 1 == stuff.size()) {
                node.ranges.emplace_back(lo, lo);
                node.ranges.emplace_back(U'-', U'-');
                return;
            }
            ++i;
            char32_t hi;
            next(hi, escaped);
            node.ranges.emplace_back(lo, hi);
        } else {
            node.ranges.emplace_back(lo, lo);
        }
    }
}

std::u32string escaped(std::u32string_view chunk, bool dashes) {
    std::u32string out;
    for (const char32_t c : chunk) {
        if (c == U'\\' || (dashes && c == U'-')) out.push_back(U'\\');
        out.push_back(c);
    }
    return out;
}

// fnmatch.translate, step for step; false when the automaton would be too long.
bool translate(std::string_view pattern, std::vector<Node>& nodes) {
    const std::u32string pat = characters(pattern);
    const std::size_t n = pat.size();
    for (std::size_t i = 0; i < n;) {
        const char32_t c = pat[i++];
        if (c == U'*') {
            if (nodes.empty() || nodes.back().kind != Node::Kind::Star) nodes.push_back({Node::Kind::Star});
        } else if (c == U'?') {
            nodes.push_back({Node::Kind::Any});
        } else if (c == U'[') {
            std::size_t j = i;
            if (j < n && pat[j] == U'!') ++j;
            if (j < n && pat[j] == U']') ++j;
            while (j < n && pat[j] != U']') ++j;
            if (j >= n) {
                nodes.push_back({Node::Kind::Literal, U'['});
                continue;
            }
            std::u32string stuff;
            const std::u32string_view inside = std::u32string_view(pat).substr(i, j - i);
            if (inside.find(U'-') == std::u32string_view::npos) {
                stuff = escaped(inside, false);
            } else {
                std::vector<std::u32string> chunks;
                std::size_t k = pat[i] == U'!' ? i + 2 : i + 1;
                while (true) {
                    const std::size_t dash = k < j ? std::u32string_view(pat).substr(0, j).find(U'-', k) : std::u32string::npos;
                    if (dash == std::u32string::npos) break;
                    chunks.emplace_back(pat.substr(i, dash - i));
                    i = dash + 1;
                    k = dash + 3;
                }
                std::u32string chunk = pat.substr(i, j - i);
                if (!chunk.empty()) {
                    chunks.push_back(chunk);
                } else if (!chunks.empty()) {
                    chunks.back() += U'-';
                }
                for (std::size_t q = chunks.size(); q-- > 1;) {
                    if (chunks[q - 1].empty() || chunks[q].empty()) continue;
                    if (chunks[q - 1].back() > chunks[q][0]) {
                        chunks[q - 1] = chunks[q - 1].substr(0, chunks[q - 1].size() - 1) + chunks[q].substr(1);
                        chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(q));
                    }
                }
                for (std::size_t q = 0; q < chunks.size(); ++q) {
                    if (q > 0) stuff += U'-';
                    stuff += escaped(chunks[q], true);
                }
            }
            i = j + 1;
            Node node{Node::Kind::Class};
            read_class_text(stuff, node);
            nodes.push_back(node);
        } else {
            nodes.push_back({Node::Kind::Literal, c});
        }
    }
    return nodes.size() <= kMaxPositions;
}

using Ends = std::vector<bool>;  // per position in the name: can a match so far end here

bool reference_match(const std::vector<Node>& nodes, std::string_view text) {
    const std::u32string name = characters(text);
    const std::size_t n = name.size();
    Ends ends(n + 1, false);
    ends[0] = true;
    for (const Node& node : nodes) {
        Ends next(n + 1, false);
        if (node.kind == Node::Kind::Star) {
            std::size_t first = 0;
            while (first <= n && !ends[first]) ++first;
            for (std::size_t k = first; k <= n; ++k) next[k] = true;
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                if (!ends[j]) continue;
                bool accepts = true;
                if (node.kind == Node::Kind::Literal) accepts = name[j] == node.code;
                if (node.kind == Node::Kind::Class) {
                    bool inside = false;
                    for (const auto& [lo, hi] : node.ranges) inside = inside || (lo <= name[j] && name[j] <= hi);
                    accepts = !node.never && inside != node.negated;
                }
                if (accepts) next[j + 1] = true;
            }
        }
        ends = std::move(next);
    }
    return ends[n];
}

// A range that still runs backwards after translate's clean-up: Python's
// parser refuses the expression.
bool has_reversed_range(const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        for (const auto& [lo, hi] : node.ranges) {
            if (hi < lo) return true;
        }
    }
    return false;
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

    std::vector<Node> nodes;
    const bool compiles = translate(pattern, nodes) && !has_reversed_range(nodes);
    vorn::Expected<vorn::platform::Glob> glob = compile_glob(pattern);
    VORN_FUZZ_CHECK(glob.has_value() == compiles, "a pattern compiles exactly when it fits the automaton");
    if (!glob) {
        VORN_FUZZ_CHECK(!glob.error().empty(), "a refused pattern says why");
        return 0;
    }
    VORN_FUZZ_CHECK(glob->pattern() == pattern, "a glob keeps its pattern as written");
    for (std::string_view name : names) {
        VORN_FUZZ_CHECK(glob_is_match(*glob, name) == reference_match(nodes, name),
                        "matching agrees with the reference");
    }
    return 0;
}
