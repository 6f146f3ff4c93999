// The recursive-descent parser over the token array (internal to src/python).
//
// It follows CPython's PEG grammar rule by rule, but decides alternatives by
// looking at the next token or two instead of backtracking; the few places where
// CPython needs arbitrary lookahead (a parenthesized `with`, a `match`
// statement, an assignment target) are handled by parsing the general form and
// checking it afterwards, or by one bounded trial parse. Node ranges follow
// CPython's: a node starts at the first token its rule consumed and ends at the
// last non-whitespace token it consumed, so `(a).b` starts at the parenthesis.
//
// Failures travel as null results; the first error is kept in m_error. A
// "generic" error ("invalid syntax") is placed, as in CPython, at the furthest
// token the parser ever looked at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/arena.h"
#include "python/ast.h"
#include "python/tokenizer.h"

namespace vorn::python {

struct ParserError {
    std::string message;
    ByteRange range;
};

class Parser {
public:
    Parser(std::string_view text, const std::vector<Token>& tokens, Arena& arena);

    // The module, or null with error() set.
    Module* parse_module();
    const ParserError& error() const { return *m_error; }
    // Whether the parser looked at the token where the tokenizer stopped.
    bool reached_token(uint32_t index) const { return m_max_pos >= index; }

private:
    // Tokens.
    const Token& tok() {
        if (m_pos > m_max_pos) m_max_pos = m_pos;
        return m_tokens[m_pos];
    }
    TokenType type() { return tok().type; }
    bool at(TokenType t) { return type() == t; }
    const Token& peek(uint32_t k) {
        uint32_t i = m_pos + k;
        if (i >= m_count) i = m_count - 1;
        // Never look past an error token or the end marker.
        for (uint32_t j = m_pos; j < i; ++j) {
            TokenType t = m_tokens[j].type;
            if (t == TokenType::Error || t == TokenType::EndMarker) {
                i = j;
                break;
            }
        }
        if (i > m_max_pos) m_max_pos = i;
        return m_tokens[i];
    }
    void advance() {
        const Token& t = m_tokens[m_pos];
        if (t.type != TokenType::Newline && t.type != TokenType::Indent && t.type != TokenType::Dedent) {
            m_prev_end = t.end;
        }
        if (m_pos + 1 < m_count) ++m_pos;
    }
    bool accept(TokenType t) {
        if (!at(t)) return false;
        advance();
        return true;
    }
    std::string_view text_of(const Token& t) const { return m_text.substr(t.start, t.end - t.start); }
    std::string_view middle_text(const Token& t) const {
        return m_text.substr(t.start, t.end - t.start - ((t.flags & Token::kDoubledBrace) ? 1 : 0));
    }
    bool at_soft_keyword(std::string_view word) {
        const Token& t = tok();
        return t.type == TokenType::Name && text_of(t) == word;
    }
    static bool starts_expression(TokenType t);

    // Errors. Each returns null (or false) for `return fail(...)`.
    // Messages are passed as parts and joined out of line, so that no string
    // temporaries swell the frames of the recursive functions.
    [[gnu::noinline, gnu::cold]] std::nullptr_t fail_parts(ByteRange range, std::string_view a, std::string_view b = {},
                                                          std::string_view c = {}, std::string_view d = {},
                                                          std::string_view e = {});
    std::nullptr_t fail(std::string_view message, ByteRange range) { return fail_parts(range, message); }
    std::nullptr_t fail(std::string_view message, const Token& t) { return fail_parts({t.start, t.end}, message); }
    std::nullptr_t fail_node(std::string_view message, const Node* n) { return fail_parts(n->range, message); }
    // "invalid syntax" at the furthest token looked at.
    [[gnu::noinline, gnu::cold]] std::nullptr_t fail_generic();
    [[gnu::noinline, gnu::cold]] std::nullptr_t expect_failed(const char* what);
    bool expect(TokenType t, const char* what) {
        if (accept(t)) return true;
        expect_failed(what);
        return false;
    }
    bool failed() const { return m_error.has_value(); }
    [[gnu::noinline, gnu::cold]] std::nullptr_t indentation_error(const char* what, const Token& keyword);
    uint32_t line_of(uint32_t offset) const { return line_of_offset(m_text, offset); }

    // Trial parses: state to rewind to.
    struct Mark {
        uint32_t pos;
        uint32_t prev_end;
        size_t scratch;
    };
    Mark mark() const { return {m_pos, m_prev_end, m_scratch.size()}; }
    void rewind(const Mark& m) {
        m_pos = m.pos;
        m_prev_end = m.prev_end;
        m_scratch.resize(m.scratch);
        m_error.reset();
        m_error_generic = false;
    }

    // Depth budget: nested constructs beyond it are an error, not a stack overflow.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) { ++p.m_depth; }
        ~DepthGuard() { --p.m_depth; }
    };
    bool too_deep();

    // Node construction.
    template <typename T>
    T* make(NodeKind kind, uint32_t start) {
        T* n = m_arena.make<T>();
        n->kind = kind;
        n->range = {start, m_prev_end > start ? m_prev_end : start};
        return n;
    }
    // Sets an expression's height from its children; null when too deep.
    Expr* finish(Expr* e);
    template <typename T>
    NodeList<T> take(size_t mark) {
        size_t n = m_scratch.size() - mark;
        if (n == 0) return {};
        auto** items = m_arena.array<const T*>(n);
        for (size_t i = 0; i < n; ++i) items[i] = static_cast<const T*>(m_scratch[mark + i]);
        m_scratch.resize(mark);
        return NodeList<T>(items, static_cast<uint32_t>(n));
    }
    void push(const void* node) { m_scratch.push_back(node); }
    std::string_view identifier(const Token& t);
    Name* name_node(const Token& t, ExprContext ctx);

    bool check_future_imports(const Module* module);

    // Statements (parse_stmt.cpp).
    bool statements_until(TokenType end, size_t mark);
    bool statement(size_t mark);
    bool simple_statements(size_t mark);
    Stmt* simple_statement();
    Stmt* compound_statement();
    Stmt* expression_statement();
    NodeList<Stmt> block(const char* what, const Token& keyword);
    Stmt* function_def(size_t decorators_mark, uint32_t start, bool has_decorators);
    Stmt* class_def(size_t decorators_mark, uint32_t start, bool has_decorators);
    Stmt* decorated();
    Stmt* if_stmt(bool is_elif);
    Stmt* while_stmt();
    // The `else:` block after a loop, if or try; empty when there is none.
    NodeList<Stmt> else_block();
    Stmt* for_stmt(uint32_t start, bool is_async);
    Stmt* with_stmt(uint32_t start, bool is_async);
    bool with_items(size_t mark, bool parenthesized);
    Stmt* try_stmt();
    Stmt* match_stmt();
    bool looks_like_match();
    Stmt* import_name();
    Stmt* import_from();
    std::string_view dotted_name();
    Stmt* type_alias();
    NodeList<TypeParam> type_params();
    Arguments* parameters(bool lambda);
    Arg* parameter(bool lambda, bool star_annotation);
    NodeList<Expr> take_defaults(size_t mark);

    // Expressions (parse_expr.cpp).
    Expr* star_expressions();
    Expr* star_expression();
    Expr* star_named_expression();
    Expr* named_expression();
    Expr* expression();
    Expr* expressions_tuple(Expr* first, uint32_t start);
    Expr* lambda();
    // Pushes `item (separator item)*` onto the scratch stack; false after an error.
    template <typename T>
    bool separated(TokenType separator, T* (Parser::*item)()) {
        do {
            T* node = (this->*item)();
            if (!node) return false;
            push(node);
        } while (accept(separator));
        return true;
    }
    Expr* bool_operation(TokenType keyword, BoolOperator op, Expr* (Parser::*operand)());
    Expr* disjunction();
    Expr* conjunction();
    Expr* inversion();
    Expr* comparison();
    Expr* bitwise(int min_precedence);
    Expr* factor();
    Expr* power();
    Expr* primary();
    Expr* atom();
    Expr* paren_atom();
    Expr* list_atom();
    Expr* brace_atom();
    Expr* yield_expr();
    // Arguments of a call (func non-null) or of a class statement (func null:
    // a bare generator expression is then an error).
    Call* call(Expr* func, uint32_t start);
    Expr* slices();
    Expr* slice();
    NodeList<Comprehension> comprehension_clauses();
    bool at_comprehension();
    Expr* number(const Token& t);
    std::nullptr_t forgot_comma_or_generic(const Expr* element);

    // Targets (parse_target.cpp).
    Expr* star_targets();
    Expr* star_target();
    // Checks an expression as an assignment (Store) or del (Del) target and
    // sets its contexts; null with an error when it is not one.
    // `assignment`: the target of an `=` statement, where CPython suggests '=='.
    bool set_context(Expr* e, ExprContext ctx, bool assignment = false);
    const Expr* invalid_target(const Expr* e, ExprContext ctx, bool for_target);
    static const char* expr_name(const Expr* e);

    // Strings (parse_string.cpp).
    // Adjacent literal text of an f-string, merged into one Constant.
    struct Piece {
        std::string_view text;
        ByteRange range{};
        bool open = false;
        // Several texts are joined in m_piece_buffers[buffer] (pieces nest, so
        // the buffers are used as a stack), not by copying the arena over and over.
        int buffer = -1;
    };
    Expr* strings();
    bool fstring_parts(Piece& piece, bool is_t);
    bool flush_piece(Piece& piece);
    std::string_view piece_text(Piece& piece);
    void add_to_piece(Piece& piece, std::string_view text, ByteRange range);
    Expr* replacement_field(Piece& outer, bool is_t);
    // Decodes one string token (prefix, quotes and all); false after an error.
    bool decode_string_token(const Token& t, std::string_view& value, bool& is_bytes, bool& u_prefix);
    // Copies `text` into m_decode with every line break as "\n" (raw strings).
    void normalize_line_breaks(std::string_view text);
    // Decodes escape sequences of `body` into m_decode; false after an error.
    bool decode_escapes(std::string_view body, bool bytes, const Token& where);

    // Patterns (parse_pattern.cpp).
    Pattern* patterns();
    Pattern* pattern();
    Pattern* or_pattern();
    Pattern* closed_pattern();
    Pattern* maybe_star_pattern();
    Expr* literal_number_expr();
    Expr* name_or_attr();
    Pattern* class_pattern(Expr* cls, uint32_t start);
    Pattern* mapping_pattern();
    Pattern* sequence_pattern(TokenType close, uint32_t start);
    std::string_view capture_target();

    std::string_view m_text;
    const Token* m_tokens;
    uint32_t m_count;
    Arena& m_arena;
    uint32_t m_pos = 0;
    uint32_t m_max_pos = 0;
    uint32_t m_prev_end = 0;
    int m_depth = 0;
    uintptr_t m_stack_base = 0;
    bool m_barry = false;  // from __future__ import barry_as_FLUFL: "<>" is "!="
    int m_fstring_depth = 0;
    std::optional<ParserError> m_error;
    bool m_error_generic = false;
    std::vector<const void*> m_scratch;
    // Parameter defaults, kept apart from the parameters they follow.
    std::vector<const void*> m_defaults;
    std::vector<std::string_view> m_names_scratch;
    struct IfClause {
        uint32_t start;
        const Expr* test;
        NodeList<Stmt> body;
    };
    std::vector<IfClause> m_if_clauses;
    std::string m_decode;
    std::vector<std::string> m_piece_buffers;
    size_t m_piece_buffers_used = 0;
    std::vector<CompareOperator> m_ops_scratch;
};

}  // namespace vorn::python
