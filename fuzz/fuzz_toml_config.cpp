// libFuzzer target for the TOML mapping ("pytest.toml", "pyproject.toml"),
// up to 16 KiB. The first byte picks the mode:
// - Raw: the rest is the document. Both readers must come back (the sanitizer
//   build turns any undefined behaviour inside toml++ into a crash), and a
//   text that is not a document for one reader is none for the other.
// - Built: the rest decides a valid document: which table holds the keys, keys
//   bare or quoted, values of every kind (the four string forms with escapes,
//   line-ending backslashes and non-ASCII text, arrays mixing kinds across
//   lines with comments, numbers, dates, inline tables), comments in any
//   language, CR LF or LF. The map must be exactly what the values say.
// - Built, then non-ASCII and stray bytes put in at chosen places: no crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_reader.h"
#include "config/toml_reader.h"
#include "fuzz_support.h"
#include "platform/unicode.h"

namespace {

using vorn::ConfigMap;
using vorn::fuzz::ByteReader;

constexpr std::size_t kMaxInput = 16 * 1024;

// Characters worth seeing in texts: white space of every kind, quotes,
// TOML's own punctuation, controls, and letters beyond ASCII.
constexpr std::string_view kPieces[] = {
    "a", "Z", "0", " ", "\t", "'", "\"", "\\", "#", "=", "[", "]", ",", ".", "-", "{", "}", "\n", "\x01", "\x7F",
    "\xC3\xA9", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xE3\x80\x80", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80", "\xE2\x80\x8B",
};

// Up to `max` characters: ASCII straight from the input, or pieces above.
std::string some_text(ByteReader& in, std::size_t max) {
    std::string out;
    const std::size_t count = in.choice(max + 1);
    for (std::size_t i = 0; i < count && !in.empty(); ++i) {
        const std::uint8_t b = in.byte();
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(static_cast<char>(b));
        } else {
            out.append(kPieces[b % std::size(kPieces)]);
        }
    }
    return out;
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const vorn::platform::Utf8Char c = vorn::platform::decode_utf8(text, pos);
        out.push_back(c.code);
        pos += c.length;
    }
    return out;
}

std::string hex_escape(char32_t code, bool wide) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = wide ? "\\U" : "\\u";
    for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) out.push_back(kDigits[(code >> shift) & 0xF]);
    return out;
}

bool is_control(char32_t c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// A basic string ("..." or """..."""), every character that needs it escaped
// and others escaped at the input's choice. In the multi-line form line feeds
// stay raw, and a line-ending backslash may stand before any character that
// TOML does not trim after it (anything but space, tab and line feed).
std::string basic_string(ByteReader& in, std::string_view text, bool multi_line) {
    std::string out = multi_line ? "\"\"\"" : "\"";
    if (multi_line && in.flag()) out += "\n";  // a line feed right after the opening quotes is dropped
    std::string utf8;
    for (char32_t c : code_points(text)) {
        utf8.clear();
        vorn::platform::append_utf8(utf8, c);
        if (multi_line && c != ' ' && c != '\t' && c != '\n' && in.choice(8) == 0) out += "\\\n  \t\n ";
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n' && multi_line && out != "\"\"\"") {
            // Raw, unless it would stand right after the opening quotes, where it is dropped.
            out += "\n";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t' && in.flag()) {
            out += "\\t";
        } else if (is_control(c) || in.choice(4) == 0) {
            out += hex_escape(c, c > 0xFFFF || in.choice(4) == 0);
        } else {
            out += utf8;
        }
    }
    out += multi_line ? "\"\"\"" : "\"";
    return out;
}

// A literal string ('...' or '''...'''): no escapes, so the text loses what
// cannot stand in one.
std::string literal_string(std::string_view text, bool multi_line, std::string& kept) {
    kept.clear();
    for (char32_t c : code_points(text)) {
        if (c == '\'' || (is_control(c)) || (c == '\n' && !multi_line)) continue;
        vorn::platform::append_utf8(kept, c);
    }
    return multi_line ? "'''" + kept + "'''" : "'" + kept + "'";
}

// A string value of any form; `value` gets the text it stands for.
std::string string_value(ByteReader& in, std::string& value) {
    const std::string text = some_text(in, 24);
    switch (in.choice(4)) {
        case 0: value = text; return basic_string(in, text, false);
        case 1: value = text; return basic_string(in, text, true);
        case 2: return literal_string(text, false, value);
        default: return literal_string(text, true, value);
    }
}

std::string comment(ByteReader& in) {
    std::string text = some_text(in, 12);
    for (char& c : text) {
        if (c == '\n' || c == '\x01' || c == '\x7F') c = ' ';
    }
    return "# " + text;
}

std::string other_value(ByteReader& in) {
    static constexpr std::string_view kValues[] = {
        "42", "-17", "+0", "0x1F", "0o17", "0b101", "1_000", "1.5", "-0.0", "6.02e23", "inf", "-nan", "true", "false",
        "1979-05-27T07:32:00Z", "1979-05-27 07:32:00.5+01:00", "1979-05-27", "07:32:00", "{}", "{ a = \"\xC3\xA9\", b = [1] }",
    };
    return std::string(kValues[in.choice(std::size(kValues))]);
}

std::string blanks(ByteReader& in) {
    static constexpr std::string_view kBlanks[] = {"", " ", "\t", "  "};
    return std::string(kBlanks[in.choice(std::size(kBlanks))]);
}

// An array of any kinds; `strings` gets its string elements in order.
std::string array_value(ByteReader& in, std::vector<std::string>& strings, int depth) {
    std::string out = "[";
    const std::size_t count = in.choice(5);
    for (std::size_t i = 0; i < count; ++i) {
        out += blanks(in);
        if (in.choice(4) == 0) out += (in.flag() ? comment(in) : std::string()) + "\n";
        switch (in.choice(depth < 2 ? 4 : 3)) {
            case 0:
            case 1: {
                std::string value;
                out += string_value(in, value);
                strings.push_back(std::move(value));
                break;
            }
            case 2: out += other_value(in); break;
            default: {
                std::vector<std::string> nested;  // strings in a nested array are not elements
                out += array_value(in, nested, depth + 1);
            }
        }
        out += blanks(in);
        if (i + 1 < count || in.flag()) out += ",";
    }
    if (in.flag()) out += "\n";
    return out + "]";
}

// A bare or quoted key; `name` gets the key's text.
std::string key(ByteReader& in, std::string& name) {
    if (in.choice(3) != 0) {
        static constexpr std::string_view kBare = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
        name.clear();
        const std::size_t length = 1 + in.choice(8);
        for (std::size_t i = 0; i < length; ++i) name.push_back(kBare[in.choice(kBare.size())]);
        return name;
    }
    if (in.flag()) {
        name = some_text(in, 10);
        return basic_string(in, name, false);
    }
    return literal_string(some_text(in, 10), false, name);
}

enum class Table { Pytest, DottedPytest, IniOptions, ToolPytest, Count };

struct Document {
    std::string text;
    Table table;
    std::optional<ConfigMap> expected;
};

Document build(ByteReader& in) {
    Document doc;
    doc.table = static_cast<Table>(in.choice(static_cast<std::size_t>(Table::Count)));
    const bool crlf = in.flag();
    std::vector<std::string> lines;
    if (in.flag()) lines.push_back("\xEF\xBB\xBF" + comment(in));
    // Another tool's table; dotted keys at the root must come before any header.
    const bool other_tool = in.flag();
    const std::string other_tool_table = "[tool.black]  " + (other_tool ? comment(in) : "") + "\nline-length = 100\nname = \"\xC3\xA9\"";
    if (other_tool && doc.table != Table::DottedPytest) lines.push_back(other_tool_table);
    std::string prefix;
    switch (doc.table) {
        case Table::Pytest: lines.push_back("[pytest]" + blanks(in) + (in.flag() ? comment(in) : "")); break;
        case Table::DottedPytest: prefix = "pytest."; break;
        case Table::IniOptions:
            if (in.flag()) lines.push_back("[tool.pytest]\nnoise = \"x\"");
            lines.push_back("[ tool . pytest . \"ini_options\" ]");
            break;
        case Table::ToolPytest: lines.push_back("[tool.pytest]"); break;
        case Table::Count: break;
    }

    ConfigMap map;
    std::set<std::string> names;
    const std::size_t count = in.choice(7);
    for (std::size_t i = 0; i < count && !in.empty(); ++i) {
        std::string name;
        std::string line = prefix + key(in, name);
        line += blanks(in) + "=" + blanks(in);
        std::optional<std::vector<std::string>> value;
        switch (in.choice(3)) {
            case 0: {
                std::string text;
                line += string_value(in, text);
                value = vorn::split_config_value(name, text);
                break;
            }
            case 1: {
                std::vector<std::string> strings;
                line += array_value(in, strings, 0);
                value = std::move(strings);
                break;
            }
            default: line += other_value(in);
        }
        if (!names.insert(name).second) continue;  // TOML allows each key once
        if (in.flag()) line += blanks(in) + comment(in);
        if (in.flag()) lines.push_back(comment(in));
        lines.push_back(std::move(line));
        if (value) map.emplace(name, std::move(*value));
    }
    if (other_tool && doc.table == Table::DottedPytest) lines.push_back(other_tool_table);
    const bool sub_table = in.flag();
    if (sub_table) {
        const char* header = doc.table == Table::Pytest || doc.table == Table::DottedPytest ? "[pytest.vorn_sub_table]"
                             : doc.table == Table::IniOptions ? "[tool.pytest.ini_options.vorn_sub_table]"
                                                              : "[tool.pytest.vorn_sub_table]";
        lines.push_back(std::string(header) + "\nkey = \"value\"");
    }
    if (in.flag()) lines.push_back("[other]\nx = [\"\xE2\x80\xA8\"]");

    for (const std::string& line : lines) {
        for (char c : line) {
            if (c == '\n' && crlf) doc.text.push_back('\r');
            doc.text.push_back(c);
        }
        if (crlf) doc.text.push_back('\r');
        doc.text.push_back('\n');
    }
    // "[tool.pytest]" counts only when it holds a key, sub-tables included.
    if (doc.table == Table::ToolPytest && names.empty() && !sub_table) {
        doc.expected = std::nullopt;
    } else {
        doc.expected = std::move(map);
    }
    return doc;
}

std::optional<ConfigMap> read(const std::string& text, Table table) {
    if (table == Table::Pytest || table == Table::DottedPytest) return vorn::read_pytest_toml(text);
    return vorn::read_pyproject_toml(text);
}

void read_raw(std::string_view text) {
    const std::optional<ConfigMap> pytest = vorn::read_pytest_toml(text);
    const std::optional<ConfigMap> pyproject = vorn::read_pyproject_toml(text);
    if (!pytest) VORN_FUZZ_CHECK(!pyproject, "a text that is no document for pytest.toml is none for pyproject.toml");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    ByteReader in(data, size);
    const std::size_t mode = in.choice(3);
    if (mode == 0) {
        read_raw(in.rest());
        return 0;
    }
    Document doc = build(in);
    if (mode == 1) {
        VORN_FUZZ_CHECK(read(doc.text, doc.table) == doc.expected, "a valid document maps to what its values say");
        return 0;
    }
    static constexpr std::string_view kStray[] = {
        "\xC3\xA9", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xE3\x80\x80", "\xEF\xBB\xBF", "\x80", "\xFF", "\xC0\xAF",
        "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\\", "\"", "'", "\r", "\x00",
    };
    const std::size_t strays = 1 + in.choice(4);
    for (std::size_t i = 0; i < strays; ++i) {
        const std::size_t at = doc.text.empty() ? 0 : in.u32() % (doc.text.size() + 1);
        doc.text.insert(at, std::string(kStray[in.choice(std::size(kStray))]));
    }
    read_raw(doc.text);
    return 0;
}
