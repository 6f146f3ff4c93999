// Selection expressions: texts to trees and to the exact error texts, the
// quoting of tokens in errors, keyword and mark evaluation, the -k filter
// over collected files, and input deep or long enough to break recursion.
#include "keyword/selection_expr.h"

#include <gtest/gtest.h>

#include "collector/keyword_filter.h"

namespace vorn {
namespace {

// Writes a tree in prefix form, such as Or(a, And(b, c)), so a whole parse compares as one string.
// Any node that is not Or, And or Not is read as an Ident, and std::get throws
// std::bad_variant_access if the node holds any other alternative.
std::string show(const SelectionExpr& e) {
    if (const auto* any = std::get_if<SelectionExpr::Or>(&e.node)) return "Or(" + show(*any->left) + ", " + show(*any->right) + ")";
    if (const auto* all = std::get_if<SelectionExpr::And>(&e.node)) return "And(" + show(*all->left) + ", " + show(*all->right) + ")";
    if (const auto* neg = std::get_if<SelectionExpr::Not>(&e.node)) return "Not(" + show(*neg->operand) + ")";
    return std::get<SelectionExpr::Ident>(e.node).text;
}

// Folds success and failure into one string by prefixing failures with "error: ", so a table row
// can expect either a tree or an error text.
std::string parsed(std::string_view text) {
    Expected<SelectionExpr> e = parse_selection_expr(text);
    return e ? show(*e) : "error: " + e.error();
}

// Precedence runs not, then and, then or, and equal operators nest to the left, so "a or b or c"
// gives Or(Or(a, b), c). Only the lower-case words are keywords, so "OR", "And" and "not_slow" are
// identifiers. Brackets, dots, colons and '=' stay inside an identifier while white space ends it:
// "a=b 'x'" reads a=b and then stops at 'x'.
TEST(SelectionExpr, ParsesIntoTrees) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"a", "a"},
        {"  a  ", "a"},
        {"a or b", "Or(a, b)"},
        {"a or b or c", "Or(Or(a, b), c)"},
        {"a and b and c", "And(And(a, b), c)"},
        {"a or b and c", "Or(a, And(b, c))"},
        {"a and b or c", "Or(And(a, b), c)"},
        {"not a and b", "And(Not(a), b)"},
        {"a or b and not c", "Or(a, And(b, Not(c)))"},
        {"not not a", "Not(Not(a))"},
        {"(a)or(b)", "Or(a, b)"},
        {"not(a)", "Not(a)"},
        {"((a))", "a"},
        {"(a or b) and c", "And(Or(a, b), c)"},
        {"OR", "OR"},
        {"not_slow", "not_slow"},
        {"And", "And"},
        {"test_login[admin]", "test_login[admin]"},
        {"a=b 'x'", "error: unexpected trailing token \"'x'\""},
        {"api.py::TestUser", "api.py::TestUser"},
        {"a\xE3\x80\x80or\xC2\xA0" "b", "Or(a, b)"},  // Unicode white space separates
        {"a\xE2\x80\x8B" "or b", "error: unexpected trailing token \"b\""},  // zero-width space does not
        {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

// Only the first error met from the left is reported. "a AND b" parses a, finds that AND is no
// operator and reports it as trailing. "()" fails where an operand should start, while "(a b)" has
// its operand and then lacks the ')'.
TEST(SelectionExpr, ReportsTheFirstError) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "unexpected end of expression"},
        {"   \t ", "unexpected end of expression"},
        {"a and", "unexpected end of expression"},
        {"a or", "unexpected end of expression"},
        {"not", "unexpected end of expression"},
        {"(", "unexpected end of expression"},
        {"a b", "unexpected trailing token \"b\""},
        {"a)", "unexpected trailing token \")\""},
        {"a AND b", "unexpected trailing token \"AND\""},
        {"()", "unexpected ')'"},
        {")", "unexpected ')'"},
        {"a and )", "unexpected ')'"},
        {"(a", "expected ')'"},
        {"(a b)", "expected ')'"},
        {"and", "unexpected keyword \"and\""},
        {"a or or b", "unexpected keyword \"or\""},
        {"not and", "unexpected keyword \"and\""},
        {"(a) (b)", "unexpected trailing token \"(\""},
    };
    for (const Case& c : cases) {
        Expected<SelectionExpr> e = parse_selection_expr(c.text);
        // ASSERT keeps error() from being read on a successful result.
        ASSERT_FALSE(e.has_value()) << c.text;
        EXPECT_EQ(e.error(), c.error) << c.text;
    }
}

TEST(SelectionExpr, QuotesTokensInErrors) {
    struct Case {
        std::string token;
        const char* quoted;
    } cases[] = {
        {"and", "\"and\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {std::string("a\0b", 3), "\"a\\0b\""},
        {"a\x01\x7f", "\"a\\u{1}\\u{7f}\""},
        {"x\xC2\x9F", "\"x\\u{9f}\""},
        {"x\xC2\xAD", "\"x\\u{ad}\""},                // soft hyphen: a format character
        {"e\xCC\x81", "\"e\\u{301}\""},               // combining acute accent
        {"\xEE\x80\x80", "\"\\u{e000}\""},            // private use
        {"\xCD\xB8", "\"\\u{378}\""},                 // unassigned
        {"caf\xC3\xA9 \xE4\xB8\xAD", "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
        {"'", "\"'\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quote_token(c.token), c.quoted) << c.token;
    EXPECT_EQ(parse_selection_expr("x a\"b").error(), "unexpected trailing token \"a\\\"b\"");
}

TEST(SelectionExpr, BoundsNesting) {
    // 100000 open parentheses and 100000 nots each stop with the nesting error instead of
    // recursing that deep. 200 levels parse normally, and with 200 unclosed parentheses the
    // missing ')' is reported rather than the depth.
    EXPECT_EQ(parse_selection_expr(std::string(100000, '(')).error(), "expression nested too deeply");
    std::string nots;
    for (int i = 0; i < 100000; ++i) nots += "not ";
    EXPECT_EQ(parse_selection_expr(nots + "a").error(), "expression nested too deeply");

    std::string fine = std::string(200, '(') + "a" + std::string(200, ')');
    EXPECT_EQ(parsed(fine), "a");
    std::string unbalanced = std::string(200, '(') + "a";
    EXPECT_EQ(parse_selection_expr(unbalanced).error(), "expected ')'");
}

TEST(SelectionExpr, LongChainsEvaluateAndDropWithoutRecursion) {
    std::string chain = "w0";
    // Since and binds tighter, the chain reads w0 or (w1 and w2) or (w3 and w4) ... or (w199997
    // and w199998) or w199999. That is an or-chain about 100000 links long nesting to the left, so
    // a recursive walk would go that deep.
    for (int i = 1; i < 200000; ++i) chain += (i % 2 ? " or w" : " and w") + std::to_string(i);
    Expected<SelectionExpr> e = parse_selection_expr(chain);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(eval_keyword_expr(*e, {"w199999"}));
    EXPECT_FALSE(eval_keyword_expr(*e, {"nothing"}));
    EXPECT_FALSE(eval_mark_expr(*e, {"w199998"}));  // And(w199997, w199998) needs both
    // The deep tree is torn down through drop_selection_expr, which this test expects to finish
    // without exhausting the stack.
    drop_selection_expr(std::move(*e));

    std::string ors = "x";
    for (int i = 0; i < 200000; ++i) ors += " or x";
    // Here the parsed tree is a temporary, so it is destroyed at the end of the statement by its
    // own destructor rather than by drop_selection_expr.
    EXPECT_TRUE(eval_mark_expr(*parse_selection_expr(ors), {"x"}));
}

// Parses the expression and evaluates it against keyword names. A parse failure is recorded as a
// test failure and yields false.
bool keyword(std::string_view expr, const std::vector<std::string_view>& names) {
    Expected<SelectionExpr> e = parse_selection_expr(expr);
    EXPECT_TRUE(e.has_value()) << expr;
    return e && eval_keyword_expr(*e, names);
}

// Each word is a substring test against each name on its own, as pytest's
// keyword matcher has it: no word spans two names.
TEST(SelectionExpr, EvaluatesKeywordsAsLowerCasedSubstringsOfOneName) {
    // The names are given already in lower case; only the expression's words are lowered, so
    // "TestUser" matches testuser. "api.py::testuser" and "py::test" would need two names joined,
    // so they match nothing. "not login" fails because test_login[admin] holds login, and an empty
    // name list matches no word.
    const std::vector<std::string_view> names{"test_api.py", "testuser", "test_login[admin]"};
    struct Case {
        const char* expr;
        bool expected;
    } cases[] = {
        {"TestUser", true},
        {"LOGIN", true},
        {"admin]", true},
        {"api.py::testuser", false},
        {"py::test", false},
        {"unit", false},
        {"not login", false},
        {"login and not logout", true},
        {"logout or admin", true},
        {"logout or guest", false},
        {"(user or guest) and not (slow)", true},
    };
    for (const Case& c : cases) EXPECT_EQ(keyword(c.expr, names), c.expected) << c.expr;
    EXPECT_FALSE(keyword("anything", {}));
    // Full Unicode lower-casing of the word, final sigma included.
    EXPECT_TRUE(keyword("ΟΔΥΣΣΕΥΣ", {"test_οδυσσευς"}));
    // The word lowers to a final sigma at its end, so a name ending in the medial form no longer
    // holds it.
    EXPECT_FALSE(keyword("ΟΔΥΣΣΕΥΣ", {"test_οδυσσευσ"}));
    EXPECT_TRUE(keyword("İ", {"test_i\xCC\x87"}));
    EXPECT_TRUE(keyword("ÉTÉ", {"test_été"}));
}

TEST(SelectionExpr, EvaluatesMarksExactly) {
    // Marks match by exact, case-sensitive membership in the set, with no lowering and no
    // substrings. An empty set therefore makes every mark false and its negation true.
    const auto marks = [](std::string_view expr, const std::unordered_set<std::string>& set) {
        Expected<SelectionExpr> e = parse_selection_expr(expr);
        EXPECT_TRUE(e.has_value()) << expr;
        return e && eval_mark_expr(*e, set);
    };
    EXPECT_TRUE(marks("slow", {"slow"}));
    EXPECT_FALSE(marks("Slow", {"slow"}));
    EXPECT_FALSE(marks("slo", {"slow"}));
    EXPECT_TRUE(marks("not slow", {}));
    EXPECT_FALSE(marks("slow", {}));
    EXPECT_TRUE(marks("slow and net", {"net", "slow"}));
    EXPECT_FALSE(marks("slow and not net", {"net", "slow"}));
    EXPECT_TRUE(marks("gpu or (slow and not net)", {"slow"}));
}

CollectedFile collected(std::string path, std::string_view package, std::vector<std::string> tests,
                        TestKeywordMap test_keywords = {}) {
    // The absolute path is the relative path placed under /r/. Module keywords come from the path
    // and the package.
    CollectedFile file{path, "/r/" + path, std::move(tests)};
    file.keywords = module_keywords(path, package);
    file.test_keywords = std::move(test_keywords);
    return file;
}

TEST(SelectionExpr, FiltersCollectedFilesInPlace) {
    std::vector<CollectedFile> files = {
        collected("tests/unit/test_api.py", "",
                  {"test_plain", "TestUser::test_login[admin]", "TestUser::test_login[guest]", "TestOther::test_x"},
                  {{"test_plain", {"pytestmark", "slow"}}, {"TestUser::test_login", {"special"}}}),
        collected("test_top.py", "", {"test_login"}),
        collected("pkg/fastpkg/test_fast.py", "fastPkg", {"test_one", "test_two[a::b]"}),
        collected("tests/unit/test_none.py", "", {}),
    };
    const auto filtered = [&](std::string_view expr) {
        // Each expression filters its own copy of the four files. The path checks show that
        // filter_by_keyword keeps every file in its place and only thins its tests, so a file with
        // no tests left stays as an empty entry.
        std::vector<CollectedFile> copy = files;
        filter_by_keyword(copy, *parse_selection_expr(expr));
        std::vector<std::vector<std::string>> tests;
        for (std::size_t i = 0; i < copy.size(); ++i) {
            EXPECT_EQ(copy[i].path, files[i].path);
            EXPECT_EQ(copy[i].abs_path, files[i].abs_path);
            tests.push_back(copy[i].tests);
        }
        return tests;
    };
    using T = std::vector<std::vector<std::string>>;
    const T none{{}, {}, {}, {}};
    EXPECT_EQ(filtered("api.py::testuser"), none);
    EXPECT_EQ(filtered("test_top.py::test_login"), none);
    EXPECT_EQ(filtered("admin]"), (T{{"TestUser::test_login[admin]"}, {}, {}, {}}));
    // test_top.py's test_login matches too, since its own name holds login; the guest case is
    // dropped by the not.
    EXPECT_EQ(filtered("LOGIN and not guest"), (T{{"TestUser::test_login[admin]"}, {"test_login"}, {}, {}}));
    // A module outside a package is named by its path, one in a package by
    // its file name, under the package named by its directory alone.
    EXPECT_EQ(filtered("unit/test_api"), (T{files[0].tests, {}, {}, {}}));
    EXPECT_EQ(filtered("FASTPKG"), (T{{}, {}, files[2].tests, {}}));
    // No keyword holds "pkg/": the package keyword is fastpkg and the file keyword is
    // test_fast.py.
    EXPECT_EQ(filtered("pkg/"), none);
    EXPECT_EQ(filtered("test_fast.py"), (T{{}, {}, files[2].tests, {}}));
    // Marks and function attributes, whatever the parametrization.
    EXPECT_EQ(filtered("SLOW"), (T{{"test_plain"}, {}, {}, {}}));
    EXPECT_EQ(filtered("pytestmark"), (T{{"test_plain"}, {}, {}, {}}));
    // The keywords given for TestUser::test_login reach both of its parametrized cases, admin and
    // guest.
    EXPECT_EQ(filtered("special"), (T{{"TestUser::test_login[admin]", "TestUser::test_login[guest]"}, {}, {}, {}}));
    // "::" inside the parametrization belongs to the function's name.
    EXPECT_EQ(filtered("two[a::b"), (T{{}, {}, {"test_two[a::b]"}, {}}));
    EXPECT_EQ(filtered("not nothing"), (T{files[0].tests, files[1].tests, files[2].tests, {}}));
}

TEST(SelectionExpr, LowerCasesEachNameOnItsOwn) {
    // Lowered on its own, the sigma of the file name is word-final.
    std::vector<CollectedFile> files = {collected("ΑΣ", "", {"x"})};
    filter_by_keyword(files, *parse_selection_expr("ασ"));
    // The word ασ is lowered as it stands and keeps its medial sigma, so it is not found in the
    // lowered name.
    EXPECT_TRUE(files[0].tests.empty());
    files = {collected("ΑΣ", "", {"x"})};
    filter_by_keyword(files, *parse_selection_expr("ΑΣ"));
    // The upper-case word also lowers to a word-final sigma, so it matches the lowered file name.
    EXPECT_EQ(files[0].tests, std::vector<std::string>{"x"});
}

TEST(TestKeywords, ModuleNodeNames) {
    using Names = std::vector<std::string>;
    // Keywords are lower-cased: the package "Root" becomes root even for a top-level file, and a
    // path starting at / gives its file name alone when there is no package.
    EXPECT_EQ(module_keywords("tests/unit/Test_Api.py", ""), Names{"tests/unit/test_api.py"});
    EXPECT_EQ(module_keywords("a/Pkg/test_p.py", "Pkg"), (Names{"pkg", "test_p.py"}));
    EXPECT_EQ(module_keywords("test_top.py", "Root"), (Names{"root", "test_top.py"}));
    EXPECT_EQ(module_keywords("/elsewhere/dir/test_o.py", ""), Names{"test_o.py"});
}

}  // namespace
}  // namespace vorn
