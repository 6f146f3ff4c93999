// Coding declarations and the few single-byte encodings Python sources use.
#include "python/source_encoding.h"

#include <cctype>

#include "python/unicode_data.h"

namespace vorn::python {

namespace {

// koi8-r: bytes 0x80..0xFF (0: undefined)
constexpr uint16_t kKoi8R[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// iso-8859-5: bytes 0x80..0xFF (0: undefined)
constexpr uint16_t kIso8859_5[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0401, 0x0402, 0x0403,
    0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C, 0x00AD, 0x040E, 0x040F,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x2116, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457,
    0x0458, 0x0459, 0x045A, 0x045B, 0x045C, 0x00A7, 0x045E, 0x045F,
};
// cp1252: bytes 0x80..0xFF (0: undefined)
constexpr uint16_t kCp1252[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// iso-8859-15: bytes 0x80..0xFF (0: undefined)
constexpr uint16_t kIso8859_15[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x20AC, 0x00A5, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x017D, 0x00B5, 0x00B6, 0x00B7, 0x017E, 0x00B9, 0x00BA, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The encoding named by a coding declaration on this line, if there is one.
std::string coding_spec(std::string_view line) {
    // Scans the comment for "coding" followed by ':' or '=', so "# -*- coding: latin-1 -*-" gives
    // "latin-1", and "# vim: set fileencoding=utf-8" also matches inside "fileencoding"; an empty
    // result means no declaration.
    size_t i = 0;
    // The declaration must be in a comment that is alone on its line.
    for (; i < line.size(); ++i) {
        if (line[i] == '#') break;
        // Any other character before the '#' means code comes before the comment. A line with no
        // '#' ends this loop at its end, and the next loop then does not run.
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\f') return {};
    }
    // The bound i + 6 < size leaves at least one byte after "coding", so line[t] below is always
    // in range.
    for (; i + 6 < line.size(); ++i) {
        if (line.compare(i, 6, "coding") != 0) continue;
        size_t t = i + 6;
        // A "coding" with no ':' or '=' right after it is skipped, and the search goes on from the
        // next byte.
        if (line[t] != ':' && line[t] != '=') continue;
        // The do-while steps past the ':' or '=' before it skips spaces and tabs.
        do {
            ++t;
        } while (t < line.size() && (line[t] == ' ' || line[t] == '\t'));
        size_t begin = t;
        while (t < line.size() && (std::isalnum(static_cast<unsigned char>(line[t])) || line[t] == '-' ||
                                   line[t] == '_' || line[t] == '.')) {
            ++t;
        }
        // A separator with no name after it, as in "coding:!", does not end the search; a later
        // "coding" on the same line can still match.
        if (t > begin) return std::string(line.substr(begin, t - begin));
    }
    return {};
}

// True when the line holds only spaces, tabs and form feeds before a '#', a line break or its end,
// so an empty line counts. Only after such a first line is the second line searched.
bool only_comment_or_blank(std::string_view line) {
    for (char c : line) {
        if (c == '#' || c == '\n' || c == '\r') return true;
        if (c != ' ' && c != '\t' && c != '\f') return false;
    }
    return true;
}

// CPython's get_normal_name: spellings of utf-8 and latin-1 made canonical.
std::string normal_name(const std::string& spec) {
    std::string buf;
    // Only the first 12 characters are kept, lowercased and with '_' turned into '-', so "UTF_8"
    // becomes "utf-8".
    for (size_t i = 0; i < spec.size() && i < 12; ++i) {
        char c = spec[i];
        buf.push_back(c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // rfind from position 0 tests for a prefix only.
    auto starts = [&](const char* p) { return buf.rfind(p, 0) == 0; };
    if (buf == "utf-8" || starts("utf-8-")) return "utf-8";
    if (buf == "latin-1" || buf == "iso-8859-1" || buf == "iso-latin-1" || starts("latin-1-") || starts("iso-8859-1-") ||
        starts("iso-latin-1-")) {
        return "iso-8859-1";
    }
    // Any other name is returned as written, not lowercased; encoding_named lowercases it again
    // itself.
    return spec;
}

enum class Encoding { Utf8, Latin1, Ascii, Koi8R, Iso8859_5, Cp1252, Iso8859_15, Unknown };

// Python's codec lookup, for the names sources use.
Encoding encoding_named(std::string name) {
    // Both '_' and ' ' become '-', so "Latin 1" and "latin_1" both reach "latin-1".
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '_' || c == ' ') c = '-';
    }
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (name == n) return true;
        }
        return false;
    };
    // Any name that starts with "utf-8-" also counts as UTF-8, whatever follows the dash.
    if (is({"utf-8", "utf8", "u8", "utf", "cp65001"}) || name.rfind("utf-8-", 0) == 0) return Encoding::Utf8;
    if (is({"latin-1", "latin1", "iso-8859-1", "iso8859-1", "iso-latin-1", "l1", "latin", "cp819", "8859",
            "iso-ir-100", "csisolatin1", "iso8859"}) ||
        name.rfind("latin-1-", 0) == 0 || name.rfind("iso-8859-1-", 0) == 0 || name.rfind("iso-latin-1-", 0) == 0) {
        return Encoding::Latin1;
    }
    if (is({"ascii", "us-ascii", "646", "us", "ansi-x3.4-1968", "iso646-us", "cp367", "csascii"})) return Encoding::Ascii;
    if (is({"koi8-r", "koi8r", "cskoi8r"})) return Encoding::Koi8R;
    if (is({"iso-8859-5", "iso8859-5", "cyrillic", "iso-ir-144", "l5"})) return Encoding::Iso8859_5;
    if (is({"cp1252", "windows-1252", "1252"})) return Encoding::Cp1252;
    if (is({"iso-8859-15", "iso8859-15", "latin9", "latin-9", "l9"})) return Encoding::Iso8859_15;
    // A name not listed, such as "shift-jis", falls through to Unknown, which decode_python_source
    // reports as an error.
    return Encoding::Unknown;
}

uint32_t line_of(std::string_view bytes, size_t offset) {
    uint32_t line = 1;
    for (size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
    }
    return line;
}

}  // namespace

SourceText decode_python_source(std::string_view bytes) {
    SourceText result;
    // CPython refuses these before it looks at lines, so the error has no line.
    if (bytes.find('\0') != std::string_view::npos) {
        result.error = "source code string cannot contain null bytes";
        return result;
    }
    // The byte-order mark is skipped only while looking for the declaration; on the UTF-8 path it
    // stays in result.text.
    bool bom = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::string_view body = bytes.substr(bom ? 3 : 0);
    size_t nl1 = body.find_first_of("\n\r");
    // line1 keeps its terminator. For "\r\n" it ends at the '\r', so the second line has to start
    // after the '\n', which is skipped below.
    std::string_view line1 = body.substr(0, nl1 == std::string_view::npos ? body.size() : nl1 + 1);
    std::string spec = coding_spec(line1);
    // The second line is searched only when the first line has no declaration, is blank or a
    // comment, and is followed by a line break.
    if (spec.empty() && nl1 != std::string_view::npos && only_comment_or_blank(line1)) {
        size_t from = nl1 + 1;
        if (body[nl1] == '\r' && from < body.size() && body[from] == '\n') ++from;
        size_t nl2 = body.find_first_of("\n\r", from);
        spec = coding_spec(body.substr(from, nl2 == std::string_view::npos ? std::string_view::npos : nl2 + 1 - from));
    }
    if (!spec.empty()) spec = normal_name(spec);
    if (bom && !spec.empty() && spec != "utf-8") {
        result.error = "encoding problem: " + spec + " with BOM";
        result.error_line = 1;
        return result;
    }
    // Without a declaration the source is taken as UTF-8.
    Encoding encoding = spec.empty() ? Encoding::Utf8 : encoding_named(spec);
    if (encoding == Encoding::Unknown) {
        result.error = "unknown encoding: " + spec;
        return result;
    }
    // UTF-8 sources are copied byte for byte, byte-order mark included, and are not checked here.
    if (encoding == Encoding::Utf8) {
        result.ok = true;
        result.text = std::string(bytes);
        return result;
    }
    // Latin-1 and ASCII have no table. Latin-1 keeps each byte's value as its code point, and
    // ASCII rejects every byte from 0x80 up.
    const uint16_t* table = encoding == Encoding::Koi8R        ? kKoi8R
                            : encoding == Encoding::Iso8859_5  ? kIso8859_5
                            : encoding == Encoding::Cp1252     ? kCp1252
                            : encoding == Encoding::Iso8859_15 ? kIso8859_15
                                                               : nullptr;
    // An eighth more than the input is reserved, since each byte at 0x80 or above grows into two
    // or three UTF-8 bytes.
    result.text.reserve(bytes.size() + bytes.size() / 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // Bytes below 0x80 are copied unchanged in every encoding handled here.
        if (c < 0x80) {
            result.text.push_back(static_cast<char>(c));
            continue;
        }
        uint32_t cp = c;
        if (encoding == Encoding::Ascii) {
            cp = 0;
        } else if (table) {
            // The index is the byte minus 0x80, so byte 0x80 reads entry 0 and byte 0xFF reads
            // entry 127.
            cp = table[c - 0x80];
        }
        // A zero entry marks a byte the encoding leaves undefined. The first such byte ends
        // decoding, and the partial text is thrown away.
        if (cp == 0) {
            result.error = "(unicode error) '" + spec + "' codec can't decode byte";
            // Line breaks are counted in the raw input up to byte i, so the reported line is the
            // one that holds the byte that would not decode.
            result.error_line = line_of(bytes, i);
            result.text.clear();
            return result;
        }
        // Adds the code point to the text as UTF-8.
        encode_utf8(cp, result.text);
    }
    // ok is set only after every byte has decoded.
    result.ok = true;
    return result;
}

}  // namespace vorn::python
