// The glob dialect case by case, the patterns that must be refused, and
// patterns that would take exponential time in a backtracking matcher.
#include "platform/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::platform {
namespace {

bool matches(std::string_view pattern, std::string_view text) {
    Expected<Glob> glob = compile_glob(pattern);
    EXPECT_TRUE(glob.has_value()) << pattern << ": " << (glob ? "" : glob.error());
    return glob && glob_is_match(*glob, text);
}

struct Case {
    const char* pattern;
    const char* text;
    bool expected;
};

TEST(Glob, MatchesTheDialect) {
    const Case cases[] = {
        // Literals: exact, case-sensitive, anchored at both ends.
        {"build", "build", true},
        {"build", "Build", false},
        {"build", "build2", false},
        {"build", "xbuild", false},
        {"", "", true},
        {"", "a", false},
        // "*" matches any run, "/" included.
        {"test_*.py", "test_a.py", true},
        {"test_*.py", "test_.py", true},
        {"test_*.py", "test_a.pyc", false},
        {"test_*.py", "atest_a.py", false},
        {"*_test.py", "a_test.py", true},
        {"*", "", true},
        {"*", "a/b/c", true},
        {"src/*", "src/a", true},
        {"src/*", "src/a/b", true},
        {"src/*", "src", false},
        {"*.egg", "foo.egg", true},
        {"*.egg", "foo.egg/x", false},
        {".*", ".git", true},
        {".*", "git", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"ab*ba", "aba", false},  // the literal start and end overlap
        {"ab*ba", "abba", true},
        {"a{b,c}d", "acd", true},
        {"a{b,c}d", "ad", false},
        // "?" is one character, "/" and multi-byte ones included.
        {"?", "a", true},
        {"?", "/", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "é", true},
        {"a?c", "a€c", true},
        {"??", "é", false},
        // Classes.
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[!abc]", "d", true},
        {"[!abc]", "a", false},
        {"[a-z]x", "mx", true},
        {"[a-z]x", "Mx", false},
        {"[!a-z]", "M", true},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[*?]", "*", true},
        {"[*?]", "x", false},
        {"[[]", "[", true},
        {"[é-ü]", "ö", true},
        {"[é-ü]", "e", false},
        {"[^a]", "b", true},
        {"[^a]", "a", false},
        {"[^^]", "^", false},
        {"[!^]", "a", true},
        {"test_[0-9][0-9].py", "test_42.py", true},
        // Braces.
        {"{a,b}", "a", true},
        {"{a,b}", "b", true},
        {"{a,b}", "c", false},
        {"{a,b}", "{a,b}", false},
        {"{arch}", "arch", true},
        {"{arch}", "{arch}", false},
        {"x{,y}", "x", true},
        {"x{,y}", "xy", true},
        {"{}", "", true},
        {"test_{a,b}*.py", "test_bx.py", true},
        {"{a,b{c,d}}e", "bde", true},
        {"{a,b{c,d}}e", "ae", true},
        {"{a,b{c,d}}e", "be", false},
        {"{[,],x}", ",", true},
        {"a,b", "a,b", true},
        {"{*.py,*.txt}", "a.txt", true},
        // A backslash stands for "/", in patterns and in texts.
        {"a\\b", "a/b", true},
        {"a\\b", "a\\b", true},
        {"a/b", "a\\b", true},
        {"docs/build", "docs\\build", true},
        {"a\\*", "a/x", true},
        {"a\\*", "a*", false},
        // "**/" also matches no directory at all.
        {"**/test_*.py", "test_a.py", true},
        {"**/test_*.py", "a/b/test_a.py", true},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "ab", false},
        {"a/**", "a/x/y", true},
        {"x**/y", "x/y", true},
        {"x**/y", "xy", false},
        {"{**/a,b}", "a", true},
        // Characters outside ASCII and bytes that are not UTF-8.
        {"é*", "éa", true},
        {"*ü", "xü", true},
        {"?", "\xff", true},
        {"a", "\xff", false},
        {"[!a]", "\xff", true},
        {"\xff", "\xff", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.text), c.expected) << "pattern «" << c.pattern << "» text «" << c.text << "»";
    }
}

TEST(Glob, RefusesPatternsItCannotCompile) {
    const char* invalid[] = {
        "[abc", "[", "[]", "[!", "test_[.py", "{a,b", "{", "a{b{c}", "}", "a}", "{a}}", "[z-a]", "{a,[b}",
    };
    for (const char* pattern : invalid) {
        EXPECT_FALSE(compile_glob(pattern).has_value()) << pattern;
    }
    EXPECT_EQ(compile_glob("[abc").error(), "unclosed character class");
    EXPECT_EQ(compile_glob("{a,b").error(), "unclosed alternate group");
    EXPECT_EQ(compile_glob("a}").error(), "unopened alternate group");
}

TEST(Glob, BoundsNestingAndSize) {
    std::string nested;
    for (int i = 0; i < 1000; ++i) nested += "{a,";
    nested += "b";
    for (int i = 0; i < 1000; ++i) nested += "}";
    EXPECT_FALSE(compile_glob(nested).has_value());

    std::string shallow;
    for (int i = 0; i < 20; ++i) shallow += "{a,";
    shallow += "b";
    for (int i = 0; i < 20; ++i) shallow += "}";
    EXPECT_TRUE(matches(shallow, "b"));
    EXPECT_TRUE(matches(shallow, "a"));

    EXPECT_FALSE(compile_glob(std::string(5000, 'x')).has_value());
    EXPECT_TRUE(matches(std::string(1000, 'x'), std::string(1000, 'x')));
}

TEST(Glob, StaysLinearOnPathologicalPatterns) {
    // A backtracking matcher tries every way to split the text among the stars.
    const std::string text(20000, 'a');
    EXPECT_FALSE(matches("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
    EXPECT_TRUE(matches("*a*a*a*a*a*a*a*a*a*a*a*a*", text));
    EXPECT_FALSE(matches("{*a,*b}{*a,*b}{*a,*b}{*a,*b}{*a,*b}{*a,*b}{*a,*b}{*a,*b}c", text));

    // Braces do not multiply out: 2^40 branches in words, 80 positions in the automaton.
    std::string alternatives;
    for (int i = 0; i < 40; ++i) alternatives += "{a,b}";
    EXPECT_TRUE(matches(alternatives, std::string(40, 'b')));
    EXPECT_FALSE(matches(alternatives, std::string(39, 'b')));
}

TEST(Glob, KeepsThePatternAsWritten) {
    Expected<Glob> glob = compile_glob("a\\b");
    ASSERT_TRUE(glob.has_value());
    EXPECT_EQ(glob->pattern(), "a\\b");
}

TEST(Glob, LargeAutomataMatchLikeSmallOnes) {
    // More than 64 positions: the position sets span several words.
    std::string pattern;
    std::string text;
    for (int i = 0; i < 100; ++i) {
        pattern += "?*";
        text += static_cast<char>('a' + i % 26);
    }
    pattern += "z";
    EXPECT_FALSE(matches(pattern, text));
    EXPECT_TRUE(matches(pattern, text + "z"));
    EXPECT_TRUE(matches(pattern + "é", text + "zé"));
}

}  // namespace
}  // namespace vorn::platform
