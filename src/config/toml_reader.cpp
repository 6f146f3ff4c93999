// The one translation unit that includes toml++. It is used header-only and
// without exceptions, so a parse error is a value and the parser is built with
// vorn's own flags (sanitizers included); the texts handed to it are checked
// first for the characters that send toml++ 3.3 down an unreachable path.
#undef TOML_SHARED_LIB
#define TOML_SHARED_LIB 0
#undef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 1
#undef TOML_EXCEPTIONS
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "config/toml_reader.h"

#include <string>
#include <vector>

#include "config/ini_reader.h"

namespace vorn {
namespace {

bool is_ascii_blank_or_newline(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool is_value_terminator(char c) { return is_ascii_blank_or_newline(c) || c == ',' || c == ']' || c == '}' || c == '#'; }

// What the pre-scan expects next. A quote opens a string only where toml++
// reads one, at the start of a key or a value; inside a bare value it is an
// ordinary character of the value.
enum class Expect { Key, Value, AfterValue };

// Steps over the string whose opening quote is at `i`, to just after its
// closing quote (or to the end of its line, or of the text, when unclosed).
// False when it holds a character toml++ must not meet: one above 0x7F right
// after a backslash in a multi-line basic string, or where a line-ending
// backslash stops skipping white space.
bool skip_string(std::string_view text, std::size_t& i) {
    const std::size_t n = text.size();
    const char c = text[i];
    const bool basic = c == '"';
    const std::string_view triple = basic ? "\"\"\"" : "'''";
    if (text.substr(i, 3) == triple) {
        i += 3;
        while (i < n) {
            if (basic && text[i] == '\\') {
                ++i;
                if (i < n && is_non_ascii(text[i])) return false;
                if (i < n && is_ascii_blank_or_newline(text[i])) {
                    // A line-ending backslash: toml++ skips white space
                    // and line breaks, testing each character it meets.
                    while (i < n && is_ascii_blank_or_newline(text[i])) ++i;
                    if (i < n && is_non_ascii(text[i])) return false;
                } else if (i < n) {
                    ++i;
                }
            } else if (text[i] == c && text.substr(i, 3) == triple) {
                // Up to two more quotes still belong to the string.
                while (i < n && text[i] == c) ++i;
                return true;
            } else {
                ++i;
            }
        }
        return true;
    }
    ++i;
    while (i < n && text[i] != '\n') {
        if (basic && text[i] == '\\') {
            // The escaped character, unless the line ends there.
            i += i + 1 < n && text[i + 1] != '\n' ? 2 : 1;
        } else if (text[i++] == c) {
            break;
        }
    }
    return true;
}

std::optional<toml::table> parse_toml(std::string_view text) {
    if (!toml_text_is_safe(text)) return std::nullopt;
    toml::parse_result result = toml::parse(text);
    if (!result) return std::nullopt;
    return std::move(result).table();
}

ConfigMap toml_table_to_config(const toml::table& table) {
    ConfigMap map;
    for (const auto& [key, value] : table) {
        const std::string_view name = key.str();
        if (const toml::value<std::string>* text = value.as_string()) {
            map.emplace(name, split_config_value(name, text->get()));
        } else if (const toml::array* array = value.as_array()) {
            std::vector<std::string> items;
            for (const toml::node& element : *array) {
                if (const toml::value<std::string>* item = element.as_string()) items.push_back(item->get());
            }
            map.emplace(name, std::move(items));
        }
    }
    return map;
}

}  // namespace

bool toml_text_is_safe(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // The brackets of the arrays ('[') and inline tables ('{') still open.
    std::vector<char> open;
    const auto close = [&open](char opening) {
        if (!open.empty() && open.back() == opening) open.pop_back();
    };
    const auto inside_array = [&open] { return !open.empty() && open.back() == '['; };
    Expect expect = Expect::Key;
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') {
            // A new line starts a key, except that an array goes on with its values.
            expect = inside_array() ? Expect::Value : Expect::Key;
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (is_non_ascii(c)) return false;
        const bool quote = c == '"' || c == '\'';
        switch (expect) {
            case Expect::Key:
                if (quote) {
                    if (!skip_string(text, i)) return false;
                    continue;
                }
                if (c == '=') expect = Expect::Value;
                if (c == '}') {
                    close('{');
                    expect = Expect::AfterValue;
                }
                ++i;
                break;
            case Expect::Value:
                if (quote) {
                    if (!skip_string(text, i)) return false;
                    expect = Expect::AfterValue;
                    continue;
                }
                if (c == '[' || c == '{') {
                    open.push_back(c);
                    if (c == '{') expect = Expect::Key;
                    ++i;
                } else if (c == ']' || c == '}') {
                    close(c == ']' ? '[' : '{');
                    expect = Expect::AfterValue;
                    ++i;
                } else if (c == ',') {
                    ++i;
                } else {
                    // A bare value (number, boolean, date): toml++ reads it ahead
                    // up to a terminator, testing every character for white space.
                    while (i < n && !is_value_terminator(text[i])) {
                        if (is_non_ascii(text[i])) return false;
                        ++i;
                    }
                    expect = Expect::AfterValue;
                }
                break;
            case Expect::AfterValue:
                // Only ",", a closing bracket, a comment or the line end may follow;
                // anything else is an error toml++ stops at.
                if (c == ',') expect = inside_array() ? Expect::Value : Expect::Key;
                if (c == ']') close('[');
                if (c == '}') close('{');
                ++i;
                break;
        }
    }
    return true;
}

std::optional<ConfigMap> read_pytest_toml(std::string_view text) {
    std::optional<toml::table> root = parse_toml(text);
    if (!root) return std::nullopt;
    if (const toml::table* pytest = (*root)["pytest"].as_table()) return toml_table_to_config(*pytest);
    return ConfigMap{};
}

std::optional<ConfigMap> read_pyproject_toml(std::string_view text) {
    std::optional<toml::table> root = parse_toml(text);
    if (!root) return std::nullopt;
    const toml::table* pytest = (*root)["tool"]["pytest"].as_table();
    if (!pytest) return std::nullopt;
    if (const toml::table* ini_options = (*pytest)["ini_options"].as_table()) return toml_table_to_config(*ini_options);
    if (pytest->empty()) return std::nullopt;
    return toml_table_to_config(*pytest);
}

}  // namespace vorn
