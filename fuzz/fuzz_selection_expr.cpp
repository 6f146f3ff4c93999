// libFuzzer target for -k/-m selection expressions. The input is the
// expression, then (after a NUL) names separated by NULs; at most 8 KiB.
// An expression that does not parse must give one of the documented messages,
// with the token quoted printably. One that parses must hold only proper
// words, nest no deeper than the cap, print back (with the fewest
// parentheses) to a text that parses to the same tree, and evaluate as a
// keyword expression against the names and as a mark expression against sets
// of them exactly as a plain recursive evaluation of the tree does;
// `filter_by_keyword` must keep exactly the tests that evaluation keeps.
// Deep nesting must be an error, never a stack overflow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "collector/collected_file.h"
#include "collector/keyword_filter.h"
#include "fuzz_support.h"
#include "keyword/selection_expr.h"
#include "keyword/test_keywords.h"
#include "platform/unicode.h"

namespace {

using vorn::SelectionExpr;
using vorn::platform::to_lower_full;

// Inputs longer than this are skipped, not cut, so every finding reproduces from the exact bytes
// stored.
constexpr std::size_t kMaxInput = 8 * 1024;
// The deepest parenthesis nesting a successfully parsed text may show; the parser has to turn
// anything deeper into an error instead of recursing without bound.
constexpr int kMaxNesting = 256;

// Binding strength for printing: Or 0, And 1, Not 2, a word 3. print_at adds parentheses when an
// operand's level is below the minimum its position allows.
int level(const SelectionExpr& e) {
    if (std::holds_alternative<SelectionExpr::Or>(e.node)) return 0;
    if (std::holds_alternative<SelectionExpr::And>(e.node)) return 1;
    if (std::holds_alternative<SelectionExpr::Not>(e.node)) return 2;
    return 3;
}

// Declared ahead because print and print_at call each other.
void print(const SelectionExpr& e, std::string& out);

// Example: an Or (level 0) as the right operand of "and" (minimum 2) prints as "a and (b or c)",
// while a Not (level 2) under "not" prints bare, as "not not a".
void print_at(const SelectionExpr& e, int min_level, std::string& out) {
    if (level(e) >= min_level) return print(e, out);
    out += "(";
    print(e, out);
    out += ")";
}

// "or" and "and" join from the left, so only a right operand of the same kind
// (or any operand of a looser kind) needs parentheses.
void print(const SelectionExpr& e, std::string& out) {
    if (const auto* o = std::get_if<SelectionExpr::Or>(&e.node)) {
        // Minimum 0 lets a left "or" print bare, since "a or b or c" parses as (a or b) or c.
        print_at(*o->left, 0, out);
        out += " or ";
        // Minimum 1 puts parentheses around a right "or", giving "a or (b or c)", so the
        // regrouping survives a reparse.
        print_at(*o->right, 1, out);
    } else if (const auto* a = std::get_if<SelectionExpr::And>(&e.node)) {
        // A left "or" needs parentheses here and a left "and" does not, by the same left-to-right
        // rule.
        print_at(*a->left, 1, out);
        out += " and ";
        print_at(*a->right, 2, out);
    } else if (const auto* n = std::get_if<SelectionExpr::Not>(&e.node)) {
        out += "not ";
        // Both "and" and "or" need parentheses under "not"; words and further "not"s do not.
        print_at(*n->operand, 2, out);
    } else {
        out += std::get<SelectionExpr::Ident>(e.node).text;
    }
}

// Structural equality, not logical equality: "a or b" and "b or a" differ. Comparing the variant
// index first keeps each std::get on y below from throwing.
bool same_tree(const SelectionExpr& x, const SelectionExpr& y) {
    if (x.node.index() != y.node.index()) return false;
    if (const auto* o = std::get_if<SelectionExpr::Or>(&x.node)) {
        const auto& p = std::get<SelectionExpr::Or>(y.node);
        return same_tree(*o->left, *p.left) && same_tree(*o->right, *p.right);
    }
    if (const auto* a = std::get_if<SelectionExpr::And>(&x.node)) {
        const auto& b = std::get<SelectionExpr::And>(y.node);
        return same_tree(*a->left, *b.left) && same_tree(*a->right, *b.right);
    }
    if (const auto* n = std::get_if<SelectionExpr::Not>(&x.node)) {
        return same_tree(*n->operand, *std::get<SelectionExpr::Not>(y.node).operand);
    }
    return std::get<SelectionExpr::Ident>(x.node).text == std::get<SelectionExpr::Ident>(y.node).text;
}

// The evaluation by the book: left before right, each operand in turn.
template <typename Leaf>
bool reference_eval(const SelectionExpr& e, const Leaf& leaf) {
    // Short-circuiting skips the right operand's leaf call. The leaves passed in here have no side
    // effects, so the result matches a full evaluation.
    if (const auto* o = std::get_if<SelectionExpr::Or>(&e.node)) return reference_eval(*o->left, leaf) || reference_eval(*o->right, leaf);
    if (const auto* a = std::get_if<SelectionExpr::And>(&e.node)) return reference_eval(*a->left, leaf) && reference_eval(*a->right, leaf);
    if (const auto* n = std::get_if<SelectionExpr::Not>(&e.node)) return !reference_eval(*n->operand, leaf);
    return leaf(std::get<SelectionExpr::Ident>(e.node).text);
}

// Words in left-to-right order, duplicates kept.
void collect_words(const SelectionExpr& e, std::vector<std::string>& words) {
    if (const auto* o = std::get_if<SelectionExpr::Or>(&e.node)) {
        collect_words(*o->left, words);
        collect_words(*o->right, words);
    } else if (const auto* a = std::get_if<SelectionExpr::And>(&e.node)) {
        collect_words(*a->left, words);
        collect_words(*a->right, words);
    } else if (const auto* n = std::get_if<SelectionExpr::Not>(&e.node)) {
        collect_words(*n->operand, words);
    } else {
        words.push_back(std::get<SelectionExpr::Ident>(e.node).text);
    }
}

// Case-sensitive, so "AND" passes. A word holding a parenthesis, white space or a bare keyword
// would not print back as the same single word.
bool is_word(std::string_view word) {
    if (word.empty() || word == "and" || word == "or" || word == "not") return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '(' || word[i] == ')' || vorn::platform::white_space_at(word, i) != 0) return false;
    }
    return true;
}

// The deepest run of unclosed "(" in the text.
int paren_depth(std::string_view text) {
    // A stray ")" can push depth below zero, but only increases update deepest. Example: "(a)(b)"
    // gives 1 and "((a))" gives 2.
    int depth = 0;
    int deepest = 0;
    for (char c : text) {
        if (c == '(') deepest = std::max(deepest, ++depth);
        if (c == ')') --depth;
    }
    return deepest;
}

// Needs at least the two enclosing double quotes. Every character, quotes included, must decode as
// valid UTF-8 and be neither below 0x20 nor DEL.
bool is_printable_quote(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    for (std::size_t pos = 0; pos < quoted.size();) {
        const vorn::platform::Utf8Char c = vorn::platform::decode_utf8(quoted, pos);
        if (!c.valid || c.code < 0x20 || c.code == 0x7F) return false;
        pos += c.length;
    }
    return true;
}

// The six fixed messages are accepted as they are. Any other message must be the trailing-token
// prefix followed by a printably quoted token.
void check_error(const std::string& error) {
    constexpr std::string_view kTrailing = "unexpected trailing token ";
    if (error == "unexpected end of expression" || error == "unexpected ')'" || error == "expected ')'" ||
        error == "expression nested too deeply" || error == "unexpected keyword \"and\"" ||
        error == "unexpected keyword \"or\"") {
        return;
    }
    VORN_FUZZ_CHECK(std::string_view(error).starts_with(kTrailing), "an error is one of the documented messages");
    VORN_FUZZ_CHECK(is_printable_quote(std::string_view(error).substr(kTrailing.size())),
                    "a trailing token is quoted printably");
}

// Three agreements are checked: keyword evaluation against lowercased substring search, mark
// evaluation against exact set membership, and filter_by_keyword against a per-test keyword
// evaluation.
void check_evaluation(const SelectionExpr& expr, const std::vector<std::string>& names) {
    std::vector<std::string> words;
    collect_words(expr, words);
    for (const std::string& word : words) VORN_FUZZ_CHECK(is_word(word), "every word is a proper token");

    // The joined words make every leaf true and the empty candidate makes every leaf false, so
    // both extremes are checked alongside the names.
    std::vector<std::string> candidates;
    for (const std::string& name : names) candidates.push_back(to_lower_full(name));
    std::string all_words;
    for (const std::string& word : words) all_words += word + " ";
    candidates.push_back(to_lower_full(all_words));
    candidates.emplace_back();
    for (const std::string& candidate : candidates) {
        // Both the candidate and the word are lowered with to_lower_full, so keyword matching is a
        // case-insensitive substring test.
        const bool expected = reference_eval(expr, [&](const std::string& word) {
            return candidate.find(to_lower_full(word)) != std::string::npos;
        });
        VORN_FUZZ_CHECK(vorn::eval_keyword_expr(expr, {std::string_view(candidate)}) == expected,
                        "keyword evaluation agrees with the reference");
    }

    // With no marks every leaf is false, and with the words as marks every leaf is true.
    // Membership is exact and case-sensitive.
    const std::unordered_set<std::string> mark_sets[] = {
        {},
        {names.begin(), names.end()},
        {words.begin(), words.end()},
    };
    for (const auto& marks : mark_sets) {
        const bool expected = reference_eval(expr, [&](const std::string& word) { return marks.count(word) != 0; });
        VORN_FUZZ_CHECK(vorn::eval_mark_expr(expr, marks) == expected, "mark evaluation agrees with the reference");
    }

    // The first name is needed as the file name; the names after it become the file's tests.
    if (names.empty()) return;
    vorn::CollectedFile file;
    file.path = "dir/" + names[0];
    file.abs_path = "/abs/" + file.path;
    file.tests.assign(names.begin() + 1, names.end());
    file.keywords = vorn::module_keywords(file.path, "");
    std::vector<std::string> kept;
    std::string buffer;
    std::string scratch;
    // The expected result is built by hand from the module keywords plus each test's node names.
    // buffer and scratch are reused across the tests.
    for (const std::string& test : file.tests) {
        std::vector<std::string_view> test_names(file.keywords.begin(), file.keywords.end());
        vorn::append_test_node_names(test, buffer, scratch, test_names);
        if (vorn::eval_keyword_expr(expr, test_names)) kept.push_back(test);
    }
    // Two identical files are used, so each file in the list must be filtered the same way.
    std::vector<vorn::CollectedFile> files{file, file};
    vorn::filter_by_keyword(files, expr);
    for (const vorn::CollectedFile& filtered : files) {
        VORN_FUZZ_CHECK(filtered.path == file.path && filtered.abs_path == file.abs_path, "filtering keeps the paths");
        VORN_FUZZ_CHECK(filtered.tests == kept, "filtering keeps exactly the tests the expression holds for");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    vorn::fuzz::ByteReader in(data, size);
    // Without any NUL, the whole input is the expression and names stays empty.
    const std::string_view text = in.until('\0');
    std::vector<std::string> names;
    while (!in.empty()) names.emplace_back(in.until('\0'));

    vorn::Expected<SelectionExpr> expr = vorn::parse_selection_expr(text);
    if (!expr) {
        check_error(expr.error());
        return 0;
    }
    // Reached only after a successful parse. Words cannot hold parentheses, so every "(" in the
    // text is a grouping.
    VORN_FUZZ_CHECK(paren_depth(text) <= kMaxNesting, "nesting beyond the cap is an error");

    std::string printed;
    print(*expr, printed);
    // Round trip: printing with the fewest parentheses must still reparse to the identical tree.
    vorn::Expected<SelectionExpr> again = vorn::parse_selection_expr(printed);
    VORN_FUZZ_CHECK(again.has_value(), "the printed expression parses");
    VORN_FUZZ_CHECK(same_tree(*expr, *again), "the printed expression parses to the same tree");

    check_evaluation(*expr, names);
    vorn::drop_selection_expr(std::move(*again));
    return 0;
}
