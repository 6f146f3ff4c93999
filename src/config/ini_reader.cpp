// Line-by-line INI reading and the value splitters. Deliberately smaller than
// Python's configparser: no inline comments, no ":" separator, no
// interpolation; what a line does is decided by its first characters alone.
#include "config/ini_reader.h"

#include <unordered_map>

#include "platform/unicode.h"

namespace vorn {

using platform::trim_white_space;
using platform::white_space_at;

std::optional<ConfigMap> read_ini_section(std::string_view text, std::string_view section) {
    // Values stay raw text until the end so that continuation lines join with a space before
    // splitting: "testpaths = a" followed by "  b" gives ["a", "b"].
    std::unordered_map<std::string, std::string> raw;
    bool inside = false;
    // Whether the section's header ever appeared; this separates an absent section (none) from an
    // empty one (an empty map).
    bool seen = false;
    // The key that an indented line continues; a header clears it.
    std::optional<std::string> target;

    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        std::string_view line = text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        pos = newline == std::string_view::npos ? text.size() : newline + 1;
        // Removes the "\r" of a CRLF line ending.
        if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view trimmed = trim_white_space(line);
        // Comment and blank lines leave target untouched, so an indented line after a comment
        // still continues the earlier key.
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            inside = trim_white_space(trimmed.substr(1, trimmed.size() - 2)) == section;
            seen = seen || inside;
            // An indented line right after any header is dropped, since no key is open yet.
            target.reset();
            continue;
        }
        if (!inside) continue;
        // Indentation is judged on the untrimmed line; line is not empty here because its trimmed
        // form is not.
        if (line[0] == ' ' || line[0] == '\t') {
            if (target) {
                std::string& value = raw[*target];
                value.push_back(' ');
                value.append(trimmed);
            }
            continue;
        }
        // The key ends at the first "=", so "a = b=c" sets a to "b=c"; a line without "=" is
        // skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string key(trim_white_space(line.substr(0, equals)));
        // A repeated key replaces its earlier value together with anything continued onto it.
        raw[key] = std::string(trim_white_space(line.substr(equals + 1)));
        target = std::move(key);
    }
    if (!seen) return std::nullopt;

    ConfigMap map;
    for (const auto& [key, value] : raw) map.emplace(key, split_config_value(key, value));
    return map;
}

std::vector<std::string> split_quoted(std::string_view text) {
    std::vector<std::string> tokens;
    std::string token;
    char quote = 0;
    // Quotes may open inside a token and join with what surrounds them: a"b c"d gives the single
    // token ab cd. An unclosed quote runs to the end of the text, which is kept as the last token.
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                token.push_back(c);
            }
            ++pos;
        } else if (c == '"' || c == '\'') {
            quote = c;
            ++pos;
        } else if (const std::size_t blank = white_space_at(text, pos)) {
            // An empty token is never pushed, so a lone '' yields nothing.
            if (!token.empty()) tokens.push_back(std::move(token));
            token.clear();
            pos += blank;
        } else {
            token.push_back(c);
            ++pos;
        }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    return tokens;
}

std::vector<std::string> split_whitespace_list(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (std::size_t blank = white_space_at(text, pos)) pos += blank;
        const std::size_t start = pos;
        while (pos < text.size() && white_space_at(text, pos) == 0) ++pos;
        // Trailing white space leaves pos == start, which adds no empty piece.
        if (pos > start) pieces.emplace_back(text.substr(start, pos - start));
    }
    return pieces;
}

std::vector<std::string> split_config_value(std::string_view key, std::string_view value) {
    // The key is compared exactly, so only these two lower-case names are split quote-aware.
    return key == "addopts" || key == "pythonpath" ? split_quoted(value) : split_whitespace_list(value);
}

}  // namespace vorn
