// The glob dialect case by case against Python's fnmatch, the one pattern
// that is refused, and patterns that would take exponential time in a
// backtracking matcher.
#include "platform/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::platform {
namespace {

// A pattern that fails to compile is reported as a failure of its own, together with the error,
// and then counts as no match.
bool matches(std::string_view pattern, std::string_view text) {
    Expected<Glob> glob = compile_glob(pattern);
    // error() is only read when the Expected holds no value.
    EXPECT_TRUE(glob.has_value()) << pattern << ": " << (glob ? "" : glob.error());
    return glob && glob_is_match(*glob, text);
}

struct Case {
    const char* pattern;
    const char* text;
    bool expected;
};

// Every expectation below is what Python's fnmatch.fnmatchcase answers for
// the pair (pytest matches its patterns with fnmatch), worked out once with
// the system's Python and kept here as a table.
TEST(Glob, MatchesLikeFnmatch) {
    const Case cases[] = {
        {"build", "build", true},
        {"build", "Build", false},
        {"build", "build2", false},
        {"build", "xbuild", false},
        {"", "", true},
        {"", "a", false},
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
        {"ab*ba", "aba", false},
        {"ab*ba", "abba", true},
        {"**", "a/b", true},
        {"a**b", "a/x/b", true},
        {"**/test_*.py", "test_a.py", false},
        {"**/test_*.py", "a/test_a.py", true},
        {"a/**/b", "a/b", false},
        {"a/**/b", "a/x/b", true},
        {"?", "a", true},
        {"?", "/", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "é", true},
        {"a?c", "a€c", true},
        {"??", "é", false},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[!abc]", "d", true},
        {"[!abc]", "a", false},
        {"[a-z]x", "mx", true},
        {"[a-z]x", "Mx", false},
        {"[!a-z]", "M", true},
        {"[]]", "]", true},
        {"[]a]", "a", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[!]a]", "a", false},
        {"[a-]", "-", true},
        {"[a-]", "b", false},
        {"[-a]", "-", true},
        {"[!-a]", "b", true},
        {"[!-a]", "-", false},
        {"[*?]", "*", true},
        {"[*?]", "x", false},
        {"[[]", "[", true},
        {"[é-ü]", "ö", true},
        {"[é-ü]", "e", false},
        {"[^a]", "^", true},
        {"[^a]", "a", true},
        {"[^a]", "b", false},
        {"[!^]", "^", false},
        {"[!^]", "a", true},
        {"[/]", "/", true},
        {"a[/]b", "a/b", true},
        {"[a\\]", "\\", true},
        {"[a\\]", "a", true},
        {"[\\-z]", "\\", true},
        {"[\\-z]", "m", true},
        {"[\\-z]", "-", false},
        {"test_[0-9][0-9].py", "test_42.py", true},
        {"[z-a]", "z", false},
        {"[z-a]", "a", false},
        {"[z-a]", "-", false},
        {"[z-a]", "", false},
        {"x[z-a]y", "xy", false},
        {"[a-c-e]", "-", true},
        {"[a-c-e]", "b", true},
        {"[a-c-e]", "d", false},
        {"[a-c-e]", "e", true},
        {"[b-ad-e]", "b", false},
        {"[b-ad-e]", "a", false},
        {"[b-ad-e]", "d", true},
        {"[b-ad-e]", "e", true},
        {"[b-ad-e]", "c", false},
        {"[!b-a]", "x", true},
        {"[!b-a]", "b", true},
        {"[z-a!b]", "c", true},
        {"[z-a!b]", "b", false},
        {"[z-a!b]", "!", true},
        {"[--a]", "-", true},
        {"[--a]", "0", true},
        {"[--a]", "b", false},
        {"[a--]", "a", false},
        {"[a--]", "-", false},
        {"[a--]", "b", false},
        {"[&~|]", "&", true},
        {"[&~|]", "~", true},
        {"[&~|]", "|", true},
        {"[a&&b]", "&", true},
        {"[", "[", true},
        {"[", "", false},
        {"[abc", "[abc", true},
        {"[abc", "a", false},
        {"test_[.py", "test_[.py", true},
        {"[!", "[!", true},
        {"[]", "[]", true},
        {"[!]", "[!]", true},
        {"a[]b", "a[]b", true},
        {"[]-]", "-", true},
        {"[]-a]", "b", false},
        {"[]-a]", "^", true},
        {"{a,b}", "a", false},
        {"{a,b}", "{a,b}", true},
        {"{arch}", "arch", false},
        {"{arch}", "{arch}", true},
        {"check_{a,b}.py", "check_a.py", false},
        {"check_{a,b}.py", "check_{a,b}.py", true},
        {"{}", "{}", true},
        {"{}", "", false},
        {"a}", "a}", true},
        {"a,b", "a,b", true},
        {"a\\b", "a\\b", true},
        {"a\\b", "a/b", false},
        {"a/b", "a\\b", false},
        {"a\\*", "a\\x", true},
        {"a\\*", "a*", false},
        {"\\[a]", "\\a", true},
        {"*/tests/test_*.py", "/r/tests/test_a.py", true},
        {"*/tests/test_*.py", "/r/x/tests/test_a/b.py", true},
        {"*/tests/test_*.py", "/r/tests_old/test_a.py", false},
        {"*/docs/build", "/r/docs/build", true},
        {"*/docs/build", "/r/a/docs/build", true},
        {"*/docs/build", "/r/docs/build/x", false},
        {"/r/sub*", "/r/sub/test_x.py", true},
        {"/r/sub*", "/r/other/sub.py", false},
        {"a\nb", "a\nb", true},
        {"*", "a\nb", true},
        {"?", "\n", true},
        {"é*", "éa", true},
        {"*ü", "xü", true},
        {"?", "\xff", true},
        {"a", "\xff", false},
        {"[!a]", "\xff", true},
        {"\xff", "\xff", true},
        {"\x5b\xfe\x2d\xff\x5d", "\xff", true},
    };
    // The guillemets make empty patterns and texts, and spaces at either end, visible in the
    // failure message.
    for (const Case& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.text), c.expected) << "pattern «" << c.pattern << "» text «" << c.text << "»";
    }
}

TEST(Glob, RefusesOnlyPatternsTooLongForTheAutomaton) {
    // 5000 literal characters are refused while 1000 are accepted, so the length limit lies
    // between them.
    EXPECT_FALSE(compile_glob(std::string(5000, 'x')).has_value());
    EXPECT_TRUE(matches(std::string(1000, 'x'), std::string(1000, 'x')));
    // A run of stars is one position, as fnmatch makes it one ".*".
    EXPECT_TRUE(matches(std::string(5000, '*') + "x", "abx"));
}

// The check is only that the three answers come back over 20000 characters; the test sets no time
// limit.
TEST(Glob, StaysLinearOnPathologicalPatterns) {
    // A backtracking matcher tries every way to split the text among the stars.
    const std::string text(20000, 'a');
    // The text is all "a", so the final "b" can never match, whatever the stars take.
    EXPECT_FALSE(matches("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
    EXPECT_TRUE(matches("*a*a*a*a*a*a*a*a*a*a*a*a*", text));
    // Each "[ab]" matches an "a", but no "c" exists, so the text fails after the matcher tries
    // every way the stars could split it.
    EXPECT_FALSE(matches("*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*c", text));
}

TEST(Glob, KeepsThePatternAsWritten) {
    Expected<Glob> glob = compile_glob("a\\b");
    ASSERT_TRUE(glob.has_value());
    // pattern() gives back the text as it was passed in, backslash included.
    EXPECT_EQ(glob->pattern(), "a\\b");
}

// A hundred "?*" pairs make at least 200 positions, more than fit in one 64-bit word.
TEST(Glob, LargeAutomataMatchLikeSmallOnes) {
    // More than 64 positions: the position sets span several words.
    std::string pattern;
    std::string text;
    for (int i = 0; i < 100; ++i) {
        pattern += "?*";
        // Letters cycle a..z, so the last of the 100 characters is 'a' + 99 % 26 = 'v'.
        text += static_cast<char>('a' + i % 26);
    }
    pattern += "z";
    // The text ends in 'v' where the pattern needs a final 'z'.
    EXPECT_FALSE(matches(pattern, text));
    EXPECT_TRUE(matches(pattern, text + "z"));
    // "é" is two bytes but one character on both sides, and the pattern must match it past the
    // word boundaries.
    EXPECT_TRUE(matches(pattern + "é", text + "zé"));
}

}  // namespace
}  // namespace vorn::platform
