// The TOML candidates: which tables count, how values become lists, and where
// characters beyond ASCII may stand.
#include "config/toml_reader.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// One row of a table-driven test: the name is streamed into every failure message, the text is
// handed to a reader as a whole document, and expected holds what the reader must return for it.
struct TomlCase {
    const char* name;
    std::string text;
    // std::nullopt means the reader must refuse the text as TOML; an engaged but empty map means a
    // valid document that yields no settings, and the two never compare equal.
    std::optional<ConfigMap> expected;
};

// The settings come from the root pytest table alone. A missing or non-table pytest key still
// gives an engaged empty map, and only a parse error gives std::nullopt. A string value is split
// into words, with quotes grouping, so -k 'not slow' becomes -k and not slow. An array keeps each
// string element whole and drops every element of another kind. Keys holding numbers, booleans,
// dates, inline tables or sub-tables are left out entirely. An array with no strings left still
// keeps its key, with an empty list.
TEST(TomlReader, PytestTomlReadsTheRootPytestTable) {
    // Two rows tell splitting apart from keeping: an empty string splits into no words and so
    // gives an empty list, while an array holding one empty string keeps that string as its single
    // item.
    const TomlCase cases[] = {
        {"empty document", "", ConfigMap{}},
        {"no pytest key", "[tool]\nx = 1\n", ConfigMap{}},
        {"pytest holds a string", "pytest = \"x\"\n", ConfigMap{}},
        {"parse error", "[pytest\n", std::nullopt},
        {"strings are split", "[pytest]\naddopts = \"-k 'not slow'\"\ntestpaths = \"a  b\"\n",
         ConfigMap{{"addopts", {"-k", "not slow"}}, {"testpaths", {"a", "b"}}}},
        {"arrays are kept", "[pytest]\naddopts = [\"-k\", \"not slow\"]\npython_files = [\"a b.py\"]\n",
         ConfigMap{{"addopts", {"-k", "not slow"}}, {"python_files", {"a b.py"}}}},
        {"other kinds are left out",
         "[pytest]\npython_files = 3\nx = true\ny = 1.5\nz = 1979-05-27\nt = {a = \"b\"}\n[pytest.sub]\nq = \"r\"\n",
         ConfigMap{}},
        {"arrays keep only strings", "[pytest]\ntestpaths = [1, \"a\", [\"b\"], \"c\"]\nempty = []\nnone = [1, 2]\n",
         ConfigMap{{"testpaths", {"a", "c"}}, {"empty", {}}, {"none", {}}}},
        {"empty string gives an empty list", "[pytest]\npython_functions = \"\"\n", ConfigMap{{"python_functions", {}}}},
        {"array of one empty string", "[pytest]\npython_functions = [\"\"]\n", ConfigMap{{"python_functions", {""}}}},
        {"dotted keys", "pytest.addopts = \"-v\"\n", ConfigMap{{"addopts", {"-v"}}}},
        {"CRLF line ends", "[pytest]\r\naddopts = \"-v\"\r\n", ConfigMap{{"addopts", {"-v"}}}},
        {"byte-order mark", "\xEF\xBB\xBF[pytest]\naddopts = \"-v\"\n", ConfigMap{{"addopts", {"-v"}}}},
        {"non-ASCII in strings and comments",
         "# caf\xC3\xA9\n[pytest] # \xC3\xA9\n\"k\xC3\xA9y\" = \"\xC3\xA9 \xC3\xBC\"\nlit = '\xC3\xA9'\n"
         "multi = \"\"\"\xC3\xA9\n\xC3\xBC\"\"\"\nraw = '''\xC3\xA9'''\n",
         ConfigMap{{"k\xC3\xA9y", {"\xC3\xA9", "\xC3\xBC"}}, {"lit", {"\xC3\xA9"}}, {"multi", {"\xC3\xA9", "\xC3\xBC"}},
                   {"raw", {"\xC3\xA9"}}}},
    };
    // EXPECT_EQ compares the optionals themselves, so returning an empty map where std::nullopt is
    // due fails as clearly as a wrong list does; a failing row does not stop the later ones.
    for (const TomlCase& c : cases) EXPECT_EQ(read_pytest_toml(c.text), c.expected) << c.name;
}

TEST(TomlReader, PyprojectNeedsToolPytest) {
    const TomlCase cases[] = {
        {"empty document", "", std::nullopt},
        {"parse error", "[tool.pytest.ini_options\n", std::nullopt},
        {"another tool only", "[tool.black]\nline-length = 100\n", std::nullopt},
        {"tool is not a table", "tool = \"x\"\n", std::nullopt},
        {"pytest is not a table", "[tool]\npytest = \"x\"\n", std::nullopt},
        {"empty pytest table", "[tool.pytest]\n", std::nullopt},
        {"ini_options", "[tool.pytest.ini_options]\naddopts = \"-v\"\n", ConfigMap{{"addopts", {"-v"}}}},
        {"empty ini_options", "[tool.pytest.ini_options]\n", ConfigMap{}},
        {"ini_options wins over the pytest keys", "[tool.pytest]\ntestpaths = [\"a\"]\n[tool.pytest.ini_options]\naddopts = \"-v\"\n",
         ConfigMap{{"addopts", {"-v"}}}},
        {"pytest keys without ini_options", "[tool.pytest]\ntestpaths = [\"a\", \"b\"]\n",
         ConfigMap{{"testpaths", {"a", "b"}}}},
        {"ini_options not a table", "[tool.pytest]\nini_options = \"x\"\ntestpaths = [\"a\"]\n",
         ConfigMap{{"ini_options", {"x"}}, {"testpaths", {"a"}}}},
        {"only a non-table ini_options", "[tool.pytest]\nini_options = 1\n", ConfigMap{}},
    };
    for (const TomlCase& c : cases) EXPECT_EQ(read_pyproject_toml(c.text), c.expected) << c.name;
}

// TOML allows characters beyond ASCII in strings and comments only, and its
// white space is space and tab. toml++ 3.3 reached undefined behaviour on most
// of these (the sanitizer build proves it no longer does) and took U+00A0,
// U+3000 and the like for white space.
TEST(TomlReader, NonAsciiStandsOnlyInStringsAndComments) {
    // The rejected rows put a non-ASCII byte or a Unicode space in each place outside a string or
    // comment: keys, headers, bare values, the gaps between tokens, escapes, and right after a
    // closing quote. The accepted rows keep such text, and a plain string value is then split by
    // the pytest splitter, which takes some Unicode spaces as separators. An escaped line end in a
    // multi-line basic string drops the line end and the spaces, tabs and blank lines after it. So
    // x, a backslash, a line end and two spaces join x to the next word.
    const TomlCase cases[] = {
        // Not documents.
        {"key", "\xC3\xA9 = 1\n", std::nullopt},
        {"bare value", "a = \xC3\xA9\n", std::nullopt},
        {"table header", "[\xC3\xA9]\n", std::nullopt},
        {"table header without a key", "[=]\n", std::nullopt},
        {"U+00A0 in a table header", "[\xC2\xA0pytest]\n", std::nullopt},
        {"array of tables header without a key", "[[ #]]\n", std::nullopt},
        {"array element", "a = [\xC3\xA9]\n", std::nullopt},
        {"inline table key", "a = {\xC3\xA9 = 1}\n", std::nullopt},
        {"after a value", "a = 1 \xC3\xA9\n", std::nullopt},
        {"glued to a number", "a = 1\xC3\xA9\n", std::nullopt},
        {"a line of its own", "a = 1\n\xC3\xA9\n", std::nullopt},
        {"dotted key", "a.\xC3\xA9 = 1\n", std::nullopt},
        {"glued to a date", "a = 2020-01-01\xC3\xA9\n", std::nullopt},
        {"in a hex number", "a = 0x\xC3\xA9\n", std::nullopt},
        {"after an array comma", "a = [1,\xC3\xA9]\n", std::nullopt},
        {"glued to nan", "a = nan\xC3\xA9\n", std::nullopt},
        {"U+3001 at the end", "a = 1\n\xE3\x80\x81", std::nullopt},
        {"after a string", "a = \"x\"\xC3\xA9\n", std::nullopt},
        {"after a literal string", "a = 'x'\xC3\xA9\n", std::nullopt},
        {"after the fourth closing quote", "a = \"\"\"x\"\"\"\"\xC3\xA9\n", std::nullopt},
        {"after a comment line", "a = 1 # \xC3\xA9\n\xC3\xA9\n", std::nullopt},
        {"a second byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" "a = 1\n", std::nullopt},
        {"U+00A0 between key and =", "a\xC2\xA0= 1\n", std::nullopt},
        {"U+3000 between = and value", "a =\xE3\x80\x80\"x\"\n", std::nullopt},
        {"U+00A0 after a value", "a = 1\xC2\xA0\n", std::nullopt},
        {"U+2028 after a value", "a = 1\xE2\x80\xA8\n", std::nullopt},
        {"U+00A0 in an array", "a = [1,\xC2\xA0 2]\n", std::nullopt},
        {"escaped non-ASCII", "a = \"\\\xC3\xA9\"\n", std::nullopt},
        {"escaped non-ASCII, multi-line", "a = \"\"\"\\\xC3\xA9\"\"\"\n", std::nullopt},
        {"escaped non-ASCII after a line-ending backslash", "a = \"\"\"x\\\n\\\xC3\xA9\"\"\"\n", std::nullopt},
        {"backslash, space, non-ASCII", "a = \"\"\"x\\ \xC3\xA9\"\"\"\n", std::nullopt},
        {"backslash and U+00A0 before the line end", "a = \"\"\"x\\\xC2\xA0\ny\"\"\"\n", std::nullopt},
        {"line-ending backslash in a one-line string", "a = \"x\\\n\xC3\xA9 = 1\n", std::nullopt},
        {"unterminated string", "a = \"unterminated \xC3\xA9", std::nullopt},
        // A quote inside a bare value opens no string.
        {"quote after a sign", "a = +\"x\xEF\xBB\xB7\"\n", std::nullopt},
        {"quote after a dot", "a = 1.\"\xC3\xA9\"\n", std::nullopt},
        {"quote after a digit", "a = 1'\xC3\xA9'\n", std::nullopt},
        {"quote after a bare word", "a = x[\"\xC3\xA9\"]\n", std::nullopt},
        {"quote glued to an element", "a = [1\"\xC3\xA9\"]\n", std::nullopt},
        {"quote inside an inline table value", "a = {b = tr\"\xE3\x80\x81\"}\n", std::nullopt},
        // Documents.
        {"comments", "# \xC3\xA9\n[pytest] # \xE3\x81\x82\xF0\x9F\x98\x80\na = 'x' # \xC2\xA0\n", ConfigMap{{"a", {"x"}}}},
        {"quoted keys and headers", "[ \"pytest\" ]\n\"\xC3\xA9\" = \"1\"\n[ \"\xC3\xA9\" . '\xC3\xBC' ]\n",
         ConfigMap{{"\xC3\xA9", {"1"}}}},
        {"line-ending backslash, then non-ASCII", "[pytest]\na = \"\"\"x\\\n  \xC3\xA9 y\"\"\"\n",
         ConfigMap{{"a", {"x\xC3\xA9", "y"}}}},
        {"line-ending backslash, blank line, then non-ASCII", "[pytest]\na = \"\"\"x\\\n\n\xD0\x96\"\"\"\n",
         ConfigMap{{"a", {"x\xD0\x96"}}}},
        {"line-ending backslash with spaces and CR LF", "[pytest]\r\na = \"\"\"x\\  \r\n\t\xE3\x81\x82\"\"\"\r\n",
         ConfigMap{{"a", {"x\xE3\x81\x82"}}}},
        // U+3000 is white space to the splitter, not to TOML: it stays after the backslash.
        {"line-ending backslash keeps U+3000", "[pytest]\naddopts = [\"\"\"x\\\n\xE3\x80\x80y\"\"\"]\n",
         ConfigMap{{"addopts", {"x\xE3\x80\x80y"}}}},
        {"line-ending backslash keeps U+FEFF", "[pytest]\na = \"\"\"\\\n\xEF\xBB\xBFy\"\"\"\n",
         ConfigMap{{"a", {"\xEF\xBB\xBFy"}}}},
        {"escaped backslash, then non-ASCII", "[pytest]\na = \"\"\"\\\\\xC3\xA9\"\"\"\n", ConfigMap{{"a", {"\\\xC3\xA9"}}}},
        {"backslash in literal strings", "[pytest]\na = '''\\\n\xC3\xA9'''\nb = '\\\xC3\xA9'\n",
         ConfigMap{{"a", {"\\", "\xC3\xA9"}}, {"b", {"\\\xC3\xA9"}}}},
        {"U+00A0 and U+3000 inside strings", "[pytest]\na = \"x\xC2\xA0y\"\nb = [\"\xE3\x80\x80\"]\n",
         ConfigMap{{"a", {"x", "y"}}, {"b", {"\xE3\x80\x80"}}}},
        {"quotes closing a multi-line string", "[pytest]\na = [\"\"\"x\"\"\"\"\"] # \xC3\xA9\n", ConfigMap{{"a", {"x\"\""}}}},
        {"arrays and inline tables",
         "[pytest]\na = [\n  \"\xC3\xA9\", # \xC3\xBC\n  '\xC3\xBC'\n  , [\"\xC3\xA9\"]]\n"
         "b = { c = \"\xC3\xA9\", d.\"\xC3\xBC\" = ['\xC3\xBC'], e = {} }\n",
         ConfigMap{{"a", {"\xC3\xA9", "\xC3\xBC"}}}},
        {"other kinds beside non-ASCII", "[pytest]\nt = 1979-05-27 07:32:00\nn = [1, 2.5, true]\n\"\xC3\xA9\" = \"\xC3\xA9\"\n",
         ConfigMap{{"\xC3\xA9", {"\xC3\xA9"}}, {"n", {}}}},
    };
    for (const TomlCase& c : cases) {
        EXPECT_EQ(read_pytest_toml(c.text), c.expected) << c.name;
        // The same text as part of a pyproject.toml that has pytest settings.
        const std::optional<ConfigMap> pyproject = read_pyproject_toml("[tool.pytest]\nx = 1\n" + c.text);
        // The prefix makes tool.pytest a non-empty table, so a valid document always gives a
        // value. The row's keys then land inside tool.pytest or under the row's own headers, so
        // the maps differ, and only whether each text parses is compared.
        EXPECT_EQ(pyproject.has_value(), c.expected.has_value()) << c.name;
    }
}

// Nesting that is too deep must be refused as a parse error rather than followed; the three inputs
// cover unclosed arrays, balanced arrays and unclosed inline tables.
TEST(TomlReader, DeepNestingIsAParseError) {
    EXPECT_EQ(read_pytest_toml("a = " + std::string(100000, '[')), std::nullopt);
    // 2000 balanced levels are still refused, so the refusal comes from the depth itself and not
    // only from the missing closing brackets.
    EXPECT_EQ(read_pytest_toml("a = " + std::string(2000, '[') + std::string(2000, ']')), std::nullopt);
    std::string inline_tables = "a = ";
    // 5000 open inline tables, each holding a key whose value opens the next one.
    for (int i = 0; i < 5000; ++i) inline_tables += "{b = ";
    EXPECT_EQ(read_pytest_toml(inline_tables), std::nullopt);
}

}  // namespace
}  // namespace vorn
