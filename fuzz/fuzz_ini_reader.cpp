// libFuzzer target for the INI reader: any text up to 16 KiB, read for one of
// a few section names. Beyond not crashing, it checks what must hold for every
// text: the section is found exactly when a header of it occurs; keys are
// trimmed and hold no "="; the pieces of a value other than "addopts" are
// pieces of the text without white space. And it checks what must not change
// the result: line feeds turned into CR LF, comments and blank lines put in
// front, another section appended. Appending the same section again with one
// key adds (or replaces) exactly that key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/ini_reader.h"
#include "fuzz_support.h"
#include "platform/unicode.h"

namespace {

using vorn::ConfigMap;
using vorn::read_ini_section;
using vorn::platform::trim_white_space;
using vorn::platform::white_space_at;

constexpr std::size_t kMaxInput = 16 * 1024;
constexpr std::string_view kSections[] = {"pytest", "tool:pytest", "", "a b"};

// Whether some line, trimmed, is "[" + the section with white space around it + "]".
bool has_header(std::string_view text, std::string_view section) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::string_view line = text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        const std::string_view trimmed = trim_white_space(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
            trim_white_space(trimmed.substr(1, trimmed.size() - 2)) == section) {
            return true;
        }
        if (newline == std::string_view::npos) break;
        pos = newline + 1;
    }
    return false;
}

bool has_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (white_space_at(text, i) != 0) return true;
    }
    return false;
}

std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out.append(to);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void check_map(const ConfigMap& map, std::string_view text) {
    for (const auto& [key, values] : map) {
        VORN_FUZZ_CHECK(trim_white_space(key) == key, "a key is trimmed");
        VORN_FUZZ_CHECK(key.find('=') == std::string::npos, "a key holds no '='");
        VORN_FUZZ_CHECK(key.find('\n') == std::string::npos, "a key holds no line feed");
        VORN_FUZZ_CHECK(text.find(key) != std::string_view::npos, "a key is a piece of the text");
        for (const std::string& value : values) {
            VORN_FUZZ_CHECK(!value.empty(), "no value piece is empty");
            if (key == "addopts") continue;
            VORN_FUZZ_CHECK(!has_white_space(value), "a value piece holds no white space");
            VORN_FUZZ_CHECK(text.find(value) != std::string_view::npos, "a value piece is a piece of the text");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    vorn::fuzz::ByteReader in(data, size);
    const std::string_view section = kSections[in.choice(std::size(kSections))];
    const std::string text(in.rest());

    const std::optional<ConfigMap> map = read_ini_section(text, section);
    VORN_FUZZ_CHECK(map.has_value() == has_header(text, section), "the section is found exactly when its header occurs");
    if (map) check_map(*map, text);

    VORN_FUZZ_CHECK(read_ini_section(replace_all(text, '\n', "\r\n"), section) == map, "CR LF line ends change nothing");
    VORN_FUZZ_CHECK(read_ini_section("# note\n; note\n\n \t\n" + text, section) == map,
                    "comments and blank lines in front change nothing");

    const std::string other = std::string(section) + "~";
    VORN_FUZZ_CHECK(read_ini_section(text + "\n[" + other + "]\nk = v\n  more\n", section) == map,
                    "another section appended changes nothing");

    ConfigMap expected = map.value_or(ConfigMap{});
    expected["vorn_fuzz_key"] = {"a", "b"};
    VORN_FUZZ_CHECK(read_ini_section(text + "\n[ " + std::string(section) + " ]\nvorn_fuzz_key = a b\n", section) == expected,
                    "the section opened again adds or replaces its key");
    return 0;
}
