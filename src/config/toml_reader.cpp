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

#include "config/ini_reader.h"

namespace vorn {
namespace {

bool is_ascii_blank_or_newline(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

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
    while (i < n) {
        const char c = text[i];
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            const bool basic = c == '"';
            if (text.substr(i, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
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
                    } else if (text[i] == c && text.substr(i, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
                        // Up to two more quotes still belong to the string.
                        while (i < n && text[i] == c) ++i;
                        break;
                    } else {
                        ++i;
                    }
                }
            } else {
                ++i;
                while (i < n && text[i] != '\n') {
                    if (basic && text[i] == '\\') {
                        // The escaped character, unless the line ends there.
                        i += i + 1 < n && text[i + 1] != '\n' ? 2 : 1;
                    } else if (text[i++] == c) {
                        break;
                    }
                }
            }
        } else if (is_non_ascii(c)) {
            return false;
        } else {
            ++i;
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
