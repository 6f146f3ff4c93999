// The INI dialect line by line, and the two value splitters.
#include "config/ini_reader.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using List = std::vector<std::string>;

// A nullopt expectation means the section was never found; an empty ConfigMap means the header was
// found but held no keys.
struct IniCase {
    const char* name;
    std::string text;
    std::optional<ConfigMap> expected;  // section "pytest"
};

TEST(IniReader, ReadsTheSectionLineByLine) {
    // Continuation lines must be indented with a space or tab. Blank lines, comment lines and
    // lines without "=" keep the previous key open. A header counts only when the whole trimmed
    // line is the bracketed name, so an inline comment after it hides it. Only LF or CRLF end a
    // line, and a byte-order mark stays part of the first line. Repeated sections merge, and the
    // last value for a key wins. Values split at runs of Unicode white space, and only addopts
    // groups quoted text.
    const IniCase cases[] = {
        {"no header", "addopts = -v\n", std::nullopt},
        {"empty text", "", std::nullopt},
        {"header only", "[pytest]\n", ConfigMap{}},
        {"header without line feed", "[pytest]", ConfigMap{}},
        {"simple keys", "[pytest]\naddopts = -v\ntestpaths = tests  other\n",
         ConfigMap{{"addopts", {"-v"}}, {"testpaths", {"tests", "other"}}}},
        {"continuation", "[pytest]\naddopts = -v\n    -x\n", ConfigMap{{"addopts", {"-v", "-x"}}}},
        {"tab continuation", "[pytest]\naddopts = -v\n\t-x  -q\n", ConfigMap{{"addopts", {"-v", "-x", "-q"}}}},
        {"blank and comment lines keep the continuation",
         "[pytest]\ntestpaths = a\n\n# note\n; note\n  b\n", ConfigMap{{"testpaths", {"a", "b"}}}},
        {"continuation before any key", "[pytest]\n  addopts = -v\n", ConfigMap{}},
        {"indented line with = continues", "[pytest]\naddopts = -v\n  -k=x\n", ConfigMap{{"addopts", {"-v", "-k=x"}}}},
        {"indented comment is a comment", "[pytest]\naddopts = -v\n  # -x\n", ConfigMap{{"addopts", {"-v"}}}},
        {"indented header is a header", "[pytest]\naddopts = -v\n  [other]\n  -x\n", ConfigMap{{"addopts", {"-v"}}}},
        {"colon does not separate", "[pytest]\naddopts: -v\n", ConfigMap{}},
        {"a line without = keeps the continuation", "[pytest]\ntestpaths = a\nstray\n  b\n",
         ConfigMap{{"testpaths", {"a", "b"}}}},
        {"no inline comments", "[pytest]\naddopts = -v # fast\n", ConfigMap{{"addopts", {"-v", "#", "fast"}}}},
        {"value holds further =", "[pytest]\naddopts = -o a=b\n", ConfigMap{{"addopts", {"-o", "a=b"}}}},
        {"empty value", "[pytest]\npython_files =\n", ConfigMap{{"python_files", {}}}},
        {"empty key", "[pytest]\n= x\n", ConfigMap{{"", {"x"}}}},
        {"header trimmed inside", "[ pytest ]\naddopts = -v\n", ConfigMap{{"addopts", {"-v"}}}},
        {"header case-sensitive", "[Pytest]\naddopts = -v\n", std::nullopt},
        {"header with trailing comment", "[pytest] ; note\naddopts = -v\n", std::nullopt},
        {"indented header", "   [pytest]\naddopts = -v\n", ConfigMap{{"addopts", {"-v"}}}},
        {"other sections skipped", "[other]\naddopts = -x\n[pytest]\naddopts = -v\n[more]\naddopts = -q\n",
         ConfigMap{{"addopts", {"-v"}}}},
        {"continuation after another section's key is skipped", "[other]\na = 1\n[pytest]\n  b\n", ConfigMap{}},
        {"repeated section merges, last value wins",
         "[pytest]\naddopts = -v\ntestpaths = a\n[other]\nx = 1\n[pytest]\naddopts = -x\n",
         ConfigMap{{"addopts", {"-x"}}, {"testpaths", {"a"}}}},
        {"key given twice", "[pytest]\ntestpaths = a\ntestpaths = b\n", ConfigMap{{"testpaths", {"b"}}}},
        {"continuation extends the last value", "[pytest]\ntestpaths = a\ntestpaths = b\n  c\n",
         ConfigMap{{"testpaths", {"b", "c"}}}},
        {"keys are exact", "[pytest]\nPython_Files = x\n", ConfigMap{{"Python_Files", {"x"}}}},
        {"CRLF line ends", "[pytest]\r\naddopts = -v\r\n    -x\r\ntestpaths = a\r\n",
         ConfigMap{{"addopts", {"-v", "-x"}}, {"testpaths", {"a"}}}},
        {"lone CR is no line end", "[pytest]\raddopts = -v\n", std::nullopt},
        {"byte-order mark hides the header", "\xEF\xBB\xBF[pytest]\naddopts = -v\n", std::nullopt},
        {"byte-order mark before a key line", "\xEF\xBB\xBFx = 1\n[pytest]\naddopts = -v\n",
         ConfigMap{{"addopts", {"-v"}}}},
        {"unicode white space trims and splits", "[pytest]\ntestpaths =\xC2\xA0" "a\xE3\x80\x80" "b\xE2\x80\xA8\n",
         ConfigMap{{"testpaths", {"a", "b"}}}},
        {"no-break space does not indent", "[pytest]\naddopts = -v\n\xC2\xA0-x\n", ConfigMap{{"addopts", {"-v"}}}},
        {"addopts is quote-aware", "[pytest]\naddopts = -k 'not slow'\npython_files = 'a b'\n",
         ConfigMap{{"addopts", {"-k", "not slow"}}, {"python_files", {"'a", "b'"}}}},
    };
    // The case name is printed on failure, because several cases share the same text shape.
    for (const IniCase& c : cases) {
        EXPECT_EQ(read_ini_section(c.text, "pytest"), c.expected) << c.name;
    }
}

// The section name must equal the header text exactly, so "tool" finds neither "[pytest]" nor
// "[tool:pytest]".
TEST(IniReader, NamesTheSectionExactly) {
    const std::string text = "[pytest]\na = 1\n[tool:pytest]\nb = 2\n";
    EXPECT_EQ(read_ini_section(text, "tool:pytest"), (ConfigMap{{"b", {"2"}}}));
    EXPECT_EQ(read_ini_section(text, "pytest"), (ConfigMap{{"a", {"1"}}}));
    EXPECT_EQ(read_ini_section(text, "tool"), std::nullopt);
}

// Single and double quotes group text and have no escapes, so a backslash stays literal. An empty
// quoted pair alone yields no item, but it joins with the text next to it, as "a''b" gives "ab".
// An unclosed quote runs to the end. Multibyte white space splits items outside quotes and is kept
// inside them.
TEST(SplitQuoted, GroupsQuotesWithoutEscapes) {
    struct Case {
        std::string text;
        List expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"-v -x", {"-v", "-x"}},
        {"-k 'not slow' -m \"a or b\"", {"-k", "not slow", "-m", "a or b"}},
        {"''", {}},
        {"\"\" x", {"x"}},
        {"'unclosed text", {"unclosed text"}},
        {"a\\ b", {"a\\", "b"}},
        {"--x='a b'", {"--x=a b"}},
        {"'it\"s' \"it's\"", {"it\"s", "it's"}},
        {"a''b", {"ab"}},
        {"'a''b'", {"ab"}},
        {"-v\xE3\x80\x80-x\xC2\x85-q", {"-v", "-x", "-q"}},
        {"'a\xE3\x80\x80" "b'", {"a\xE3\x80\x80" "b"}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_quoted(c.text), c.expected) << c.text;
}

// Quotes have no meaning here, so "'a b'" splits into two items that keep their quote marks.
TEST(SplitWhitespaceList, SplitsAtRunsOfWhiteSpace) {
    struct Case {
        std::string text;
        List expected;
    } cases[] = {
        {"", {}},
        {" \t\n", {}},
        {"test_*.py check_*.py", {"test_*.py", "check_*.py"}},
        {"  a  b  ", {"a", "b"}},
        {"'a b'", {"'a", "b'"}},
        {"a\xE2\x80\x83" "b\xE2\x80\xAF" "c", {"a", "b", "c"}},
        {"a\xE2\x80\x8B" "b", {"a\xE2\x80\x8B" "b"}},  // zero-width space
    };
    for (const auto& c : cases) EXPECT_EQ(split_whitespace_list(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vorn
