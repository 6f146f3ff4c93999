// UTF-8 decoding, White_Space, trimming, the full lower-case mapping with its
// final sigma, and the printable/combining classes. The lower-case mapping and
// the printable class are also checked code point by code point against the
// interpreter the tables were generated from.
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorn::platform {
namespace {

std::string utf8(char32_t code) {
    std::string out;
    append_utf8(out, code);
    return out;
}

TEST(Unicode, DecodesUtf8AndRejectsInvalidSequences) {
    struct Case {
        std::string text;
        char32_t code;
        std::uint32_t length;
        bool valid;
    } cases[] = {
        {"a", U'a', 1, true},
        {"\xc3\xa9", 0xE9, 2, true},
        {"\xe2\x82\xac", 0x20AC, 3, true},
        {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
        {"\xc0\xaf", 0xFFFD, 1, false},          // overlong "/"
        {"\xe0\x80\xaf", 0xFFFD, 1, false},      // overlong
        {"\xed\xa0\x80", 0xFFFD, 1, false},      // surrogate
        {"\xf4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
        {"\xc3", 0xFFFD, 1, false},              // truncated
        {"\xe2\x82", 0xFFFD, 1, false},
        {"\x80", 0xFFFD, 1, false},
        {"\xff", 0xFFFD, 1, false},
        {"\xc3x", 0xFFFD, 1, false},
    };
    for (const Case& c : cases) {
        const Utf8Char d = decode_utf8(c.text, 0);
        EXPECT_EQ(static_cast<std::uint32_t>(d.code), static_cast<std::uint32_t>(c.code)) << c.text;
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.valid, c.valid) << c.text;
    }
    for (char32_t code : {U'\0', U'\x7f', char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                          char32_t{0x10000}, char32_t{0x10FFFF}}) {
        const std::string text = utf8(code);
        const Utf8Char d = decode_utf8(text, 0);
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(static_cast<std::uint32_t>(d.code), static_cast<std::uint32_t>(code));
        EXPECT_EQ(d.length, text.size());
    }
}

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
    const char32_t white[] = {0x9, 0xA, 0xB, 0xC, 0xD, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                              0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
    // Separators by other definitions that White_Space leaves out.
    const char32_t other[] = {0x0, 0x8, 0xE, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x1FFF};
    for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_EQ(white_space_at("a\xe3\x80\x80", 1), 3u);
    EXPECT_EQ(white_space_at("a\xe3\x80\x80", 0), 0u);
    EXPECT_EQ(white_space_at("a", 1), 0u);
}

TEST(Unicode, TrimsWhiteSpaceAtBothEnds) {
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"", ""},
        {"  ", ""},
        {" a ", "a"},
        {"\t\r\na b\x0b\x0c", "a b"},
        {"\xc2\xa0x\xe3\x80\x80", "x"},
        {"\xe2\x80\xa8x\xc2\x85", "x"},
        {"x\xe2\x80\x8b", "x\xe2\x80\x8b"},  // zero-width space is not white space
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xa0x", "\xa0x"},  // a lone continuation byte is not U+00A0
        {"x\xa0", "x\xa0"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(Unicode, LowerCasesAWholeText) {
    struct Case {
        const char* text;
        const char* lowered;
    } cases[] = {
        {"", ""},
        {"TestUser::test_LOGIN[Admin]", "testuser::test_login[admin]"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"İ", "i\xcc\x87"},      // expands to two characters
        {"ẞ", "ß"},
        {"ǅ", "ǆ"},              // title case
        {"Ⅻ", "ⅻ"},
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},  // Deseret, four bytes each
        // Final sigma: after a cased letter and not before one.
        {"Σ", "σ"},
        {"ΑΣ", "ας"},
        {"ΑΣΑ", "ασα"},
        {"ΑΣ Α", "ας α"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευς"},
        {"Α'Σ", "α'ς"},        // the apostrophe is skipped as case-ignorable
        {"ΑΣ'Α", "ασ'α"},
        {"ΑΣ'", "ας'"},
        {"'Σ", "'σ"},
        {"1Σ", "1σ"},
        {"A\xcc\x81Σ", "a\xcc\x81ς"},  // a combining accent is skipped too
        {"ΑΣ\xff", "ας\xff"},
        {"A\xffZ", "a\xffz"},  // invalid bytes are copied
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower_full(c.text), c.lowered) << c.text;
}

TEST(Unicode, PrintableAndCombiningClasses) {
    EXPECT_TRUE(is_printable(U'a'));
    EXPECT_TRUE(is_printable(U' '));
    EXPECT_TRUE(is_printable(0xE9));
    EXPECT_TRUE(is_printable(0x4E2D));
    EXPECT_FALSE(is_printable(0x0));
    EXPECT_FALSE(is_printable(0x7F));
    EXPECT_FALSE(is_printable(0x9F));
    EXPECT_FALSE(is_printable(0xA0));
    EXPECT_FALSE(is_printable(0xAD));    // soft hyphen: a format character
    EXPECT_FALSE(is_printable(0x200B));
    EXPECT_FALSE(is_printable(0xE000));  // private use
    EXPECT_FALSE(is_printable(0x0378));  // unassigned
    EXPECT_FALSE(is_printable(0x10FFFF));
    EXPECT_TRUE(is_combining_mark(0x301));
    EXPECT_TRUE(is_combining_mark(0x903));   // spacing mark
    EXPECT_TRUE(is_combining_mark(0x20DD));  // enclosing mark
    EXPECT_FALSE(is_combining_mark(U'a'));
    EXPECT_FALSE(is_combining_mark(0x2FF));
}

// Every code point, against the interpreter: its lower-case mapping and
// whether it is printable. The interpreter lists the ranges of characters
// that are not printable ("N first last") and every character that lower-
// casing changes ("L code mapped,...").
TEST(Unicode, AgreesWithTheGeneratingInterpreterOnEveryCodePoint) {
    const char* script =
        "import sys, unicodedata\n"
        "out = [unicodedata.unidata_version]\n"
        "start = None\n"
        "for c in range(0x110001):\n"
        "    surrogate = 0xD800 <= c <= 0xDFFF\n"
        "    np = c < 0x110000 and not surrogate and not chr(c).isprintable()\n"
        "    if np and start is None: start = c\n"
        "    if not np and not surrogate and start is not None:\n"
        "        out.append('N %x %x' % (start, c - 1)); start = None\n"
        "    if c < 0x110000 and not surrogate and chr(c).lower() != chr(c):\n"
        "        out.append('L %x %s' % (c, ','.join('%x' % ord(x) for x in chr(c).lower())))\n"
        "sys.stdout.write('\\n'.join(out) + '\\n')\n";
    test::ProgramResult result = test::run_program({test::test_python(), "-c", script});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::istringstream lines(result.out);
    std::string version;
    std::getline(lines, version);
    if (version != unicode_version()) GTEST_SKIP() << "interpreter has Unicode " << version;

    std::vector<bool> printable(0x110000, true);
    std::vector<std::string> lowered(0x110000);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, first, second;
        fields >> kind >> first >> second;
        const std::size_t code = std::stoul(first, nullptr, 16);
        if (kind == "N") {
            // Surrogates are skipped by the script but never printable here.
            for (std::size_t c = code; c <= std::stoul(second, nullptr, 16); ++c) printable[c] = false;
        } else {
            std::istringstream parts(second);
            for (std::string part; std::getline(parts, part, ',');) {
                append_utf8(lowered[code], static_cast<char32_t>(std::stoul(part, nullptr, 16)));
            }
        }
    }
    std::size_t mismatches = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // A lone capital sigma is not word-final, as in the interpreter.
        const std::string expected = lowered[c].empty() ? utf8(c) : lowered[c];
        if (to_lower_full(utf8(c)) != expected || is_printable(c) != printable[c]) {
            if (++mismatches < 10) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace vorn::platform
