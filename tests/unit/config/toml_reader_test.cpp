// The TOML candidates: which tables count, how values become lists, and the
// texts that must be refused before toml++ sees them (it reaches undefined
// behaviour on some characters outside ASCII; the sanitizer build proves
// that none of them gets through).
#include "config/toml_reader.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct TomlCase {
    const char* name;
    std::string text;
    std::optional<ConfigMap> expected;
};

TEST(TomlReader, PytestTomlReadsTheRootPytestTable) {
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

// Each of these would reach toml++'s unreachable path; each is refused, so
// the file counts as one that does not parse.
TEST(TomlReader, RefusesNonAsciiWhereTomlxxWouldMisbehave) {
    const char* unsafe[] = {
        "\xC3\xA9 = 1\n",
        "a = \xC3\xA9\n",
        "[\xC3\xA9]\n",
        "a = [\xC3\xA9]\n",
        "a = {\xC3\xA9 = 1}\n",
        "a = 1 \xC3\xA9\n",
        "a = 1\xC3\xA9\n",
        "a = 1\n\xC3\xA9\n",
        "a.\xC3\xA9 = 1\n",
        "a = 2020-01-01\xC3\xA9\n",
        "a = 0x\xC3\xA9\n",
        "a = [1,\xC3\xA9]\n",
        "a = nan\xC3\xA9\n",
        "a = 1\n\xE3\x80\x81",                        // U+3001
        "a = \"x\"\xC3\xA9\n",
        "a = \"\"\"x\\\n \xC3\xA9\"\"\"\n",            // after a line-ending backslash
        "a = \"\"\"x\\\n\n\xC3\xA9\"\"\"\n",
        "a = \"\"\"x\\ \xC3\xA9\"\"\"\n",
        "a = \"\"\"\\\xC3\xA9\"\"\"\n",                // escape of a non-ASCII character
        "a = \"\"\"x\\\n\\\xC3\xA9\"\"\"\n",
        "a = \"\"\"x\"\"\"\"\xC3\xA9\n",               // the fourth quote closes the string
        "a = 'x'\xC3\xA9\n",
        "a = \"x\\\n\xC3\xA9 = 1\n",                   // a basic string ends at the line end
        "a = 1 # \xC3\xA9\n\xC3\xA9\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF" "a = 1\n",          // only one leading mark is skipped
        // A quote inside a bare value opens no string: toml++ reads on through it.
        "a = +\"x\xEF\xBB\xB7\"\n",                     // U+FEF7
        "a = 1.\"\xC3\xA9\"\n",
        "a = 1'\xC3\xA9'\n",
        "a = x[\"\xC3\xA9\"]\n",
        "a = [1\"\xC3\xA9\"]\n",
        "a = {b = tr\"\xE3\x80\x81\"}\n",
    };
    for (const char* text : unsafe) {
        EXPECT_FALSE(toml_text_is_safe(text)) << text;
        EXPECT_EQ(read_pytest_toml(text), std::nullopt) << text;
        EXPECT_EQ(read_pyproject_toml(std::string("[tool.pytest]\nx = 1\n") + text), std::nullopt) << text;
    }
}

TEST(TomlReader, LetsValidNonAsciiThrough) {
    const char* safe[] = {
        "a = \"\xC3\xA9\"\n",
        "a = '\xC3\xA9'\n",
        "a = \"\\\xC3\xA9\"\n",  // an invalid escape toml++ reports as an error
        "a = \"\"\"\\\\\xC3\xA9\"\"\"\n",
        "a = \"\"\"x\\\n  y\xC3\xA9\"\"\"\n",
        "a = '''\\\xC3\xA9'''\n",
        "a = \"\"\"x\"\"\"\"\" # \xC3\xA9\n",
        "# \xC3\xA9\na = 1\n",
        "\"\xC3\xA9\" = 1\n",
        "a.\"\xC3\xA9\".b = 1\n",
        "[ \"\xC3\xA9\" . \"\xC3\xBC\" ]\n",
        "\xEF\xBB\xBF" "a = 1\n",
        "a = \"unterminated \xC3\xA9",
        "a = [\n  \"\xC3\xA9\", # \xC3\xBC\n  '\xC3\xBC'\n  , [\"\xC3\xA9\"]]\n",
        "a = { b = \"\xC3\xA9\", c.\"\xC3\xBC\" = ['\xC3\xBC'], d = {} }\n",
        "a = 1979-05-27 07:32:00\nb = [1, 2.5, true]\n\"\xC3\xA9\" = \"\xC3\xA9\"\n",
    };
    for (const char* text : safe) {
        EXPECT_TRUE(toml_text_is_safe(text)) << text;
        (void)read_pytest_toml(text);  // parses or fails, without reaching undefined behaviour
    }
    EXPECT_EQ(read_pytest_toml("[pytest]\na = \"\"\"x\\\n  y\xC3\xA9\"\"\"\n"), (ConfigMap{{"a", {"xy\xC3\xA9"}}}));
}

TEST(TomlReader, DeepNestingIsAParseError) {
    EXPECT_EQ(read_pytest_toml("a = " + std::string(100000, '[')), std::nullopt);
    EXPECT_EQ(read_pytest_toml("a = " + std::string(2000, '[') + std::string(2000, ']')), std::nullopt);
    std::string inline_tables = "a = ";
    for (int i = 0; i < 5000; ++i) inline_tables += "{b = ";
    EXPECT_EQ(read_pytest_toml(inline_tables), std::nullopt);
}

}  // namespace
}  // namespace vorn
