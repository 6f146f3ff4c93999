// Statements: blocks, simple statements (assignments among them), compound
// statements, imports, type aliases and parameter lists.
#include <vector>

#include "python/parser_impl.h"

namespace vorn::python {

namespace {

// Maps an augmented-assignment token to its binary operator and returns true; for any other token
// it returns false and leaves op unwritten. expression_statement relies on that false result to
// move on to annotation and plain-expression handling. For example, `x //= 2` arrives here as
// DoubleSlashEqual and sets op to FloorDiv.
bool augmented_operator(TokenType t, BinaryOperator& op) {
    switch (t) {
        case TokenType::PlusEqual: op = BinaryOperator::Add; return true;
        case TokenType::MinEqual: op = BinaryOperator::Sub; return true;
        case TokenType::StarEqual: op = BinaryOperator::Mult; return true;
        case TokenType::AtEqual: op = BinaryOperator::MatMult; return true;
        case TokenType::SlashEqual: op = BinaryOperator::Div; return true;
        case TokenType::PercentEqual: op = BinaryOperator::Mod; return true;
        case TokenType::AmperEqual: op = BinaryOperator::BitAnd; return true;
        case TokenType::VBarEqual: op = BinaryOperator::BitOr; return true;
        case TokenType::CircumflexEqual: op = BinaryOperator::BitXor; return true;
        case TokenType::LeftShiftEqual: op = BinaryOperator::LShift; return true;
        case TokenType::RightShiftEqual: op = BinaryOperator::RShift; return true;
        case TokenType::DoubleStarEqual: op = BinaryOperator::Pow; return true;
        case TokenType::DoubleSlashEqual: op = BinaryOperator::FloorDiv; return true;
        default: return false;
    }
}

}  // namespace

// Parses whole statements until the token `end` is current; each statement() call pushes its nodes
// onto m_scratch for the caller to take. The mark argument is not used here. block() calls this
// with Dedent as `end`, so the loop test stops on that Dedent before the check below ever sees it.
bool Parser::statements_until(TokenType end, size_t mark) {
    (void)mark;
    while (!at(end)) {
        TokenType t = type();
        // Reaching end of input, an error token, or a dedent that is not the awaited `end` means
        // the suite closed early. Failing here stops the loop instead of letting statement() spin
        // on a token it cannot consume.
        if (t == TokenType::EndMarker || t == TokenType::Error || t == TokenType::Dedent) {
            fail_generic();
            return false;
        }
        if (!statement(mark)) return false;
    }
    return true;
}

// Chooses between compound and simple statements by the current token alone. On success exactly
// one node is pushed for a compound statement, while simple_statements may push several. It
// returns false after any failure, and the failure state is already set by the callee.
bool Parser::statement(size_t mark) {
    switch (type()) {
        case TokenType::KwDef:
        case TokenType::At:
        case TokenType::KwClass:
        case TokenType::KwIf:
        case TokenType::KwWith:
        case TokenType::KwFor:
        case TokenType::KwTry:
        case TokenType::KwWhile:
            break;
        // `async` counts as compound only before def, with or for; any other follower, such as an
        // await expression, goes down the simple-statement path.
        case TokenType::KwAsync: {
            TokenType next = peek(1).type;
            if (next != TokenType::KwDef && next != TokenType::KwWith && next != TokenType::KwFor) {
                return simple_statements(mark);
            }
            break;
        }
        case TokenType::Name:
            // `match` is a soft keyword, so `match = 3` or `match(x)` must stay ordinary
            // statements. looks_like_match settles this with a trial parse that leaves the
            // position unchanged.
            if (at_soft_keyword("match") && looks_like_match()) break;
            return simple_statements(mark);
        default:
            return simple_statements(mark);
    }
    Stmt* s = compound_statement();
    if (!s) return false;
    push(s);
    return true;
}

// The DepthGuard bounds recursion through nested suites: too_deep() makes deeply nested input fail
// with nullptr instead of exhausting the stack. start is taken before any keyword is consumed, so
// an async statement's node begins at `async`.
Stmt* Parser::compound_statement() {
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    uint32_t start = tok().start;
    switch (type()) {
        // Undecorated definitions pass the current scratch size with has_decorators false, so no
        // decorator list is ever taken from the stack.
        case TokenType::KwDef: return function_def(m_scratch.size(), start, false);
        case TokenType::At: return decorated();
        case TokenType::KwClass: return class_def(m_scratch.size(), start, false);
        case TokenType::KwIf: return if_stmt(false);
        case TokenType::KwWith: return with_stmt(start, false);
        case TokenType::KwFor: return for_stmt(start, false);
        case TokenType::KwTry: return try_stmt();
        case TokenType::KwWhile: return while_stmt();
        // For `async def`, function_def consumes `async` itself. For with and for, `async` is
        // skipped here and the flag is passed on, while start still points at `async`.
        case TokenType::KwAsync: {
            TokenType next = peek(1).type;
            if (next == TokenType::KwDef) return function_def(m_scratch.size(), start, false);
            advance();
            if (next == TokenType::KwWith) return with_stmt(start, true);
            return for_stmt(start, true);
        }
        // statement() sends every token type outside the cases above to simple_statements, so it
        // reaches this default only for a Name that looks_like_match accepted.
        default: return match_stmt();
    }
}

// Parses one or more simple statements joined by `;` on a single logical line, pushing each one. A
// trailing semicolon is allowed: `a; b;` followed by a newline gives two statements and stops at
// the newline.
bool Parser::simple_statements(size_t mark) {
    (void)mark;
    for (;;) {
        Stmt* s = simple_statement();
        if (!s) return false;
        push(s);
        if (accept(TokenType::Semi)) {
            if (at(TokenType::Newline)) break;
            continue;
        }
        break;
    }
    // The line must end in a newline. For example, `x = 1 y` stops after `x = 1`, finds `y` here
    // and fails.
    if (!accept(TokenType::Newline)) {
        fail_generic();
        return false;
    }
    return true;
}

// A suite is either an indented block (Newline, Indent, statements, Dedent) or simple statements
// on the same line, as in `if x: pass`. Statements collect on m_scratch above the mark and are
// taken off as one list. On failure it returns an empty list, so callers test failed() rather than
// the result.
NodeList<Stmt> Parser::block(const char* what, const Token& keyword) {
    size_t mark = m_scratch.size();
    if (accept(TokenType::Newline)) {
        // A newline with no indent after it, as in `def f():` followed by an unindented line, is
        // reported as an indentation error that names the construct and its keyword token.
        if (!at(TokenType::Indent)) {
            indentation_error(what, keyword);
            return {};
        }
        advance();
        if (!statements_until(TokenType::Dedent, mark)) return {};
        // This consumes the Dedent that ended statements_until, so the caller resumes at the first
        // token after the suite.
        advance();
    } else if (!simple_statements(mark)) {
        return {};
    }
    return take<Stmt>(mark);
}

// start is read before the keyword is consumed, so every node below spans from its keyword.
Stmt* Parser::simple_statement() {
    uint32_t start = tok().start;
    switch (type()) {
        case TokenType::KwPass:
            advance();
            return make<Pass>(NodeKind::Pass, start);
        case TokenType::KwBreak:
            advance();
            return make<Break>(NodeKind::Break, start);
        case TokenType::KwContinue:
            advance();
            return make<Continue>(NodeKind::Continue, start);
        case TokenType::KwReturn: {
            advance();
            const Expr* value = nullptr;
            // A bare `return` leaves value null. A leading Star is accepted so that `return *a, b`
            // parses; star_expressions builds the tuple.
            if (starts_expression(type()) || at(TokenType::Star)) {
                if (!(value = star_expressions())) return nullptr;
            }
            auto* r = make<Return>(NodeKind::Return, start);
            r->value = value;
            return r;
        }
        case TokenType::KwRaise: {
            advance();
            const Expr* exc = nullptr;
            const Expr* cause = nullptr;
            // A bare `raise` re-raises with both fields null. A `from` clause is only read after
            // an exception expression has been parsed.
            if (starts_expression(type())) {
                if (!(exc = expression())) return nullptr;
                if (accept(TokenType::KwFrom)) {
                    if (!(cause = expression())) return nullptr;
                }
            }
            auto* r = make<Raise>(NodeKind::Raise, start);
            r->exc = exc;
            r->cause = cause;
            return r;
        }
        // Names collect on m_names_scratch from its current size and are then copied into an arena
        // array, so the node's Span stays valid after the scratch vector shrinks back. At least
        // one name is required: `global` alone fails at the first check.
        case TokenType::KwGlobal:
        case TokenType::KwNonlocal: {
            bool global = at(TokenType::KwGlobal);
            advance();
            size_t mark = m_names_scratch.size();
            for (;;) {
                if (!at(TokenType::Name)) return fail_generic();
                m_names_scratch.push_back(identifier(tok()));
                advance();
                if (!accept(TokenType::Comma)) break;
            }
            size_t n = m_names_scratch.size() - mark;
            auto* names = m_arena.array<std::string_view>(n);
            for (size_t i = 0; i < n; ++i) names[i] = m_names_scratch[mark + i];
            m_names_scratch.resize(mark);
            Span<std::string_view> span(names, static_cast<uint32_t>(n));
            if (global) {
                auto* g = make<Global>(NodeKind::Global, start);
                g->names = span;
                return g;
            }
            auto* g = make<Nonlocal>(NodeKind::Nonlocal, start);
            g->names = span;
            return g;
        }
        case TokenType::KwDel: {
            advance();
            Expr* e = star_expressions();
            if (!e) return nullptr;
            size_t mark = m_scratch.size();
            auto* tuple = e->as<Tuple>();
            // An unparenthesized tuple is split, so `del a, b` gets two targets, while `del (a,
            // b)` keeps a single Tuple target.
            if (tuple && !e->parenthesized()) {
                for (const Expr* elt : tuple->elts) push(elt);
            } else {
                push(e);
            }
            // The targets are taken off the scratch stack before validation. Each one is then
            // switched to Del context, and a target that set_context refuses makes the statement
            // fail.
            NodeList<Expr> targets = take<Expr>(mark);
            for (const Expr* t : targets) {
                if (!set_context(const_cast<Expr*>(t), ExprContext::Del)) return nullptr;
            }
            auto* d = make<Delete>(NodeKind::Delete, start);
            d->targets = targets;
            return d;
        }
        case TokenType::KwAssert: {
            advance();
            const Expr* test = expression();
            if (!test) return nullptr;
            const Expr* msg = nullptr;
            // The message expression is optional: `assert x` leaves msg null, and `assert x, "m"`
            // fills it.
            if (accept(TokenType::Comma)) {
                if (!(msg = expression())) return nullptr;
            }
            auto* a = make<Assert>(NodeKind::Assert, start);
            a->test = test;
            a->msg = msg;
            return a;
        }
        case TokenType::KwImport: return import_name();
        case TokenType::KwFrom: return import_from();
        case TokenType::KwYield: {
            Expr* y = yield_expr();
            if (!y) return nullptr;
            // A yield used as a statement cannot be assigned to, so `yield x = 1` fails with the
            // yield node's range. The form `x = yield y` is handled by expression_statement
            // instead.
            if (at(TokenType::Equal)) return fail_node("assignment to yield expression not possible", y);
            auto* s = make<ExprStmt>(NodeKind::Expr, start);
            s->value = y;
            return s;
        }
        case TokenType::Name:
            // `type` starts an alias only when a Name follows and then `=` or `[`. `type X = int`
            // and `type X[T] = list[T]` go to type_alias, while `type(x)` and `type = 3` stay
            // expression statements.
            if (at_soft_keyword("type") && peek(1).type == TokenType::Name) {
                TokenType third = peek(2).type;
                if (third == TokenType::Equal || third == TokenType::LSqb) return type_alias();
            }
            return expression_statement();
        default: return expression_statement();
    }
}

// Parses the left-hand expression first and only then decides the statement kind from the next
// token: `=` makes an assignment chain, an augmented operator makes AugAssign, `:` makes an
// annotation, and anything else makes a plain expression statement. Targets are validated by
// set_context after they have been parsed.
Stmt* Parser::expression_statement() {
    uint32_t start = tok().start;
    Expr* e = star_expressions();
    if (!e) return nullptr;
    BinaryOperator op;
    // Chained assignment: for `a = b = c`, `a` is pushed, then `b` is parsed and, being followed
    // by `=`, is pushed as a target too. Then `c`, with no `=` after it, becomes the value, giving
    // targets [a, b]. Each operand except the last is a target.
    if (at(TokenType::Equal)) {
        size_t mark = m_scratch.size();
        // set_context rejects a left side that cannot be stored to, and the statement fails at
        // that point.
        if (!set_context(e, ExprContext::Store, true)) return nullptr;
        push(e);
        Expr* value;
        for (;;) {
            advance();
            value = at(TokenType::KwYield) ? yield_expr() : star_expressions();
            if (!value) return nullptr;
            if (!at(TokenType::Equal)) break;
            if (!set_context(value, ExprContext::Store, true)) return nullptr;
            push(value);
        }
        auto* a = make<Assign>(NodeKind::Assign, start);
        a->targets = take<Expr>(mark);
        a->value = value;
        return a;
    }
    if (augmented_operator(type(), op)) {
        // Only a Name, Attribute or Subscript may take an augmented operator. `a, b += 1` or `f()
        // += 1` fails with the expression's kind named in the message.
        if (!e->is<Name>() && !e->is<Attribute>() && !e->is<Subscript>()) {
            return fail_parts(e->range, "'", expr_name(e), "' is an illegal expression for augmented assignment");
        }
        // The return value is not checked here because the shape test above already limits the
        // target to storable kinds.
        set_context(e, ExprContext::Store);
        advance();
        Expr* value = at(TokenType::KwYield) ? yield_expr() : star_expressions();
        if (!value) return nullptr;
        auto* a = make<AugAssign>(NodeKind::AugAssign, start);
        a->target = e;
        a->op = op;
        a->value = value;
        return a;
    }
    if (at(TokenType::Colon)) {
        bool simple = false;
        // simple is true only for a bare, unparenthesized name: `x: int` gives true, while `(x):
        // int`, `a.b: int` and `a[0]: int` give false. Tuple and list targets get a dedicated
        // message, and any other kind is illegal.
        if (e->is<Name>()) {
            simple = !e->parenthesized();
        } else if (e->is<Attribute>() || e->is<Subscript>()) {
        } else if (e->is<Tuple>() || e->is<List>()) {
            return fail_parts(e->range, "only single target (not ", e->is<Tuple>() ? "tuple" : "list",
                              ") can be annotated");
        } else {
            return fail_node("illegal target for annotation", e);
        }
        set_context(e, ExprContext::Store);
        advance();
        Expr* annotation = expression();
        if (!annotation) return nullptr;
        Expr* value = nullptr;
        // The value is optional, so `x: int` leaves value null. A yield expression may serve as
        // the value.
        if (accept(TokenType::Equal)) {
            value = at(TokenType::KwYield) ? yield_expr() : star_expressions();
            if (!value) return nullptr;
        }
        auto* a = make<AnnAssign>(NodeKind::AnnAssign, start);
        a->target = e;
        a->annotation = annotation;
        a->value = value;
        a->simple = simple;
        return a;
    }
    // This catches statement-style `print "hi"` or `exec code`: a bare, unparenthesized name
    // followed by a token that can start an expression. The reported range runs from the name to
    // the end of that token. `print("hi")` is parsed as a Call and never gets here.
    if (auto* name = e->as<Name>(); name && !e->parenthesized() && (name->id == "print" || name->id == "exec") &&
                                    starts_expression(type())) {
        return fail_parts(ByteRange{e->range.start, tok().end}, "Missing parentheses in call to '", name->id,
                          "'. Did you mean ", name->id == "print" ? "print(...)?" : "exec(...)?");
    }
    auto* s = make<ExprStmt>(NodeKind::Expr, start);
    s->value = e;
    return s;
}

// ---------------------------------------------------------------------------
// Imports

std::string_view Parser::dotted_name() {
    // Reads a dotted module path. When every part is ASCII and the dots touch their neighbours
    // (each dot starts where the previous name ends and the next name starts where the dot ends),
    // the result is a direct slice of m_text. Otherwise the parts are joined from identifier()
    // values and copied into the arena; for example, `a . b` has gaps and so is copied. On failure
    // it returns an empty view, and callers check failed().
    if (!at(TokenType::Name)) return fail_generic(), std::string_view();
    const Token& first = tok();
    uint32_t start = first.start;
    bool plain = !(first.flags & Token::kNonAscii);
    std::string joined(identifier(first));
    advance();
    uint32_t end = first.end;
    while (at(TokenType::Dot)) {
        const Token& dot = tok();
        const Token& next = peek(1);
        // A dot must be followed by a name, so `import a.` fails after consuming the dot.
        if (next.type != TokenType::Name) {
            advance();
            return fail_generic(), std::string_view();
        }
        // A gap around a dot or a non-ASCII part means the source text is no longer the joined
        // name, so the slice shortcut is turned off.
        if (dot.start != end || next.start != dot.end || (next.flags & Token::kNonAscii)) plain = false;
        advance();
        joined += '.';
        joined += identifier(tok());
        end = tok().end;
        advance();
    }
    if (plain) return m_text.substr(start, end - start);
    return m_arena.copy(joined);
}

// Each comma-separated `dotted.name [as alias]` becomes an Alias starting at its dotted name, with
// asname left empty when absent. For example, `import a.b as c, d` gives two aliases.
Stmt* Parser::import_name() {
    uint32_t start = tok().start;
    advance();
    size_t mark = m_scratch.size();
    for (;;) {
        uint32_t astart = tok().start;
        std::string_view name = dotted_name();
        // dotted_name reports failure through the parser's failure state, so that state is checked
        // here rather than the returned view.
        if (failed()) return nullptr;
        std::string_view asname;
        if (accept(TokenType::KwAs)) {
            if (!at(TokenType::Name)) return fail_generic();
            asname = identifier(tok());
            advance();
        }
        auto* a = make<Alias>(NodeKind::Alias, astart);
        a->name = name;
        a->asname = asname;
        push(a);
        if (!accept(TokenType::Comma)) break;
    }
    auto* i = make<Import>(NodeKind::Import, start);
    i->names = take<Alias>(mark);
    return i;
}

// level counts the leading dots. An Ellipsis token counts three because `...` arrives as a single
// token, so `from ....x` reads as Ellipsis plus Dot and gives level 4.
Stmt* Parser::import_from() {
    uint32_t start = tok().start;
    advance();
    uint32_t level = 0;
    for (;;) {
        if (accept(TokenType::Dot)) {
            level += 1;
        } else if (accept(TokenType::Ellipsis)) {
            level += 3;
        } else {
            break;
        }
    }
    std::string_view module;
    if (at(TokenType::Name)) {
        module = dotted_name();
        if (failed()) return nullptr;
    } else if (level == 0) {
        return fail_generic();
    }
    if (!expect(TokenType::KwImport, "import")) return nullptr;
    size_t mark = m_scratch.size();
    // A star import becomes a single alias named `*`, and no parentheses are accepted around it.
    if (at(TokenType::Star)) {
        uint32_t astart = tok().start;
        advance();
        auto* a = make<Alias>(NodeKind::Alias, astart);
        a->name = "*";
        push(a);
    } else {
        // With parentheses, a trailing comma before `)` is allowed, as in `from a import (b, c,)`.
        // Without them, a comma directly before the newline gets its own message; any other token
        // after a comma must be the next name.
        bool parens = accept(TokenType::LPar);
        for (;;) {
            if (!at(TokenType::Name)) return fail_generic();
            uint32_t astart = tok().start;
            std::string_view name = identifier(tok());
            advance();
            std::string_view asname;
            if (accept(TokenType::KwAs)) {
                if (!at(TokenType::Name)) return fail_generic();
                asname = identifier(tok());
                advance();
            }
            // This sets m_barry when the module text is exactly `__future__` and the imported name
            // matches. The test compares only those two strings and does not look at level.
            if (module == "__future__" && name == "barry_as_FLUFL") m_barry = true;
            auto* a = make<Alias>(NodeKind::Alias, astart);
            a->name = name;
            a->asname = asname;
            push(a);
            if (!accept(TokenType::Comma)) break;
            if (parens && at(TokenType::RPar)) break;
            if (!parens && at(TokenType::Newline)) {
                return fail("trailing comma not allowed without surrounding parentheses", tok());
            }
        }
        if (parens && !expect(TokenType::RPar, ")")) return nullptr;
    }
    auto* i = make<ImportFrom>(NodeKind::ImportFrom, start);
    i->module = module;
    i->names = take<Alias>(mark);
    i->level = level;
    return i;
}

// ---------------------------------------------------------------------------
// Definitions

Stmt* Parser::decorated() {
    // Each `@expr` line pushes its expression onto m_scratch above mark. start is read after the
    // decorators, so the resulting node begins at `def`, `async` or `class` rather than at the
    // first `@`. The mark is handed on so that the definition can take the decorators after its
    // own parts.
    size_t mark = m_scratch.size();
    while (at(TokenType::At)) {
        advance();
        Expr* e = named_expression();
        if (!e) return nullptr;
        // Each decorator must end its line; `@a @b` on one line fails here.
        if (!accept(TokenType::Newline)) return fail_generic();
        push(e);
    }
    uint32_t start = tok().start;
    if (at(TokenType::KwDef) || (at(TokenType::KwAsync) && peek(1).type == TokenType::KwDef)) {
        return function_def(mark, start, true);
    }
    if (at(TokenType::KwClass)) return class_def(mark, start, true);
    return fail_generic();
}

// Reads, in order: an optional `async`, `def`, the name, optional type parameters, the
// parenthesised parameters, an optional `->` annotation, a colon and the body. The decorator list
// is taken last: everything the parameters and body pushed above the decorators has already been
// taken off by then, so the decorators are once more the top of the stack.
Stmt* Parser::function_def(size_t decorators_mark, uint32_t start, bool has_decorators) {
    bool is_async = accept(TokenType::KwAsync);
    const Token& def = tok();
    advance();
    if (!at(TokenType::Name)) return fail_generic();
    std::string_view name = identifier(tok());
    advance();
    NodeList<TypeParam> tparams;
    // `def f[T](x: T)` reads its type parameters before the opening parenthesis.
    if (at(TokenType::LSqb)) {
        tparams = type_params();
        if (failed()) return nullptr;
    }
    if (!expect(TokenType::LPar, "(")) return nullptr;
    Arguments* args = parameters(false);
    if (!args || !expect(TokenType::RPar, ")")) return nullptr;
    const Expr* returns = nullptr;
    if (accept(TokenType::RArrow)) {
        if (!(returns = expression())) return nullptr;
    }
    if (!expect(TokenType::Colon, ":")) return nullptr;
    NodeList<Stmt> body = block("function definition", def);
    if (failed()) return nullptr;
    auto* f = make<FunctionDef>(is_async ? NodeKind::AsyncFunctionDef : NodeKind::FunctionDef, start);
    f->name = name;
    f->args = args;
    f->body = body;
    f->returns = returns;
    f->type_params = tparams;
    if (has_decorators) f->decorator_list = take<Expr>(decorators_mark);
    return f;
}

// The base list reuses call-argument parsing, so in `class A(B, metaclass=M)` the positional
// arguments become bases and the keyword arguments become keywords. Without parentheses, both
// fields stay as their defaults.
Stmt* Parser::class_def(size_t decorators_mark, uint32_t start, bool has_decorators) {
    const Token& kw = tok();
    advance();
    if (!at(TokenType::Name)) return fail_generic();
    std::string_view name = identifier(tok());
    advance();
    NodeList<TypeParam> tparams;
    if (at(TokenType::LSqb)) {
        tparams = type_params();
        if (failed()) return nullptr;
    }
    Call* args = nullptr;
    if (at(TokenType::LPar)) {
        if (!(args = call(nullptr, tok().start))) return nullptr;
    }
    if (!expect(TokenType::Colon, ":")) return nullptr;
    NodeList<Stmt> body = block("class definition", kw);
    if (failed()) return nullptr;
    auto* c = make<ClassDef>(NodeKind::ClassDef, start);
    c->name = name;
    if (args) {
        c->bases = args->args;
        c->keywords = args->keywords;
    }
    c->body = body;
    c->type_params = tparams;
    if (has_decorators) c->decorator_list = take<Expr>(decorators_mark);
    return c;
}

// Reads one parameter name and its optional annotation. Lambdas never read an annotation, because
// their `:` ends the parameter list. star_annotation lets only `*args: *Ts` take a starred
// annotation.
Arg* Parser::parameter(bool lambda, bool star_annotation) {
    if (!at(TokenType::Name)) return fail_generic();
    const Token& t = tok();
    std::string_view name = identifier(t);
    advance();
    const Expr* annotation = nullptr;
    if (!lambda && accept(TokenType::Colon)) {
        annotation = star_annotation && at(TokenType::Star) ? star_expression() : expression();
        if (!annotation) return nullptr;
    }
    auto* a = make<Arg>(NodeKind::Arg, t.start);
    a->arg = name;
    a->annotation = annotation;
    return a;
}

// Pops every entry above mark off m_defaults into an arena array and shrinks the stack back to
// mark. Keyword-only entries can be null, since those parameters record an entry even without a
// default.
NodeList<Expr> Parser::take_defaults(size_t mark) {
    size_t n = m_defaults.size() - mark;
    auto** items = m_arena.array<const Expr*>(n);
    for (size_t i = 0; i < n; ++i) items[i] = static_cast<const Expr*>(m_defaults[mark + i]);
    m_defaults.resize(mark);
    return NodeList<Expr>(items, static_cast<uint32_t>(n));
}

// Arg nodes go onto m_scratch in source order, and slash_at and kwonly_at record the stack
// positions that separate positional-only, regular and keyword-only parameters. Trace `def f(a,
// b=1, /, c=2, *, d, e=3, **k)`: the scratch stack gets a, b, c, d, e, with slash_at 2 and
// kwonly_at 3. m_defaults gets 1, 2, then null and 3. The result is posonlyargs [a, b], args [c],
// defaults [1, 2], kwonlyargs [d, e] and kw_defaults [null, 3].
Arguments* Parser::parameters(bool lambda) {
    TokenType end = lambda ? TokenType::Colon : TokenType::RPar;
    uint32_t start = tok().start;
    size_t args_mark = m_scratch.size();
    size_t defaults_mark = m_defaults.size();
    size_t slash_at = SIZE_MAX;
    size_t kwonly_at = SIZE_MAX;
    size_t kw_defaults_at = SIZE_MAX;
    bool seen_default = false;
    const Arg* vararg = nullptr;
    const Arg* kwarg = nullptr;
    while (!at(end)) {
        // Nothing may follow `**kwargs`: `def f(**k, a)` fails. A trailing comma still works,
        // because the loop test sees the end token first.
        if (kwarg) return fail("arguments cannot follow var-keyword argument", tok());
        if (at(TokenType::Slash)) {
            if (kwonly_at != SIZE_MAX) return fail("/ must be ahead of *", tok());
            if (slash_at != SIZE_MAX) return fail("/ may appear only once", tok());
            // `def f(/)` fails, because `/` needs at least one parameter already on the stack
            // above args_mark.
            if (m_scratch.size() == args_mark) return fail("at least one argument must precede /", tok());
            slash_at = m_scratch.size();
            advance();
        } else if (at(TokenType::Star)) {
            if (kwonly_at != SIZE_MAX) return fail("* argument may appear only once", tok());
            const Token& star = tok();
            advance();
            if (at(TokenType::Name)) {
                if (!(vararg = parameter(lambda, true))) return nullptr;
                if (at(TokenType::Equal)) return fail("var-positional argument cannot have default value", tok());
            } else {
                // A bare `*` must be followed by a comma and a name, so `def f(*)` and `def f(*,
                // **k)` both fail.
                bool named_follow = at(TokenType::Comma) && peek(1).type == TokenType::Name;
                if (!named_follow) return fail("named arguments must follow bare *", star);
            }
            // Parameters after `*` or `*args` are keyword-only from here on. The vararg itself is
            // held separately and never goes onto the stack.
            kwonly_at = m_scratch.size();
            kw_defaults_at = m_defaults.size();
        } else if (at(TokenType::DoubleStar)) {
            advance();
            if (!(kwarg = parameter(lambda, false))) return nullptr;
            if (at(TokenType::Equal)) return fail("var-keyword argument cannot have default value", tok());
        } else if (at(TokenType::Name)) {
            Arg* a = parameter(lambda, false);
            if (!a) return nullptr;
            const Expr* value = nullptr;
            if (at(TokenType::Equal)) {
                const Token& eq = tok();
                advance();
                // An `=` with no expression after it, as in `def f(a=)` or `def f(a=, b)`, is
                // reported at the `=` token.
                if (at(TokenType::Comma) || at(end)) return fail("expected default value expression", eq);
                if (!(value = expression())) return nullptr;
            }
            // Before `*`, only the defaults that are present are recorded, and once one has
            // appeared every later positional parameter needs one, so `def f(a=1, b)` fails. After
            // `*`, each parameter records an entry (null when it has no default), which keeps
            // kw_defaults aligned one to one with kwonlyargs.
            if (kwonly_at == SIZE_MAX) {
                if (value) {
                    m_defaults.push_back(value);
                    seen_default = true;
                } else if (seen_default) {
                    return fail_node("parameter without a default follows parameter with a default", a);
                }
            } else {
                m_defaults.push_back(value);
            }
            push(a);
        } else if (at(TokenType::LPar) && kwonly_at == SIZE_MAX) {
            return fail(lambda ? "Lambda expression parameters cannot be parenthesized"
                               : "Function parameters cannot be parenthesized",
                        tok());
        } else {
            return fail_generic();
        }
        if (!accept(TokenType::Comma)) break;
    }
    // A missing comma ends the loop early, so anything left before the end token is reported as an
    // expected `)` for functions or `:` for lambdas.
    if (!at(end)) {
        if (!lambda) return expect_failed(")"), nullptr;
        return expect_failed(":"), nullptr;
    }
    auto* a = make<Arguments>(NodeKind::Arguments, start);
    // Without a `*`, both keyword-only boundaries move to the current stack tops, so kwonlyargs
    // and kw_defaults come out empty.
    if (kwonly_at == SIZE_MAX) kwonly_at = m_scratch.size();
    if (kw_defaults_at == SIZE_MAX) kw_defaults_at = m_defaults.size();
    // Take the lists off the scratch stacks from the top down.
    a->kw_defaults = take_defaults(kw_defaults_at);
    a->defaults = take_defaults(defaults_mark);
    a->kwonlyargs = take<Arg>(kwonly_at);
    if (slash_at != SIZE_MAX) {
        a->args = take<Arg>(slash_at);
        a->posonlyargs = take<Arg>(args_mark);
    } else {
        a->args = take<Arg>(args_mark);
    }
    a->vararg = vararg;
    a->kwarg = kwarg;
    return a;
}

// Called with `[` current. Each entry is `*Ts` (TypeVarTuple), `**P` (ParamSpec) or `T[: bound][=
// default]` (TypeVar), with entries pushed onto m_scratch and a trailing comma allowed. An empty
// `[]` fails with a range running from `[` to `]`. On failure it returns an empty list, so callers
// check failed().
NodeList<TypeParam> Parser::type_params() {
    const Token& open = tok();
    advance();
    if (at(TokenType::RSqb)) {
        fail("Type parameter list cannot be empty", ByteRange{open.start, tok().end});
        return {};
    }
    size_t mark = m_scratch.size();
    for (;;) {
        uint32_t start = tok().start;
        if (accept(TokenType::Star)) {
            if (!at(TokenType::Name)) return fail_generic(), NodeList<TypeParam>();
            std::string_view name = identifier(tok());
            advance();
            // A bound is refused for a TypeVarTuple, and likewise for a ParamSpec below, each with
            // its own message pointing at the colon.
            if (at(TokenType::Colon)) return fail("cannot use bound with TypeVarTuple", tok()), NodeList<TypeParam>();
            const Expr* def = nullptr;
            // Because of short-circuit evaluation, a default is parsed only after `=` is accepted.
            // A TypeVarTuple default may be starred, as in `*Ts = *tuple[int]`.
            if (accept(TokenType::Equal) && !(def = star_expression())) return {};
            auto* t = make<TypeVarTuple>(NodeKind::TypeVarTuple, start);
            t->name = name;
            t->default_value = def;
            push(t);
        } else if (accept(TokenType::DoubleStar)) {
            if (!at(TokenType::Name)) return fail_generic(), NodeList<TypeParam>();
            std::string_view name = identifier(tok());
            advance();
            if (at(TokenType::Colon)) return fail("cannot use bound with ParamSpec", tok()), NodeList<TypeParam>();
            const Expr* def = nullptr;
            if (accept(TokenType::Equal) && !(def = expression())) return {};
            auto* t = make<ParamSpec>(NodeKind::ParamSpec, start);
            t->name = name;
            t->default_value = def;
            push(t);
        } else {
            if (!at(TokenType::Name)) return fail_generic(), NodeList<TypeParam>();
            std::string_view name = identifier(tok());
            advance();
            const Expr* bound = nullptr;
            const Expr* def = nullptr;
            if (accept(TokenType::Colon) && !(bound = expression())) return {};
            if (accept(TokenType::Equal) && !(def = expression())) return {};
            auto* t = make<TypeVar>(NodeKind::TypeVar, start);
            t->name = name;
            t->bound = bound;
            t->default_value = def;
            push(t);
        }
        if (!accept(TokenType::Comma)) break;
        if (at(TokenType::RSqb)) break;
    }
    if (!expect(TokenType::RSqb, "]")) return {};
    return take<TypeParam>(mark);
}

Stmt* Parser::type_alias() {
    uint32_t start = tok().start;
    advance();
    // simple_statement has already seen a Name after `type`, so the current token is taken as the
    // alias name without a check, and it is built in Store context.
    Name* name = name_node(tok(), ExprContext::Store);
    advance();
    NodeList<TypeParam> tparams;
    if (at(TokenType::LSqb)) {
        tparams = type_params();
        if (failed()) return nullptr;
    }
    if (!expect(TokenType::Equal, "=")) return nullptr;
    Expr* value = expression();
    if (!value) return nullptr;
    auto* t = make<TypeAlias>(NodeKind::TypeAlias, start);
    t->name = name;
    t->type_params = tparams;
    t->value = value;
    return t;
}

// ---------------------------------------------------------------------------
// Compound statements

Stmt* Parser::if_stmt(bool) {
    // An elif chain is read in a loop, not by recursion: a long chain must not
    // cost stack. Each elif becomes an If in the orelse of the one before.
    size_t mark = m_if_clauses.size();
    // orelse receives the else block of the last clause only. Every clause's test and body are
    // buffered on m_if_clauses above mark, and the If nodes are built after the whole chain has
    // been read.
    NodeList<Stmt> orelse;
    for (;;) {
        const Token& kw = tok();
        bool elif = kw.type == TokenType::KwElif;
        uint32_t start = kw.start;
        advance();
        Expr* test = named_expression();
        if (!test || !expect(TokenType::Colon, ":")) return nullptr;
        NodeList<Stmt> body = block(elif ? "'elif' statement" : "'if' statement", kw);
        if (failed()) return nullptr;
        m_if_clauses.push_back(IfClause{start, test, body});
        if (at(TokenType::KwElif)) continue;
        orelse = else_block();
        if (failed()) return nullptr;
        break;
    }
    If* result = nullptr;
    // The nodes are built from the last clause back to the first. For `if a: x` / `elif b: y` /
    // `else: z`, the first pass builds If(b) with orelse [z] and is_elif true. The second builds
    // If(a), whose orelse holds only the If(b) node, with is_elif false. Every clause except the
    // first is marked as an elif.
    for (size_t i = m_if_clauses.size(); i-- > mark;) {
        const IfClause& clause = m_if_clauses[i];
        auto* s = make<If>(NodeKind::If, clause.start);
        s->test = clause.test;
        s->body = clause.body;
        s->is_elif = i > mark;
        if (result) {
            auto** one = m_arena.array<const Stmt*>(1);
            one[0] = result;
            s->orelse = NodeList<Stmt>(one, 1);
        } else {
            s->orelse = orelse;
        }
        result = s;
    }
    // Nested if statements inside a body push and pop their own entries above this mark while the
    // chain is read, so shrinking back to mark hands the buffer back just as it was found.
    m_if_clauses.resize(mark);
    return result;
}

// With no `else`, it returns an empty list and consumes nothing. A failure inside also yields an
// empty list, so callers check failed().
NodeList<Stmt> Parser::else_block() {
    if (!at(TokenType::KwElse)) return {};
    const Token& kw = tok();
    advance();
    if (!expect(TokenType::Colon, ":")) return {};
    return block("'else' statement", kw);
}

Stmt* Parser::while_stmt() {
    const Token& kw = tok();
    uint32_t start = kw.start;
    advance();
    // The condition is a named expression, so `while (n := f()):` is accepted. An `else` suite may
    // follow the body.
    Expr* test = named_expression();
    if (!test || !expect(TokenType::Colon, ":")) return nullptr;
    NodeList<Stmt> body = block("'while' statement", kw);
    if (failed()) return nullptr;
    NodeList<Stmt> orelse = else_block();
    if (failed()) return nullptr;
    auto* w = make<While>(NodeKind::While, start);
    w->test = test;
    w->body = body;
    w->orelse = orelse;
    return w;
}

// start comes from the caller so that `async for` begins at `async`, while kw is the `for` token
// used in indentation messages. The target is read with star_targets and switched to Store context
// before `in` is required.
Stmt* Parser::for_stmt(uint32_t start, bool is_async) {
    const Token& kw = tok();
    if (!expect(TokenType::KwFor, "for")) return nullptr;
    Expr* target = star_targets();
    if (!target || !set_context(target, ExprContext::Store)) return nullptr;
    if (!expect(TokenType::KwIn, "in")) return nullptr;
    Expr* iter = star_expressions();
    if (!iter || !expect(TokenType::Colon, ":")) return nullptr;
    NodeList<Stmt> body = block("'for' statement", kw);
    if (failed()) return nullptr;
    NodeList<Stmt> orelse = else_block();
    if (failed()) return nullptr;
    auto* f = make<For>(is_async ? NodeKind::AsyncFor : NodeKind::For, start);
    f->target = target;
    f->iter = iter;
    f->body = body;
    f->orelse = orelse;
    return f;
}

// Reads items of the form `expr [as target]` and pushes each one. After a target, only `,`, `)` or
// `:` may follow, so `with a as b c:` fails. In parenthesised mode a trailing comma before `)` is
// allowed. The mark argument is not used.
bool Parser::with_items(size_t mark, bool parenthesized) {
    (void)mark;
    for (;;) {
        uint32_t start = tok().start;
        Expr* e = expression();
        if (!e) return false;
        Expr* target = nullptr;
        if (accept(TokenType::KwAs)) {
            target = star_target();
            if (!target) return false;
            if (!set_context(target, ExprContext::Store)) return false;
            TokenType t = type();
            if (t != TokenType::Comma && t != TokenType::RPar && t != TokenType::Colon) return fail_generic(), false;
        }
        auto* item = make<WithItem>(NodeKind::WithItem, start);
        item->context_expr = e;
        item->optional_vars = target;
        push(item);
        if (!accept(TokenType::Comma)) break;
        if (parenthesized && at(TokenType::RPar)) break;
    }
    return true;
}

Stmt* Parser::with_stmt(uint32_t start, bool is_async) {
    const Token& kw = tok();
    advance();
    size_t mark = m_scratch.size();
    bool done = false;
    if (at(TokenType::LPar)) {
        // `with (a as b, c):` holds items; `with (a, b) as c:` an expression.
        Mark m = this->mark();
        advance();
        // The parenthesised reading is kept only when items, then `)`, then `:` follow in that
        // order. For `with (a, b) as c:`, the trial reads a and b, then finds `as` instead of the
        // colon after `)`. It rewinds to the `(`, and the second pass reads `(a, b)` as one
        // expression with target c.
        if (with_items(mark, true) && accept(TokenType::RPar) && at(TokenType::Colon)) {
            done = true;
        } else {
            rewind(m);
        }
    }
    if (!done && !with_items(mark, false)) return nullptr;
    if (!expect(TokenType::Colon, ":")) return nullptr;
    NodeList<WithItem> items = take<WithItem>(mark);
    NodeList<Stmt> body = block("'with' statement", kw);
    if (failed()) return nullptr;
    auto* w = make<With>(is_async ? NodeKind::AsyncWith : NodeKind::With, start);
    w->items = items;
    w->body = body;
    return w;
}

// star records which kind of handler came first: -1 for none seen, 0 for `except` and 1 for
// `except*`. Mixing the two is rejected. Handlers collect on m_scratch, and the node becomes
// TryStar only when star is 1.
Stmt* Parser::try_stmt() {
    const Token& kw = tok();
    uint32_t start = kw.start;
    advance();
    if (!expect(TokenType::Colon, ":")) return nullptr;
    NodeList<Stmt> body = block("'try' statement", kw);
    if (failed()) return nullptr;
    size_t mark = m_scratch.size();
    int star = -1;
    while (at(TokenType::KwExcept)) {
        const Token& ekw = tok();
        uint32_t hstart = ekw.start;
        advance();
        bool is_star = accept(TokenType::Star);
        if (star == -1) {
            // The bool converts to 0 or 1 here, so later clauses compare against the first
            // clause's kind.
            star = is_star;
        } else if (star != is_star) {
            return fail("cannot have both 'except' and 'except*' on the same 'try'", ekw);
        }
        Expr* type_expr = nullptr;
        std::string_view name;
        // A bare `except:` catches everything and leaves type_expr null, but `except*:` requires
        // at least one type.
        if (at(TokenType::Colon)) {
            if (is_star) return fail("expected one or more exception types", tok());
        } else {
            uint32_t tstart = tok().start;
            if (!(type_expr = expression())) return nullptr;
            // An unparenthesized list such as `except A, B:` is gathered into a Tuple that starts
            // at the first type, and a trailing comma before the colon is allowed. Adding `as` to
            // such a list fails, with a range that ends at m_prev_end, the end of the token before
            // `as`.
            if (at(TokenType::Comma)) {
                size_t tmark = m_scratch.size();
                push(type_expr);
                while (accept(TokenType::Comma)) {
                    if (at(TokenType::Colon) || at(TokenType::KwAs)) break;
                    Expr* e = expression();
                    if (!e) return nullptr;
                    push(e);
                }
                if (at(TokenType::KwAs)) {
                    return fail("multiple exception types must be parenthesized when using 'as'",
                                ByteRange{tstart, m_prev_end});
                }
                auto* t = make<Tuple>(NodeKind::Tuple, tstart);
                t->elts = take<Expr>(tmark);
                if (!(type_expr = finish(t))) return nullptr;
            }
            if (accept(TokenType::KwAs)) {
                if (!at(TokenType::Name)) return fail_generic();
                name = identifier(tok());
                advance();
            }
        }
        if (!expect(TokenType::Colon, ":")) return nullptr;
        NodeList<Stmt> hbody = block(is_star ? "'except*' statement" : "'except' statement", ekw);
        if (failed()) return nullptr;
        auto* h = make<ExceptHandler>(NodeKind::ExceptHandler, hstart);
        h->type = type_expr;
        h->name = name;
        h->body = hbody;
        push(h);
    }
    NodeList<ExceptHandler> handlers = take<ExceptHandler>(mark);
    NodeList<Stmt> orelse, finalbody;
    // `else` is only read after at least one handler. In `try: ...` followed by `else:`, the
    // `else` is left unread, and with no `finally` the statement fails with the message below.
    if (!handlers.empty()) {
        orelse = else_block();
        if (failed()) return nullptr;
    }
    if (at(TokenType::KwFinally)) {
        const Token& fkw = tok();
        advance();
        if (!expect(TokenType::Colon, ":")) return nullptr;
        finalbody = block("'finally' statement", fkw);
        if (failed()) return nullptr;
    } else if (handlers.empty()) {
        return fail("expected 'except' or 'finally' block", tok());
    }
    auto* t = make<Try>(star == 1 ? NodeKind::TryStar : NodeKind::Try, start);
    t->body = body;
    t->handlers = handlers;
    t->orelse = orelse;
    t->finalbody = finalbody;
    return t;
}

// A cheap test on the next token comes first. Then it trial-parses the subject, or the
// comma-separated subjects, from a saved mark and always rewinds, so no tokens are consumed.
// `match x:` followed by a newline answers true; `match(x)` followed by a newline answers false
// because no colon follows, and `match: int = 3` answers false because `:` cannot start an
// expression.
bool Parser::looks_like_match() {
    TokenType next = peek(1).type;
    if (!starts_expression(next) && next != TokenType::Star) return false;
    Mark m = mark();
    advance();
    Expr* subject = star_named_expression();
    if (subject && at(TokenType::Comma)) {
        while (accept(TokenType::Comma)) {
            if (at(TokenType::Colon)) break;
            if (!star_named_expression()) break;
        }
    }
    // Requiring a newline after the colon means a one-line form such as `match x: pass` is not
    // taken as a match statement.
    bool ok = !failed() && at(TokenType::Colon) && peek(1).type == TokenType::Newline;
    rewind(m);
    return ok;
}

// Several comma-separated subjects become one Tuple starting at the first subject, and a trailing
// comma is allowed, so `match a,:` gives a one-element tuple. A lone starred subject is rejected:
// `match *a:` fails, while `match *a, b:` is accepted. The body must be an indented block of case
// clauses.
Stmt* Parser::match_stmt() {
    const Token& kw = tok();
    uint32_t start = kw.start;
    advance();
    uint32_t sstart = tok().start;
    Expr* subject = star_named_expression();
    if (!subject) return nullptr;
    if (at(TokenType::Comma)) {
        size_t mark = m_scratch.size();
        push(subject);
        while (accept(TokenType::Comma)) {
            if (at(TokenType::Colon)) break;
            Expr* e = star_named_expression();
            if (!e) return nullptr;
            push(e);
        }
        auto* t = make<Tuple>(NodeKind::Tuple, sstart);
        t->elts = take<Expr>(mark);
        if (!(subject = finish(t))) return nullptr;
    } else if (subject->is<Starred>()) {
        return fail_generic();
    }
    if (!expect(TokenType::Colon, ":")) return nullptr;
    if (!accept(TokenType::Newline)) return fail_generic();
    if (!at(TokenType::Indent)) return indentation_error("'match' statement", kw);
    advance();
    size_t mark = m_scratch.size();
    // `case` is a soft keyword. Each clause reads its patterns, an optional `if` guard, a colon
    // and its own block, and pushes one MatchCase.
    while (at_soft_keyword("case")) {
        const Token& ckw = tok();
        uint32_t cstart = ckw.start;
        advance();
        Pattern* p = patterns();
        if (!p) return nullptr;
        const Expr* guard = nullptr;
        if (accept(TokenType::KwIf)) {
            if (!(guard = named_expression())) return nullptr;
        }
        if (!expect(TokenType::Colon, ":")) return nullptr;
        NodeList<Stmt> body = block("'case' statement", ckw);
        if (failed()) return nullptr;
        auto* c = make<MatchCase>(NodeKind::MatchCase, cstart);
        c->pattern = p;
        c->guard = guard;
        c->body = body;
        push(c);
    }
    // A match needs at least one case, and its block must end in a Dedent right after the last
    // case. A non-case statement inside the block therefore fails here.
    if (m_scratch.size() == mark || !accept(TokenType::Dedent)) return fail_generic();
    auto* s = make<Match>(NodeKind::Match, start);
    s->subject = subject;
    s->cases = take<MatchCase>(mark);
    return s;
}

}  // namespace vorn::python
