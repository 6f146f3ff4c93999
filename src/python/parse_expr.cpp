// Expressions: from star_expressions down to atoms, calls, subscripts,
// comprehensions, lambdas and number literals. The binary operators between
// `|` and `*` are read by precedence climbing; the levels above them (not,
// and, or, comparisons, conditional expressions) keep CPython's rule structure.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "python/parser_impl.h"

namespace vorn::python {

namespace {

// Gives bitwise() each binary operator with its binding level, where a higher level binds tighter:
// `|` is 1 and the multiplicative operators are 6. `**` is left out because power() parses it. A
// false result ends the operator loop.
bool binary_operator(TokenType t, BinaryOperator& op, int& precedence) {
    switch (t) {
        case TokenType::VBar: op = BinaryOperator::BitOr, precedence = 1; return true;
        case TokenType::Circumflex: op = BinaryOperator::BitXor, precedence = 2; return true;
        case TokenType::Amper: op = BinaryOperator::BitAnd, precedence = 3; return true;
        case TokenType::LeftShift: op = BinaryOperator::LShift, precedence = 4; return true;
        case TokenType::RightShift: op = BinaryOperator::RShift, precedence = 4; return true;
        case TokenType::Plus: op = BinaryOperator::Add, precedence = 5; return true;
        case TokenType::Minus: op = BinaryOperator::Sub, precedence = 5; return true;
        case TokenType::Star: op = BinaryOperator::Mult, precedence = 6; return true;
        case TokenType::Slash: op = BinaryOperator::Div, precedence = 6; return true;
        case TokenType::DoubleSlash: op = BinaryOperator::FloorDiv, precedence = 6; return true;
        case TokenType::Percent: op = BinaryOperator::Mod, precedence = 6; return true;
        case TokenType::At: op = BinaryOperator::MatMult, precedence = 6; return true;
        default: return false;
    }
}

}  // namespace

// A single expression with no comma after it is returned as it is. Otherwise the elements become
// an unparenthesized Tuple, so `x,` is a one-element tuple.
Expr* Parser::star_expressions() {
    uint32_t start = tok().start;
    Expr* first = star_expression();
    if (!first || !at(TokenType::Comma)) return first;
    // m_scratch is a stack shared by every nesting level. The mark records its height, so
    // take<Expr>(mark) collects only the elements pushed for this tuple.
    size_t mark = m_scratch.size();
    push(first);
    while (accept(TokenType::Comma)) {
        // A trailing comma ends the list when the next token cannot start another element, as in
        // `return a, b,`.
        if (!starts_expression(type()) && !at(TokenType::Star)) break;
        Expr* e = star_expression();
        if (!e) return nullptr;
        push(e);
    }
    // The tuple starts where its first element starts, because no parenthesis belongs to it.
    auto* t = make<Tuple>(NodeKind::Tuple, start);
    t->elts = take<Expr>(mark);
    return finish(t);
}

// The operand of `*` is read at the `|` level. `*a | b` stars the whole `a | b`, while a
// comparison or `or` cannot continue inside the starred value.
Expr* Parser::star_expression() {
    if (!at(TokenType::Star)) return expression();
    uint32_t start = tok().start;
    advance();
    Expr* value = bitwise(1);
    if (!value) return nullptr;
    auto* s = make<Starred>(NodeKind::Starred, start);
    s->value = value;
    return finish(s);
}

// Same as star_expression, except that the non-starred branch allows a walrus, as in list and set
// displays.
Expr* Parser::star_named_expression() {
    if (!at(TokenType::Star)) return named_expression();
    uint32_t start = tok().start;
    advance();
    Expr* value = bitwise(1);
    if (!value) return nullptr;
    auto* s = make<Starred>(NodeKind::Starred, start);
    s->value = value;
    return finish(s);
}

Expr* Parser::named_expression() {
    // A walrus is recognised by two-token lookahead, a bare Name followed by `:=`. The two
    // advances consume the name and the `:=`.
    if (at(TokenType::Name) && peek(1).type == TokenType::ColonEqual) {
        uint32_t start = tok().start;
        Name* target = name_node(tok(), ExprContext::Store);
        advance();
        advance();
        Expr* value = expression();
        if (!value) return nullptr;
        auto* n = make<NamedExpr>(NodeKind::NamedExpr, start);
        n->target = target;
        n->value = value;
        return finish(n);
    }
    Expr* e = expression();
    // Any other expression followed by `:=` is rejected with a message naming its kind. For
    // example `a.b := 1` reaches this branch.
    if (e && at(TokenType::ColonEqual)) {
        return fail_parts(e->range, "cannot use assignment expressions with ", expr_name(e));
    }
    return e;
}

// DepthGuard and too_deep() bound the recursion. Past the limit this returns null instead of
// descending further.
Expr* Parser::expression() {
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    if (at(TokenType::KwLambda)) return lambda();
    uint32_t start = tok().start;
    Expr* body = disjunction();
    // The body of `body if test else orelse` is parsed first, so the IfExp starts at the body's
    // start.
    if (!body || !at(TokenType::KwIf)) return body;
    advance();
    Expr* test = disjunction();
    if (!test) return nullptr;
    if (!accept(TokenType::KwElse)) {
        // A generic syntax error is given when a colon follows, or when m_max_pos shows an earlier
        // attempt got further. Otherwise the specific message covers the source from the body
        // through the test.
        if (at(TokenType::Colon) || m_max_pos > m_pos) return fail_generic();
        return fail("expected 'else' after 'if' expression", ByteRange{body->range.start, test->range.end});
    }
    // Parsing orelse with expression() nests chains to the right: `a if b else c if d else e` puts
    // the second IfExp in orelse. It also allows a lambda there.
    Expr* orelse = expression();
    if (!orelse) return nullptr;
    auto* e = make<IfExp>(NodeKind::IfExp, start);
    e->test = test;
    e->body = body;
    e->orelse = orelse;
    return finish(e);
}

// The body is an expression(), so it may be a conditional or another lambda but not an
// unparenthesized tuple.
Expr* Parser::lambda() {
    uint32_t start = tok().start;
    advance();
    Arguments* args = parameters(true);
    if (!args || !expect(TokenType::Colon, ":")) return nullptr;
    Expr* body = expression();
    if (!body) return nullptr;
    auto* l = make<Lambda>(NodeKind::Lambda, start);
    l->args = args;
    l->body = body;
    return finish(l);
}

// `yield from` must have a value. A plain `yield` may have none, and `yield a, b` gets a Tuple
// from star_expressions.
Expr* Parser::yield_expr() {
    uint32_t start = tok().start;
    advance();
    if (accept(TokenType::KwFrom)) {
        Expr* value = expression();
        if (!value) return nullptr;
        auto* y = make<YieldFrom>(NodeKind::YieldFrom, start);
        y->value = value;
        return finish(y);
    }
    Expr* value = nullptr;
    if (starts_expression(type()) || at(TokenType::Star)) {
        if (!(value = star_expressions())) return nullptr;
    }
    auto* y = make<Yield>(NodeKind::Yield, start);
    y->value = value;
    return finish(y);
}

// `a or b or c` (and `and` likewise) is one BoolOp holding every operand.
Expr* Parser::bool_operation(TokenType keyword, BoolOperator op, Expr* (Parser::*operand)()) {
    // separated() pushes each operand between the keywords onto m_scratch. A single operand is
    // handed back unchanged, and two or more make one flat BoolOp: `a or b or c` has three values,
    // not nested pairs.
    uint32_t start = tok().start;
    size_t mark = m_scratch.size();
    if (!separated(keyword, operand)) return nullptr;
    if (m_scratch.size() - mark == 1) {
        // m_scratch holds untyped const pointers, so the operand is cast back to Expr*.
        auto* only = static_cast<Expr*>(const_cast<void*>(m_scratch.back()));
        m_scratch.pop_back();
        return only;
    }
    auto* b = make<BoolOp>(NodeKind::BoolOp, start);
    b->op = op;
    b->values = take<Expr>(mark);
    return finish(b);
}

// Together these form a chain: `or` binds loosest, then `and`, then `not`.
Expr* Parser::disjunction() { return bool_operation(TokenType::KwOr, BoolOperator::Or, &Parser::conjunction); }

Expr* Parser::conjunction() { return bool_operation(TokenType::KwAnd, BoolOperator::And, &Parser::inversion); }

// `not` is parsed recursively, so `not not x` nests two UnaryOps. The depth guard is taken only
// when a `not` is present.
Expr* Parser::inversion() {
    if (!at(TokenType::KwNot)) return comparison();
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    uint32_t start = tok().start;
    advance();
    Expr* operand = inversion();
    if (!operand) return nullptr;
    auto* u = make<UnaryOp>(NodeKind::UnaryOp, start);
    u->op = UnaryOperator::Not;
    u->operand = operand;
    return finish(u);
}

// Chained comparisons become one node. `a < b <= c` gives left a, ops [Lt, LtE] and comparators
// [b, c]. Operators go on m_ops_scratch and operands on m_scratch, each marked so that nested
// expressions in the operands do not disturb them.
Expr* Parser::comparison() {
    uint32_t start = tok().start;
    Expr* left = bitwise(1);
    if (!left) return nullptr;
    size_t ops_mark = m_ops_scratch.size();
    size_t mark = m_scratch.size();
    for (;;) {
        CompareOperator op;
        int len = 1;
        switch (type()) {
            case TokenType::EqEqual: op = CompareOperator::Eq; break;
            case TokenType::NotEqual:
                // When m_barry is set, `!=` is an error and `<>` means NotEq. When it is clear,
                // `<>` ends the comparison and the token is left for the caller.
                if (m_barry) return fail("with Barry as BDFL, use '<>' instead of '!='", tok());
                op = CompareOperator::NotEq;
                break;
            case TokenType::LessGreater:
                if (!m_barry) goto done;
                op = CompareOperator::NotEq;
                break;
            case TokenType::Less: op = CompareOperator::Lt; break;
            case TokenType::LessEqual: op = CompareOperator::LtE; break;
            case TokenType::Greater: op = CompareOperator::Gt; break;
            case TokenType::GreaterEqual: op = CompareOperator::GtE; break;
            case TokenType::KwIn: op = CompareOperator::In; break;
            // `not` is a comparison operator only when `in` follows it. Otherwise the comparison
            // ends before it.
            case TokenType::KwNot:
                if (peek(1).type != TokenType::KwIn) goto done;
                op = CompareOperator::NotIn, len = 2;
                break;
            // `is not` takes two tokens, and a lone `is` takes one.
            case TokenType::KwIs:
                if (peek(1).type == TokenType::KwNot) {
                    op = CompareOperator::IsNot, len = 2;
                } else {
                    op = CompareOperator::Is;
                }
                break;
            default: goto done;
        }
        // Consumes the one or two operator tokens before the next operand.
        for (int i = 0; i < len; ++i) advance();
        Expr* right = bitwise(1);
        if (!right) return nullptr;
        m_ops_scratch.push_back(op);
        push(right);
    }
done:
    // When no operator followed, the left operand is returned without wrapping it in a Compare.
    if (m_scratch.size() == mark) return left;
    auto* c = make<Compare>(NodeKind::Compare, start);
    c->left = left;
    size_t n = m_ops_scratch.size() - ops_mark;
    // The operators are copied into arena memory, and the scratch stack is cut back to its mark.
    auto* ops = m_arena.array<CompareOperator>(n);
    for (size_t i = 0; i < n; ++i) ops[i] = m_ops_scratch[ops_mark + i];
    m_ops_scratch.resize(ops_mark);
    c->ops = Span<CompareOperator>(ops, static_cast<uint32_t>(n));
    c->comparators = take<Expr>(mark);
    return finish(c);
}

// Precedence climbing: the loop takes operators at or above min_precedence, and each right operand
// is parsed at precedence + 1 so equal levels group to the left. For `a - b - c`, the right
// operand bitwise(6) reads b and stops at `-` (5 < 6), giving (a-b)-c. For `a + b * c`, bitwise(6)
// reads all of b*c.
Expr* Parser::bitwise(int min_precedence) {
    uint32_t start = tok().start;
    Expr* left = factor();
    if (!left) return nullptr;
    for (;;) {
        BinaryOperator op;
        int precedence;
        if (!binary_operator(type(), op, precedence) || precedence < min_precedence) return left;
        advance();
        Expr* right = bitwise(precedence + 1);
        if (!right) return nullptr;
        // Every BinOp in the chain starts at the leftmost operand, so its range covers the whole
        // chain so far.
        auto* b = make<BinOp>(NodeKind::BinOp, start);
        b->left = left;
        b->op = op;
        b->right = right;
        if (!(left = finish(b))) return nullptr;
    }
}

// Prefix `+`, `-` and `~` recurse, so `--x` nests. Their operand comes from power(), so `-x**2` is
// USub(Pow(x, 2)).
Expr* Parser::factor() {
    UnaryOperator op;
    switch (type()) {
        case TokenType::Plus: op = UnaryOperator::UAdd; break;
        case TokenType::Minus: op = UnaryOperator::USub; break;
        case TokenType::Tilde: op = UnaryOperator::Invert; break;
        default: return power();
    }
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    uint32_t start = tok().start;
    advance();
    Expr* operand = factor();
    if (!operand) return nullptr;
    auto* u = make<UnaryOp>(NodeKind::UnaryOp, start);
    u->op = op;
    u->operand = operand;
    return finish(u);
}

// `await` applies to a primary before `**` is seen, so `await x ** 2` is Pow(Await(x), 2).
Expr* Parser::power() {
    uint32_t start = tok().start;
    Expr* base;
    if (at(TokenType::KwAwait)) {
        advance();
        Expr* value = primary();
        if (!value) return nullptr;
        auto* a = make<Await>(NodeKind::Await, start);
        a->value = value;
        if (!(base = finish(a))) return nullptr;
    } else if (!(base = primary())) {
        return nullptr;
    }
    if (!at(TokenType::DoubleStar)) return base;
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    advance();
    // The exponent comes from factor(), which allows `2 ** -1`. Because factor() reaches power()
    // again, `a ** b ** c` groups to the right.
    Expr* exponent = factor();
    if (!exponent) return nullptr;
    auto* b = make<BinOp>(NodeKind::BinOp, start);
    b->left = base;
    b->op = BinaryOperator::Pow;
    b->right = exponent;
    return finish(b);
}

// Attribute, call and subscript trailers are applied left to right. Each new node starts at the
// atom, so `a.b(c)[d]` spans from a.
Expr* Parser::primary() {
    uint32_t start = tok().start;
    Expr* e = atom();
    if (!e) return nullptr;
    for (;;) {
        switch (type()) {
            case TokenType::Dot: {
                advance();
                if (!at(TokenType::Name)) return fail_generic();
                std::string_view attr = identifier(tok());
                advance();
                auto* a = make<Attribute>(NodeKind::Attribute, start);
                a->value = e;
                a->attr = attr;
                if (!(e = finish(a))) return nullptr;
                break;
            }
            case TokenType::LPar:
                if (!(e = call(e, start))) return nullptr;
                break;
            case TokenType::LSqb: {
                advance();
                Expr* s = slices();
                if (!s) return nullptr;
                if (!at(TokenType::RSqb)) {
                    // `a[1 2]` reaches here and gets the missing-comma check instead of a plain
                    // "expected ']'".
                    if (starts_expression(type())) return forgot_comma_or_generic(s);
                    return expect_failed("]");
                }
                advance();
                auto* sub = make<Subscript>(NodeKind::Subscript, start);
                sub->value = e;
                sub->slice = s;
                if (!(e = finish(sub))) return nullptr;
                break;
            }
            default: return e;
        }
    }
}

// Positional arguments are pushed onto m_scratch and keywords onto m_defaults. That is why
// Call.args and Call.keywords keep their two lists apart even for `f(k=1, *rest)`. When func is
// null, the Call is returned without finish().
Call* Parser::call(Expr* func, uint32_t start) {
    uint32_t paren = tok().start;
    advance();
    size_t args_mark = m_scratch.size();
    size_t keywords_mark = m_defaults.size();
    bool seen_keyword = false, seen_double_star = false;
    const Expr* last = nullptr;
    while (!at(TokenType::RPar)) {
        uint32_t astart = tok().start;
        if (at(TokenType::Star)) {
            advance();
            Expr* value = expression();
            if (!value) return nullptr;
            // `*x` is rejected after `**y`, but after `k=1` it is accepted.
            if (seen_double_star) {
                return fail("iterable argument unpacking follows keyword argument unpacking",
                            ByteRange{astart, value->range.end});
            }
            auto* s = make<Starred>(NodeKind::Starred, astart);
            s->value = value;
            if (!finish(s)) return nullptr;
            push(s);
            last = s;
        } else if (at(TokenType::DoubleStar)) {
            advance();
            Expr* value = expression();
            if (!value) return nullptr;
            auto* k = make<Keyword>(NodeKind::Keyword, astart);
            k->value = value;
            m_defaults.push_back(k);
            seen_double_star = true;
            last = value;
        } else if (at(TokenType::Name) && peek(1).type == TokenType::Equal) {
            std::string_view name = identifier(tok());
            advance();
            advance();
            Expr* value = expression();
            if (!value) return nullptr;
            auto* k = make<Keyword>(NodeKind::Keyword, astart);
            k->arg = name;
            k->value = value;
            m_defaults.push_back(k);
            seen_keyword = true;
            last = value;
        } else if ((at(TokenType::KwTrue) || at(TokenType::KwFalse) || at(TokenType::KwNone)) &&
                   peek(1).type == TokenType::Equal) {
            return fail_parts(ByteRange{astart, peek(1).end}, "cannot assign to ", text_of(tok()));
        } else {
            Expr* e = named_expression();
            if (!e) return nullptr;
            if (at_comprehension()) {
                NodeList<Comprehension> generators = comprehension_clauses();
                if (failed()) return nullptr;
                // A bare generator argument is allowed only as the sole argument, directly
                // followed by `)`. Its GeneratorExp starts at the open parenthesis, so its range
                // includes the call's parentheses.
                bool alone = func && m_scratch.size() == args_mark && m_defaults.size() == keywords_mark;
                if (!alone || !at(TokenType::RPar)) {
                    return fail("Generator expression must be parenthesized", ByteRange{e->range.start, m_prev_end});
                }
                advance();
                auto* g = make<GeneratorExp>(NodeKind::GeneratorExp, paren);
                g->elt = e;
                g->generators = generators;
                if (!finish(g)) return nullptr;
                push(g);
                auto* c = make<Call>(NodeKind::Call, start);
                c->func = func;
                c->args = take<Expr>(args_mark);
                if (!finish(c)) return nullptr;
                return c;
            }
            // `f(a.b=1)` or `f(x[0]=1)` gets the suggestion to use `==`.
            if (at(TokenType::Equal)) {
                return fail("expression cannot contain assignment, perhaps you meant \"==\"?",
                            ByteRange{e->range.start, tok().end});
            }
            // `f(k=1, x)` and `f(**d, x)` are rejected; starred positionals were checked in the
            // branch above.
            if (seen_double_star) return fail_node("positional argument follows keyword argument unpacking", e);
            if (seen_keyword) return fail_node("positional argument follows keyword argument", e);
            push(e);
            last = e;
        }
        // `f(a,)` is accepted: after the comma the loop condition sees `)` and stops.
        if (!accept(TokenType::Comma)) break;
    }
    if (!at(TokenType::RPar)) {
        if (last && starts_expression(type())) return forgot_comma_or_generic(last);
        return expect_failed(")");
    }
    advance();
    auto* c = make<Call>(NodeKind::Call, start);
    c->func = func;
    c->args = take<Expr>(args_mark);
    // The keywords are copied from m_defaults into the arena. m_defaults is cut back to its mark
    // even when there are none.
    size_t n = m_defaults.size() - keywords_mark;
    if (n) {
        auto** items = m_arena.array<const Keyword*>(n);
        for (size_t i = 0; i < n; ++i) items[i] = static_cast<const Keyword*>(m_defaults[keywords_mark + i]);
        c->keywords = NodeList<Keyword>(items, static_cast<uint32_t>(n));
    }
    m_defaults.resize(keywords_mark);
    if (func && !finish(c)) return nullptr;
    return c;
}

// A lone slice is returned as it is, unless it is starred. `a[*b]` becomes a one-element Tuple,
// just as `a[1,]` does. A trailing comma before `]` ends the list.
Expr* Parser::slices() {
    uint32_t start = tok().start;
    Expr* first = slice();
    if (!first) return nullptr;
    if (!at(TokenType::Comma) && !first->is<Starred>()) return first;
    size_t mark = m_scratch.size();
    push(first);
    while (accept(TokenType::Comma)) {
        if (at(TokenType::RSqb)) break;
        Expr* e = slice();
        if (!e) return nullptr;
        push(e);
    }
    auto* t = make<Tuple>(NodeKind::Tuple, start);
    t->elts = take<Expr>(mark);
    return finish(t);
}

// Reads `*x`, a plain expression, or `lower:upper:step` with each part optional. `a[::2]` leaves
// lower and upper null and sets the step to 2.
Expr* Parser::slice() {
    uint32_t start = tok().start;
    if (at(TokenType::Star)) {
        advance();
        Expr* value = expression();
        if (!value) return nullptr;
        auto* s = make<Starred>(NodeKind::Starred, start);
        s->value = value;
        return finish(s);
    }
    Expr* lower = nullptr;
    if (!at(TokenType::Colon)) {
        lower = named_expression();
        if (!lower || !at(TokenType::Colon)) return lower;
        // An unparenthesized walrus before a colon, as in `a[x:=1:2]`, is rejected. `a[(x:=1):2]`
        // is accepted.
        if (lower->is<NamedExpr>() && !lower->parenthesized()) return fail_generic();
    }
    advance();
    Expr* upper = nullptr;
    Expr* step = nullptr;
    // The upper bound is absent when the colon is followed directly by `:`, `,` or `]`.
    auto ends = [&] { return at(TokenType::Colon) || at(TokenType::Comma) || at(TokenType::RSqb); };
    if (!ends() && !(upper = expression())) return nullptr;
    if (accept(TokenType::Colon)) {
        if (!at(TokenType::Comma) && !at(TokenType::RSqb) && !(step = expression())) return nullptr;
    }
    auto* s = make<Slice>(NodeKind::Slice, start);
    s->lower = lower;
    s->upper = upper;
    s->step = step;
    return finish(s);
}

// `async` starts a clause only when `for` follows it, hence the two-token check.
bool Parser::at_comprehension() {
    return at(TokenType::KwFor) || (at(TokenType::KwAsync) && peek(1).type == TokenType::KwFor);
}

// Each `for` or `async for` clause reads a target, `in`, an iterable at the `or` level, and any
// `if` conditions. The `if` therefore starts a condition rather than a conditional expression.
// Conditions go on m_defaults so they do not mix with the clauses on m_scratch. On error an empty
// list is returned and callers check failed().
NodeList<Comprehension> Parser::comprehension_clauses() {
    size_t mark = m_scratch.size();
    while (at_comprehension()) {
        uint32_t start = tok().start;
        bool is_async = accept(TokenType::KwAsync);
        advance();
        Expr* target = star_targets();
        // The target is switched to Store context. A target that cannot take it ends the
        // comprehension with an empty list.
        if (!target || !set_context(target, ExprContext::Store)) return {};
        if (!expect(TokenType::KwIn, "in")) return {};
        Expr* iter = disjunction();
        if (!iter) return {};
        size_t ifs_mark = m_defaults.size();
        while (accept(TokenType::KwIf)) {
            Expr* cond = disjunction();
            if (!cond) return {};
            m_defaults.push_back(cond);
        }
        auto* c = make<Comprehension>(NodeKind::Comprehension, start);
        c->target = target;
        c->iter = iter;
        c->ifs = take_defaults(ifs_mark);
        c->is_async = is_async;
        push(c);
    }
    return take<Comprehension>(mark);
}

// Used when an element is followed by a token that can start an expression. It parses the next
// expression speculatively and then rewinds. If that succeeds, it reports a forgotten comma
// covering both, as in `[a b]`; otherwise the error is generic. If a failure is already recorded,
// that first error is kept.
std::nullptr_t Parser::forgot_comma_or_generic(const Expr* element) {
    if (failed()) return nullptr;
    // CPython names a missing comma when two expressions stand side by side
    // inside brackets (but not for `name"string"`, a misspelt prefix).
    bool name_then_string = element->is<Name>() && at(TokenType::String);
    if (!name_then_string) {
        Mark m = mark();
        Expr* next = expression();
        bool parsed = next != nullptr;
        uint32_t end = parsed ? next->range.end : 0;
        rewind(m);
        if (parsed) return fail("invalid syntax. Perhaps you forgot a comma?", ByteRange{element->range.start, end});
    }
    return fail_generic();
}

Expr* Parser::atom() {
    const Token& t = tok();
    uint32_t start = t.start;
    switch (t.type) {
        case TokenType::Name:
            advance();
            return name_node(t, ExprContext::Load);
        case TokenType::Number:
            advance();
            return number(t);
        case TokenType::String:
        case TokenType::FStringStart:
        case TokenType::TStringStart:
            return strings();
        case TokenType::KwNone:
        case TokenType::KwTrue:
        case TokenType::KwFalse:
        case TokenType::Ellipsis: {
            advance();
            auto* c = make<Constant>(NodeKind::Constant, start);
            // The constant kind follows the token. These leaves do not go through finish() and set
            // their own height of 1.
            c->value_kind = t.type == TokenType::KwNone   ? ConstantKind::None
                            : t.type == TokenType::KwTrue ? ConstantKind::True
                            : t.type == TokenType::KwFalse ? ConstantKind::False
                                                           : ConstantKind::Ellipsis;
            c->height = 1;
            return c;
        }
        case TokenType::LPar:
        case TokenType::LSqb:
        case TokenType::LBrace: {
            // The depth guard covers every bracket, so deeply nested `((((` input is bounded.
            DepthGuard guard(*this);
            if (too_deep()) return nullptr;
            if (t.type == TokenType::LPar) return paren_atom();
            if (t.type == TokenType::LSqb) return list_atom();
            return brace_atom();
        }
        default: return fail_generic();
    }
}

// Parses `()` as an empty tuple, a parenthesized yield, a generator, a tuple, or plain grouping.
// Grouping creates no node: it only sets kParenthesized on the inner expression, whose range stays
// unchanged.
Expr* Parser::paren_atom() {
    uint32_t start = tok().start;
    advance();
    if (accept(TokenType::RPar)) {
        auto* t = make<Tuple>(NodeKind::Tuple, start);
        t->flags |= Node::kParenthesized;
        return finish(t);
    }
    if (at(TokenType::KwYield)) {
        Expr* y = yield_expr();
        if (!y || !expect(TokenType::RPar, ")")) return nullptr;
        // yield_expr already finished the node, so only the flag is set here.
        y->flags |= Node::kParenthesized;
        return y;
    }
    if (at(TokenType::DoubleStar)) return fail("cannot use double starred expression here", tok());
    Expr* first = star_named_expression();
    if (!first) return nullptr;
    if (at_comprehension()) {
        if (first->is<Starred>()) return fail_node("iterable unpacking cannot be used in comprehension", first);
        NodeList<Comprehension> generators = comprehension_clauses();
        if (failed() || !expect(TokenType::RPar, ")")) return nullptr;
        auto* g = make<GeneratorExp>(NodeKind::GeneratorExp, start);
        g->elt = first;
        g->generators = generators;
        g->flags |= Node::kParenthesized;
        return finish(g);
    }
    // `(a,)` makes a one-element tuple, and a trailing comma before `)` is accepted.
    if (at(TokenType::Comma)) {
        size_t mark = m_scratch.size();
        push(first);
        const Expr* last = first;
        while (accept(TokenType::Comma)) {
            if (at(TokenType::RPar)) break;
            Expr* e = star_named_expression();
            if (!e) return nullptr;
            push(e);
            last = e;
        }
        if (!at(TokenType::RPar)) {
            if (starts_expression(type())) return forgot_comma_or_generic(last);
            return expect_failed(")");
        }
        advance();
        auto* t = make<Tuple>(NodeKind::Tuple, start);
        t->elts = take<Expr>(mark);
        t->flags |= Node::kParenthesized;
        return finish(t);
    }
    if (!at(TokenType::RPar)) {
        if (starts_expression(type())) return forgot_comma_or_generic(first);
        return expect_failed(")");
    }
    advance();
    // `(*a)` is rejected, while `(*a,)` was taken as a tuple above.
    if (first->is<Starred>()) return fail_node("cannot use starred expression here", first);
    first->flags |= Node::kParenthesized;
    return first;
}

// `[]` skips straight to the end, where take with an untouched mark gives an empty element list.
Expr* Parser::list_atom() {
    uint32_t start = tok().start;
    advance();
    size_t mark = m_scratch.size();
    if (!at(TokenType::RSqb)) {
        Expr* first = star_named_expression();
        if (!first) return nullptr;
        if (at_comprehension()) {
            if (first->is<Starred>()) return fail_node("iterable unpacking cannot be used in comprehension", first);
            NodeList<Comprehension> generators = comprehension_clauses();
            if (failed() || !expect(TokenType::RSqb, "]")) return nullptr;
            auto* l = make<ListComp>(NodeKind::ListComp, start);
            l->elt = first;
            l->generators = generators;
            return finish(l);
        }
        push(first);
        const Expr* last = first;
        while (accept(TokenType::Comma)) {
            if (at(TokenType::RSqb)) break;
            Expr* e = star_named_expression();
            if (!e) return nullptr;
            push(e);
            last = e;
        }
        if (!at(TokenType::RSqb)) {
            if (starts_expression(type())) return forgot_comma_or_generic(last);
            return expect_failed("]");
        }
    }
    advance();
    auto* l = make<List>(NodeKind::List, start);
    l->elts = take<Expr>(mark);
    return finish(l);
}

// `{}` is an empty Dict. Otherwise the first entry decides: `**` or a colon makes a dict, and
// anything else makes a set. Keys go on m_scratch and values on m_defaults in parallel, so keys[i]
// pairs with values[i].
Expr* Parser::brace_atom() {
    uint32_t start = tok().start;
    advance();
    if (accept(TokenType::RBrace)) {
        auto* d = make<Dict>(NodeKind::Dict, start);
        return finish(d);
    }
    size_t keys_mark = m_scratch.size();
    size_t values_mark = m_defaults.size();
    const Expr* last = nullptr;
    auto dict_entry = [&]() -> bool {
        if (at(TokenType::DoubleStar)) {
            advance();
            Expr* value = bitwise(1);
            if (!value) return false;
            // A null key marks a `**m` unpacking. It is the same null key that the tree walk later
            // drops.
            push(nullptr);
            m_defaults.push_back(value);
            last = value;
            return true;
        }
        Expr* key = expression();
        if (!key) return false;
        if (!at(TokenType::Colon)) {
            if (starts_expression(type())) return forgot_comma_or_generic(key), false;
            // The error range is the last byte of the key.
            return fail("':' expected after dictionary key", ByteRange{key->range.end - 1, key->range.end}), false;
        }
        advance();
        if (at(TokenType::Star)) return fail("cannot use a starred expression in a dictionary value", tok()), false;
        Expr* value = expression();
        if (!value) return false;
        push(key);
        m_defaults.push_back(value);
        last = value;
        return true;
    };
    bool is_dict;
    if (at(TokenType::DoubleStar)) {
        const Token& stars = tok();
        if (!dict_entry()) return nullptr;
        // `{**a for a in b}` gets its own message, pointing at the `**`.
        if (at_comprehension()) return fail("dict unpacking cannot be used in dict comprehension", stars);
        is_dict = true;
    } else {
        Expr* first = star_named_expression();
        if (!first) return nullptr;
        if (at(TokenType::Colon)) {
            if (first->is<Starred>()) return fail_node("cannot use a starred expression in a dictionary key", first);
            // `{x := 1: 2}` is rejected, while a parenthesized walrus key is accepted.
            if (first->is<NamedExpr>() && !first->parenthesized()) return fail_generic();
            advance();
            if (at(TokenType::Star)) return fail("cannot use a starred expression in a dictionary value", tok());
            Expr* value = expression();
            if (!value) return nullptr;
            if (at_comprehension()) {
                NodeList<Comprehension> generators = comprehension_clauses();
                if (failed() || !expect(TokenType::RBrace, "}")) return nullptr;
                auto* d = make<DictComp>(NodeKind::DictComp, start);
                d->key = first;
                d->value = value;
                d->generators = generators;
                return finish(d);
            }
            push(first);
            m_defaults.push_back(value);
            last = value;
            is_dict = true;
        } else {
            if (at_comprehension()) {
                if (first->is<Starred>()) return fail_node("iterable unpacking cannot be used in comprehension", first);
                NodeList<Comprehension> generators = comprehension_clauses();
                if (failed() || !expect(TokenType::RBrace, "}")) return nullptr;
                auto* s = make<SetComp>(NodeKind::SetComp, start);
                s->elt = first;
                s->generators = generators;
                return finish(s);
            }
            push(first);
            last = first;
            is_dict = false;
        }
    }
    while (accept(TokenType::Comma)) {
        if (at(TokenType::RBrace)) break;
        if (is_dict) {
            if (!dict_entry()) return nullptr;
        } else {
            Expr* e = star_named_expression();
            if (!e) return nullptr;
            push(e);
            last = e;
        }
    }
    if (!at(TokenType::RBrace)) {
        if (last && starts_expression(type())) return forgot_comma_or_generic(last);
        return expect_failed("}");
    }
    advance();
    if (!is_dict) {
        auto* s = make<Set>(NodeKind::Set, start);
        s->elts = take<Expr>(keys_mark);
        return finish(s);
    }
    auto* d = make<Dict>(NodeKind::Dict, start);
    d->keys = take<Expr>(keys_mark);
    d->values = take_defaults(values_mark);
    return finish(d);
}

// The Constant keeps the literal's source text in value and its kind is chosen from the digits. A
// trailing j gives a complex number, 0x, 0o or 0b an int in that base, and a decimal with `.`, e
// or E a float. Anything else is a decimal int.
Expr* Parser::number(const Token& t) {
    std::string_view text = text_of(t);
    auto* c = m_arena.make<Constant>();
    c->kind = NodeKind::Constant;
    c->range = {t.start, t.end};
    c->height = 1;
    c->value = text;
    // Digits without the underscores.
    char small[128];
    std::string large;
    char* digits = small;
    size_t n = 0;
    // Literals under 128 bytes use the stack buffer. Stripping only removes characters, so n never
    // exceeds text.size().
    if (text.size() >= sizeof small) {
        large.resize(text.size());
        digits = large.data();
    }
    for (char ch : text) {
        if (ch != '_') digits[n++] = ch;
    }
    char last = digits[n - 1];
    // On out-of-range input, std::strtod is used instead because it returns ±HUGE_VAL on overflow.
    // It needs a NUL-terminated copy, because the digits buffer has no terminator.
    auto parse_float = [&](const char* s, size_t len) {
        double v = 0;
        auto r = std::from_chars(s, s + len, v);
        if (r.ec == std::errc::result_out_of_range) {
            std::string copy(s, len);
            v = std::strtod(copy.c_str(), nullptr);
        }
        return v;
    };
    if (last == 'j' || last == 'J') {
        c->value_kind = ConstantKind::Complex;
        // The digits before the j are read as a float: `1_0j` becomes "10", and then 10.0.
        c->float_value = parse_float(digits, n - 1);
        return c;
    }
    int base = 10;
    size_t i = 0;
    // `0x_ff` becomes "0xff", so the base is 16 and reading starts at index 2. A lone "0" has n ==
    // 1 and stays decimal.
    if (n > 1 && digits[0] == '0') {
        char p = digits[1];
        if (p == 'x' || p == 'X') base = 16, i = 2;
        else if (p == 'o' || p == 'O') base = 8, i = 2;
        else if (p == 'b' || p == 'B') base = 2, i = 2;
    }
    // The check for `.`, e and E runs only in base 10, because e is a digit in hex.
    if (base == 10 && std::memchr(digits, '.', n) == nullptr && std::memchr(digits, 'e', n) == nullptr &&
        std::memchr(digits, 'E', n) == nullptr) {
        // decimal integer
    } else if (base == 10) {
        c->value_kind = ConstantKind::Float;
        c->float_value = parse_float(digits, n);
        return c;
    }
    c->value_kind = ConstantKind::Int;
    uint64_t v = 0;
    bool fits = true;
    for (; i < n; ++i) {
        char d = digits[i];
        // `d | 0x20` lower-cases A to F, so 'F' gives 15.
        unsigned digit = d <= '9' ? static_cast<unsigned>(d - '0')
                                  : static_cast<unsigned>((d | 0x20) - 'a' + 10);
        // The test comes before the multiply. If v > (UINT64_MAX - digit) / base, then v*base +
        // digit would pass UINT64_MAX, so int_fits becomes false and int_value 0, leaving value as
        // the only record of the number.
        if (v > (UINT64_MAX - digit) / static_cast<unsigned>(base)) {
            fits = false;
            break;
        }
        v = v * static_cast<unsigned>(base) + digit;
    }
    c->int_fits = fits;
    c->int_value = fits ? v : 0;
    return c;
}

}  // namespace vorn::python
