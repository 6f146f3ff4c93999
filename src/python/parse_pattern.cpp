// Patterns of match statements: literal, capture, wildcard, value, group,
// sequence, mapping, class, star, as and or patterns.
#include "python/parser_impl.h"

namespace vorn::python {

// Parses the pattern list after `case`. A lone pattern comes back unwrapped, but a lone bare `*x`
// is rejected. Once a comma appears, every item goes into one MatchSequence, so `case a, *b:`
// gives MatchSequence [MatchAs a, MatchStar b].
Pattern* Parser::patterns() {
    uint32_t start = tok().start;
    Pattern* first = maybe_star_pattern();
    if (!first) return nullptr;
    if (!at(TokenType::Comma)) {
        if (first->is<MatchStar>()) return fail_generic();
        return first;
    }
    // Records the scratch depth so that only the items pushed below become this sequence's list;
    // anything already on the stack belongs to an enclosing parse.
    size_t mark = m_scratch.size();
    push(first);
    while (accept(TokenType::Comma)) {
        // A trailing comma is allowed when the guard or the case body follows, so `case a,:` is a
        // one-item sequence.
        if (at(TokenType::Colon) || at(TokenType::KwIf)) break;
        Pattern* p = maybe_star_pattern();
        if (!p) return nullptr;
        push(p);
    }
    auto* s = make<MatchSequence>(NodeKind::MatchSequence, start);
    s->patterns = take<Pattern>(mark);
    return s;
}

// Parses `*name` when a star is present and otherwise defers to pattern(). `*_` builds a MatchStar
// whose name is left unset, which marks a wildcard star.
Pattern* Parser::maybe_star_pattern() {
    if (!at(TokenType::Star)) return pattern();
    uint32_t start = tok().start;
    advance();
    if (!at(TokenType::Name)) return fail_generic();
    std::string_view name = identifier(tok());
    advance();
    auto* s = make<MatchStar>(NodeKind::MatchStar, start);
    if (name != "_") s->name = name;
    return s;
}

std::string_view Parser::capture_target() {
    // Failure is reported through the parser state, and the empty view that comes back is
    // meaningless, so callers must check failed() rather than the returned name.
    if (!at(TokenType::Name)) return fail_generic(), std::string_view();
    // `_` is the wildcard, so it cannot be bound as a capture target; this covers both `as _` and
    // `**_`.
    if (text_of(tok()) == "_") return fail("cannot use '_' as a target", tok()), std::string_view();
    std::string_view name = identifier(tok());
    advance();
    return name;
}

// Parses an or-pattern with an optional `as NAME` suffix. The MatchAs starts where the inner
// pattern starts, so its span covers `a | b as x` in full.
Pattern* Parser::pattern() {
    uint32_t start = tok().start;
    Pattern* p = or_pattern();
    if (!p || !accept(TokenType::KwAs)) return p;
    // A non-name target such as `as 1` gets this specific message before capture_target runs.
    if (!at(TokenType::Name)) return fail("invalid pattern target", tok());
    std::string_view name = capture_target();
    if (failed()) return nullptr;
    auto* a = make<MatchAs>(NodeKind::MatchAs, start);
    a->pattern = p;
    a->name = name;
    return a;
}

// Collects `|`-separated closed patterns on the scratch stack. A single alternative is popped and
// returned as it is, so `x` stays a MatchAs, while `a | b` becomes a MatchOr with two patterns.
Pattern* Parser::or_pattern() {
    uint32_t start = tok().start;
    size_t mark = m_scratch.size();
    if (!separated(TokenType::VBar, &Parser::closed_pattern)) return nullptr;
    if (m_scratch.size() - mark == 1) {
        // The scratch stack holds untyped pointers, and this entry was just pushed by
        // closed_pattern, so casting it back to Pattern holds.
        auto* only = static_cast<Pattern*>(const_cast<void*>(m_scratch.back()));
        m_scratch.pop_back();
        return only;
    }
    auto* o = make<MatchOr>(NodeKind::MatchOr, start);
    o->patterns = take<Pattern>(mark);
    return o;
}

// Parses a numeric literal pattern with an optional leading minus and an optional `+`/`-`
// imaginary part. For `-1+2j` it builds BinOp(UnaryOp(USub, 1), Add, 2j); for `5` it returns the
// Constant alone.
Expr* Parser::literal_number_expr() {
    uint32_t start = tok().start;
    bool negative = accept(TokenType::Minus);
    if (!at(TokenType::Number)) return fail_generic();
    const Token& t = tok();
    advance();
    Expr* real = number(t);
    if (negative) {
        auto* u = make<UnaryOp>(NodeKind::UnaryOp, start);
        u->op = UnaryOperator::USub;
        u->operand = real;
        // finish can reject the node, so a null result is passed on.
        if (!(real = finish(u))) return nullptr;
    }
    if (!at(TokenType::Plus) && !at(TokenType::Minus)) return real;
    // With a leading minus the real part is wrapped in a UnaryOp, so the Constant is taken from
    // its operand before its kind is checked.
    const auto* real_number = static_cast<const Constant*>(negative ? static_cast<UnaryOp*>(real)->operand : real);
    // The left side must be real, so `1j+2j` fails here.
    if (real_number->value_kind == ConstantKind::Complex) return fail_node("real number required in complex literal", real_number);
    BinaryOperator op = at(TokenType::Plus) ? BinaryOperator::Add : BinaryOperator::Sub;
    advance();
    if (!at(TokenType::Number)) return fail_generic();
    const Token& it = tok();
    advance();
    Expr* imag = number(it);
    // The right side must be imaginary, so `1+2` fails here.
    if (static_cast<Constant*>(imag)->value_kind != ConstantKind::Complex) {
        return fail_node("imaginary number required in complex literal", imag);
    }
    auto* b = make<BinOp>(NodeKind::BinOp, start);
    b->left = real;
    b->op = op;
    b->right = imag;
    return finish(b);
}

// Reads a dotted name as left-nested Attribute nodes, all starting at the first name: `a.b.c`
// gives Attribute(Attribute(Name a, b), c). The caller must already be on a Name token.
Expr* Parser::name_or_attr() {
    uint32_t start = tok().start;
    Expr* e = name_node(tok(), ExprContext::Load);
    advance();
    while (at(TokenType::Dot)) {
        advance();
        if (!at(TokenType::Name)) return fail_generic();
        std::string_view attr = identifier(tok());
        advance();
        auto* a = make<Attribute>(NodeKind::Attribute, start);
        a->value = e;
        a->attr = attr;
        if (!(e = finish(a))) return nullptr;
    }
    return e;
}

Pattern* Parser::closed_pattern() {
    // Closed patterns nest through groups, sequences, mappings and class arguments, so depth is
    // bounded here before anything is parsed.
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    uint32_t start = tok().start;
    switch (type()) {
        case TokenType::Minus:
        case TokenType::Number: {
            Expr* value = literal_number_expr();
            if (!value) return nullptr;
            auto* v = make<MatchValue>(NodeKind::MatchValue, start);
            v->value = value;
            return v;
        }
        case TokenType::String:
        case TokenType::FStringStart:
        case TokenType::TStringStart: {
            Expr* value = strings();
            if (!value) return nullptr;
            // f-strings and t-strings yield non-Constant nodes, and only plain string literals may
            // be matched.
            if (!value->is<Constant>()) return fail_node("patterns may only match literals and attribute lookups", value);
            auto* v = make<MatchValue>(NodeKind::MatchValue, start);
            v->value = value;
            return v;
        }
        case TokenType::KwNone:
        case TokenType::KwTrue:
        case TokenType::KwFalse: {
            ConstantKind k = at(TokenType::KwNone)   ? ConstantKind::None
                             : at(TokenType::KwTrue) ? ConstantKind::True
                                                     : ConstantKind::False;
            advance();
            auto* s = make<MatchSingleton>(NodeKind::MatchSingleton, start);
            s->value = k;
            return s;
        }
        case TokenType::Name: {
            TokenType next = peek(1).type;
            // A bare `_` is the wildcard: a MatchAs with neither pattern nor name. When `_` is
            // followed by `.`, `(` or `=`, it is treated as an ordinary name instead.
            if (text_of(tok()) == "_" && next != TokenType::Dot && next != TokenType::LPar && next != TokenType::Equal) {
                advance();
                return make<MatchAs>(NodeKind::MatchAs, start);
            }
            Expr* e = name_or_attr();
            if (!e) return nullptr;
            // A name or dotted name followed by `(` is the class being matched, as in
            // `Point(x=1)`.
            if (at(TokenType::LPar)) return class_pattern(e, start);
            if (auto* name = e->as<Name>()) {
                // `name=` is only meaningful inside class arguments, where class_pattern detects
                // it before reaching here.
                if (at(TokenType::Equal)) return fail_generic();
                auto* a = make<MatchAs>(NodeKind::MatchAs, start);
                a->name = name->id;
                return a;
            }
            // A dotted name such as `Color.RED` is compared by value rather than captured.
            auto* v = make<MatchValue>(NodeKind::MatchValue, start);
            v->value = e;
            return v;
        }
        case TokenType::LPar: {
            advance();
            // `()` is an empty sequence pattern.
            if (accept(TokenType::RPar)) return make<MatchSequence>(NodeKind::MatchSequence, start);
            Pattern* first = maybe_star_pattern();
            if (!first) return nullptr;
            // Without a comma, the parentheses only group: `(p)` returns p itself, and `(*x)` is
            // rejected after the `)` is consumed.
            if (!at(TokenType::Comma)) {
                if (!expect(TokenType::RPar, ")")) return nullptr;
                if (first->is<MatchStar>()) return fail_generic();
                return first;
            }
            size_t mark = m_scratch.size();
            push(first);
            while (accept(TokenType::Comma)) {
                // A trailing comma is allowed, so `(p,)` is a one-item sequence.
                if (at(TokenType::RPar)) break;
                Pattern* p = maybe_star_pattern();
                if (!p) return nullptr;
                push(p);
            }
            if (!expect(TokenType::RPar, ")")) return nullptr;
            auto* s = make<MatchSequence>(NodeKind::MatchSequence, start);
            s->patterns = take<Pattern>(mark);
            return s;
        }
        // Square brackets always build a sequence, even for `[p]` or `[]`, and a trailing comma is
        // accepted.
        case TokenType::LSqb: {
            advance();
            size_t mark = m_scratch.size();
            while (!at(TokenType::RSqb)) {
                Pattern* p = maybe_star_pattern();
                if (!p) return nullptr;
                push(p);
                if (!accept(TokenType::Comma)) break;
            }
            if (!expect(TokenType::RSqb, "]")) return nullptr;
            auto* s = make<MatchSequence>(NodeKind::MatchSequence, start);
            s->patterns = take<Pattern>(mark);
            return s;
        }
        case TokenType::LBrace: return mapping_pattern();
        default: return fail_generic();
    }
}

// Parses the arguments after the class expression. Positional patterns go on m_scratch, keyword
// names on m_names_scratch, and keyword patterns on m_defaults, each from its own mark. `C(1,
// x=2)` gives patterns [1], kwd_attrs [x] and kwd_patterns [2].
Pattern* Parser::class_pattern(Expr* cls, uint32_t start) {
    advance();
    size_t positional_mark = m_scratch.size();
    size_t names_mark = m_names_scratch.size();
    size_t keyword_mark = m_defaults.size();
    while (!at(TokenType::RPar)) {
        // A name followed by `=` starts a keyword argument; the two advances step over the name
        // and the `=`.
        if (at(TokenType::Name) && peek(1).type == TokenType::Equal) {
            m_names_scratch.push_back(identifier(tok()));
            advance();
            advance();
            Pattern* p = pattern();
            if (!p) return nullptr;
            m_defaults.push_back(p);
        } else {
            Pattern* p = pattern();
            if (!p) return nullptr;
            // If any keyword pattern has been pushed since the mark, a positional one may not
            // follow, so `C(x=2, 1)` fails.
            if (m_defaults.size() != keyword_mark) return fail_node("positional patterns follow keyword patterns", p);
            push(p);
        }
        if (!accept(TokenType::Comma)) break;
    }
    if (!expect(TokenType::RPar, ")")) return nullptr;
    auto* c = make<MatchClass>(NodeKind::MatchClass, start);
    c->cls = cls;
    c->patterns = take<Pattern>(positional_mark);
    // Names and keyword patterns are pushed in pairs, so this count also gives the number of
    // keyword patterns. Both are copied into arena arrays of that length.
    size_t n = m_names_scratch.size() - names_mark;
    if (n) {
        auto* names = m_arena.array<std::string_view>(n);
        auto** kps = m_arena.array<const Pattern*>(n);
        for (size_t i = 0; i < n; ++i) {
            names[i] = m_names_scratch[names_mark + i];
            kps[i] = static_cast<const Pattern*>(m_defaults[keyword_mark + i]);
        }
        c->kwd_attrs = Span<std::string_view>(names, static_cast<uint32_t>(n));
        c->kwd_patterns = NodeList<Pattern>(kps, static_cast<uint32_t>(n));
    }
    // The shared scratch vectors are cut back to their marks so an enclosing parse sees only its
    // own entries.
    m_names_scratch.resize(names_mark);
    m_defaults.resize(keyword_mark);
    return c;
}

// Parses `{key: pattern, ..., **rest}`. Keys collect on m_scratch and value patterns on
// m_defaults, index by index, and a final `**name` is stored as rest.
Pattern* Parser::mapping_pattern() {
    uint32_t start = tok().start;
    advance();
    size_t keys_mark = m_scratch.size();
    size_t patterns_mark = m_defaults.size();
    std::string_view rest;
    while (!at(TokenType::RBrace)) {
        // A `**rest` entry must come last. Only a trailing comma may follow it, as in `{**r,}`;
        // any further entry fails here.
        if (!rest.empty()) return fail_generic();
        if (accept(TokenType::DoubleStar)) {
            rest = capture_target();
            if (failed()) return nullptr;
        } else {
            Expr* key = nullptr;
            switch (type()) {
                case TokenType::Minus:
                // Numeric keys use the same literal rules as value patterns, so `-1` and `1+2j`
                // are accepted as keys.
                case TokenType::Number: key = literal_number_expr(); break;
                // Only a plain String token is accepted as a key; an f-string start token falls
                // through to the default failure.
                case TokenType::String:
                    key = strings();
                    if (key && !key->is<Constant>()) {
                        return fail_node("patterns may only match literals and attribute lookups", key);
                    }
                    break;
                case TokenType::KwNone:
                case TokenType::KwTrue:
                case TokenType::KwFalse: {
                    uint32_t kstart = tok().start;
                    ConstantKind k = at(TokenType::KwNone)   ? ConstantKind::None
                                     : at(TokenType::KwTrue) ? ConstantKind::True
                                                             : ConstantKind::False;
                    advance();
                    // None, True and False are keys here, so they are built as Constant
                    // expressions rather than MatchSingleton patterns.
                    auto* c = make<Constant>(NodeKind::Constant, kstart);
                    c->value_kind = k;
                    c->height = 1;
                    key = c;
                    break;
                }
                case TokenType::Name:
                    key = name_or_attr();
                    // A bare name would be a capture, which is not allowed as a key; only a dotted
                    // lookup like `K.A` is.
                    if (key && !key->is<Attribute>()) return fail_generic();
                    break;
                default: return fail_generic();
            }
            if (!key) return nullptr;
            if (!expect(TokenType::Colon, ":")) return nullptr;
            Pattern* p = pattern();
            if (!p) return nullptr;
            // Each key is pushed only after its value pattern has parsed, so the two stacks gain
            // one entry each per pair and stay aligned.
            push(key);
            m_defaults.push_back(p);
        }
        if (!accept(TokenType::Comma)) break;
    }
    if (!expect(TokenType::RBrace, "}")) return nullptr;
    auto* m = make<MatchMapping>(NodeKind::MatchMapping, start);
    m->keys = take<Expr>(keys_mark);
    size_t n = m_defaults.size() - patterns_mark;
    // With no key/value pairs, as in `{}` or `{**r}`, patterns stays in its default state.
    if (n) {
        auto** ps = m_arena.array<const Pattern*>(n);
        for (size_t i = 0; i < n; ++i) ps[i] = static_cast<const Pattern*>(m_defaults[patterns_mark + i]);
        m->patterns = NodeList<Pattern>(ps, static_cast<uint32_t>(n));
    }
    m_defaults.resize(patterns_mark);
    // rest stays empty when no `**` entry was present.
    m->rest = rest;
    return m;
}

}  // namespace vorn::python
