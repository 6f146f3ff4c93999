// The boolean language of pytest's -k and -m options: words joined by "and",
// "or", "not" and parentheses. One parser, two evaluators: for -k each word
// is a case-insensitive substring test against the names pytest knows a test
// by, for -m an exact test against the names of the marks a test carries.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/expected.h"

namespace vorn {

struct SelectionExpr {
    struct Or {
        std::unique_ptr<SelectionExpr> left;
        std::unique_ptr<SelectionExpr> right;
    };
    struct And {
        std::unique_ptr<SelectionExpr> left;
        std::unique_ptr<SelectionExpr> right;
    };
    struct Not {
        std::unique_ptr<SelectionExpr> operand;
    };
    struct Ident {
        explicit Ident(std::string word);
        std::string text;     // the token exactly as written
        std::string lowered;  // its full Unicode lower-case mapping, for -k
    };

    std::variant<Or, And, Not, Ident> node;

    explicit SelectionExpr(std::variant<Or, And, Not, Ident> n) : node(std::move(n)) {}
    SelectionExpr(SelectionExpr&&) = default;
    SelectionExpr& operator=(SelectionExpr&&) = default;
    // Takes the tree apart without recursion: "a or b or c ..." builds a left
    // spine as long as the text.
    ~SelectionExpr();
};

// Errors: "unexpected end of expression", "unexpected ')'", "expected ')'",
// "unexpected keyword {}", "unexpected trailing token {}" (the token quoted by
// quote_token), and "expression nested too deeply" past 256 levels of
// parentheses and "not".
Expected<SelectionExpr> parse_selection_expr(std::string_view text);

// Destroys the whole tree.
void drop_selection_expr(SelectionExpr&& expr);

// The token between double quotes, with '"' and '\' escaped by a backslash,
// NUL as \0, and characters that are not printable or are combining marks as
// \u{hex}.
std::string quote_token(std::string_view token);

// A word holds when it occurs in one of `lowered_names`, which the caller
// has passed through to_lower_full.
bool eval_keyword_expr(const SelectionExpr& expr, const std::vector<std::string_view>& lowered_names);

// Each word must be one of the mark names, exactly.
bool eval_mark_expr(const SelectionExpr& expr, const std::unordered_set<std::string>& marks);

}  // namespace vorn
