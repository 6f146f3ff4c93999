// Tokens, the recursive-descent parser, and both evaluators. Nesting through
// parentheses and "not" is capped so that deep input is an error instead of a
// stack overflow; chains of "and"/"or", which grow the tree along one spine,
// are evaluated and destroyed in loops.
#include "keyword/selection_expr.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "platform/unicode.h"

namespace vorn {
namespace {

// Text goes through tokenize into views of the caller's text, then Parser builds a SelectionExpr
// tree that owns its children through unique_ptr, one method per precedence level. Each Ident
// copies its word, so the tree no longer needs the text once parsing ends. Both public evaluators
// share the evaluate template and differ only in the test applied to each Ident. kMaxNesting
// bounds how many "(" and "not" may be open at one time.
constexpr int kMaxNesting = 256;

// Splits at whitespace and around each parenthesis, which is a token of its own even inside a
// word: "not(x)" gives not, (, x, ). Words break nowhere else, so "a-b" stays one token, and empty
// or all-blank text gives no tokens.
std::vector<std::string_view> tokenize(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t word = 0;  // start of the current word
    std::size_t pos = 0;
    // Adds the word from `word` up to `at`, skipping it when it is empty, as between two blanks or
    // two parentheses.
    const auto end_word = [&](std::size_t at) {
        if (at > word) tokens.push_back(text.substr(word, at - word));
    };
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '(' || c == ')') {
            end_word(pos);
            tokens.push_back(text.substr(pos, 1));
            word = ++pos;
        } else if (const std::size_t blank = platform::white_space_at(text, pos)) {
            end_word(pos);
            word = pos += blank;
        } else {
            ++pos;
        }
    }
    end_word(pos);
    return tokens;
}

std::unique_ptr<SelectionExpr> boxed(SelectionExpr expr) { return std::make_unique<SelectionExpr>(std::move(expr)); }

class Parser {
public:
    explicit Parser(std::vector<std::string_view> tokens) : m_tokens(std::move(tokens)) {}

    // Tokens left over after a full expression are an error: "a b" fails on b, and "a )" on the
    // unmatched ')'.
    Expected<SelectionExpr> parse() {
        Expected<SelectionExpr> expr = parse_or();
        if (expr && m_pos < m_tokens.size()) return unexpected("unexpected trailing token " + quote_token(m_tokens[m_pos]));
        return expr;
    }

private:
    bool at(std::string_view keyword) const { return m_pos < m_tokens.size() && m_tokens[m_pos] == keyword; }

    // operand (keyword operand)*, joined from the left: "a or b or c" is Or(Or(a, b), c).
    template <typename Node>
    Expected<SelectionExpr> parse_chain(std::string_view keyword, Expected<SelectionExpr> (Parser::*operand)()) {
        Expected<SelectionExpr> left = (this->*operand)();
        while (left && at(keyword)) {
            ++m_pos;
            Expected<SelectionExpr> right = (this->*operand)();
            // An error in the right operand is returned as is, dropping what was parsed to its
            // left.
            if (!right) return right;
            // The new node is built from both values before it is assigned back to left, so the
            // chain deepens on the left with each keyword.
            left = SelectionExpr(Node{boxed(std::move(left).value()), boxed(std::move(right).value())});
        }
        return left;
    }

    Expected<SelectionExpr> parse_or() { return parse_chain<SelectionExpr::Or>("or", &Parser::parse_and); }
    Expected<SelectionExpr> parse_and() { return parse_chain<SelectionExpr::And>("and", &Parser::parse_not); }

    // The tightest level: a word, "not" before another such operand, or a parenthesized
    // expression. Precedence runs not, and, or, so "a or b and not c" is Or(a, And(b, Not(c))).
    Expected<SelectionExpr> parse_not() {
        if (m_pos >= m_tokens.size()) return unexpected(std::string("unexpected end of expression"));
        const std::string_view token = m_tokens[m_pos];
        if (token == ")") return unexpected(std::string("unexpected ')'"));
        // A keyword cannot start an operand, so "a and or b" fails here on or.
        if (token == "and" || token == "or") return unexpected("unexpected keyword " + quote_token(token));
        if (token == "(" || token == "not") {
            // m_depth counts only the "(" and "not" open right now and is restored after the inner
            // parse, so "(a) and (b)" uses one level for each side, not two.
            if (m_depth >= kMaxNesting) return unexpected(std::string("expression nested too deeply"));
            ++m_depth;
            ++m_pos;
            Expected<SelectionExpr> inner = token == "(" ? parse_or() : parse_not();
            --m_depth;
            if (!inner) return inner;
            if (token == "not") return SelectionExpr(SelectionExpr::Not{boxed(std::move(inner).value())});
            // Only the parenthesized case gets here; the inner tree is returned as is, so
            // parentheses leave no node.
            if (!at(")")) return unexpected(std::string("expected ')'"));
            ++m_pos;
            return inner;
        }
        // Any other token is a word, its text copied out of the view.
        ++m_pos;
        return SelectionExpr(SelectionExpr::Ident(std::string(token)));
    }

    std::vector<std::string_view> m_tokens;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

template <typename Leaf>
bool evaluate(const SelectionExpr& expr, const Leaf& leaf);

// Evaluation has no side effects, so a chain may be taken from its right end:
// that walks the left spine in a loop, however long the chain. An "or" chain
// stops at the first operand that holds, an "and" chain at the first that fails.
template <typename Chain, typename Leaf>
bool evaluate_chain(const SelectionExpr* node, bool decisive, const Leaf& leaf) {
    while (const auto* link = std::get_if<Chain>(&node->node)) {
        if (evaluate(*link->right, leaf) == decisive) return decisive;
        node = link->left.get();
    }
    // What is left is the leftmost operand, not a link of this Chain kind: for Or(Or(a, b), c) the
    // tests run c, b, then a, and in Or(And(a, b), c) the And is handled by evaluate.
    return evaluate(*node, leaf);
}

template <typename Leaf>
bool evaluate(const SelectionExpr& expr, const Leaf& leaf) {
    if (const auto* ident = std::get_if<SelectionExpr::Ident>(&expr.node)) return leaf(*ident);
    // Not recurses, but no deeper than the nesting cap allows; whatever is not Ident, Not or Or is
    // And.
    if (const auto* negation = std::get_if<SelectionExpr::Not>(&expr.node)) return !evaluate(*negation->operand, leaf);
    if (std::holds_alternative<SelectionExpr::Or>(expr.node)) return evaluate_chain<SelectionExpr::Or>(&expr, true, leaf);
    return evaluate_chain<SelectionExpr::And>(&expr, false, leaf);
}

}  // namespace

// lowered is computed from text, which works because text is declared before lowered and so is
// initialized first.
SelectionExpr::Ident::Ident(std::string word) : text(std::move(word)), lowered(platform::to_lower_full(text)) {}

// Moves each child pointer into pending and destroys the children one at a time after emptying
// them, so no destructor runs inside another and the work needs heap space in pending instead of
// stack depth.
SelectionExpr::~SelectionExpr() {
    std::vector<std::unique_ptr<SelectionExpr>> pending;
    const auto take_children = [&pending](SelectionExpr& e) {
        std::visit(
            [&pending](auto& n) {
                using Node = std::decay_t<decltype(n)>;
                // The null checks skip pointers already moved out, as in an emptied child or a
                // moved-from tree.
                if constexpr (std::is_same_v<Node, Not>) {
                    if (n.operand) pending.push_back(std::move(n.operand));
                } else if constexpr (!std::is_same_v<Node, Ident>) {
                    if (n.left) pending.push_back(std::move(n.left));
                    if (n.right) pending.push_back(std::move(n.right));
                }
            },
            e.node);
    };
    // A leaf owns nothing to take apart.
    if (std::holds_alternative<Ident>(node)) return;
    take_children(*this);
    while (!pending.empty()) {
        std::unique_ptr<SelectionExpr> child = std::move(pending.back());
        pending.pop_back();
        take_children(*child);
        // `child` now has no children left, so its own destructor does not loop.
    }
}

Expected<SelectionExpr> parse_selection_expr(std::string_view text) { return Parser(tokenize(text)).parse(); }

// Moving into a local makes the looping destructor run here and leaves the caller's tree without
// children.
void drop_selection_expr(SelectionExpr&& expr) { SelectionExpr dropped(std::move(expr)); }

// For the three characters a"b the result is "a\"b", quotes included.
std::string quote_token(std::string_view token) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < token.size();) {
        const platform::Utf8Char c = platform::decode_utf8(token, pos);
        if (c.code == '"' || c.code == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c.code));
        } else if (c.code == 0) {
            out += "\\0";
        } else if (!c.valid || !platform::is_printable(c.code) || platform::is_combining_mark(c.code)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c.code));
            out += escape;
        } else {
            // Printable characters are copied as their own bytes, c.length of them.
            out.append(token.substr(pos, c.length));
        }
        pos += c.length;
    }
    out.push_back('"');
    return out;
}

// A word holds when its lowered form is a substring of any name. With no names every word fails,
// so "not x" holds.
bool eval_keyword_expr(const SelectionExpr& expr, const std::vector<std::string_view>& lowered_names) {
    return evaluate(expr, [&](const SelectionExpr::Ident& ident) {
        return std::any_of(lowered_names.begin(), lowered_names.end(), [&](std::string_view name) {
            return name.find(ident.lowered) != std::string_view::npos;
        });
    });
}

bool eval_mark_expr(const SelectionExpr& expr, const std::unordered_set<std::string>& marks) {
    // With no marks every word fails, so only an expression such as "not slow" selects an unmarked
    // test.
    return evaluate(expr, [&](const SelectionExpr::Ident& ident) { return !marks.empty() && marks.count(ident.text) != 0; });
}

}  // namespace vorn
