// Assignment and del targets: reading them where an expression could not stand
// (for loops and comprehensions, before `in`), and checking an expression read
// in the general way as a target, with CPython's messages for what is not one.
#include "python/parser_impl.h"

namespace vorn::python {

// Reads one target where a general expression would swallow the following `in`. A target is a
// primary, or '*' followed recursively by another target. A second '*' right after the first is
// refused with the generic error.
Expr* Parser::star_target() {
    if (!at(TokenType::Star)) return primary();
    uint32_t start = tok().start;
    advance();
    if (at(TokenType::Star)) return fail_generic();
    // The guard limits long chains such as "* * * x", where each star recurses once.
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    Expr* value = star_target();
    if (!value) return nullptr;
    auto* s = make<Starred>(NodeKind::Starred, start);
    s->value = value;
    return finish(s);
}

// A comma-separated list of targets becomes a Tuple, and a single target without a comma is
// returned bare. The loop stops when the token after a comma cannot begin a target, so "for a, b,
// in y" gives Tuple(a, b) with the trailing comma allowed.
Expr* Parser::star_targets() {
    uint32_t start = tok().start;
    Expr* first = star_target();
    if (!first || !at(TokenType::Comma)) return first;
    size_t mark = m_scratch.size();
    push(first);
    while (accept(TokenType::Comma)) {
        TokenType t = type();
        if (t != TokenType::Name && t != TokenType::LPar && t != TokenType::LSqb && t != TokenType::Star) break;
        Expr* e = star_target();
        if (!e) return nullptr;
        push(e);
    }
    auto* t = make<Tuple>(NodeKind::Tuple, start);
    t->elts = take<Expr>(mark);
    return finish(t);
}

// Names an expression's kind for messages such as "cannot assign to function call". Constants are
// split into None, True, False, ellipsis and other literals.
const char* Parser::expr_name(const Expr* e) {
    switch (e->kind) {
        case NodeKind::Attribute: return "attribute";
        case NodeKind::Subscript: return "subscript";
        case NodeKind::Starred: return "starred";
        case NodeKind::Name: return "name";
        case NodeKind::List: return "list";
        case NodeKind::Tuple: return "tuple";
        case NodeKind::Lambda: return "lambda";
        case NodeKind::Call: return "function call";
        case NodeKind::BoolOp:
        case NodeKind::BinOp:
        case NodeKind::UnaryOp: return "expression";
        case NodeKind::GeneratorExp: return "generator expression";
        case NodeKind::Yield:
        case NodeKind::YieldFrom: return "yield expression";
        case NodeKind::Await: return "await expression";
        case NodeKind::ListComp: return "list comprehension";
        case NodeKind::SetComp: return "set comprehension";
        case NodeKind::DictComp: return "dict comprehension";
        case NodeKind::Dict: return "dict literal";
        case NodeKind::Set: return "set display";
        case NodeKind::JoinedStr:
        case NodeKind::FormattedValue: return "f-string expression";
        case NodeKind::TemplateStr:
        case NodeKind::Interpolation: return "t-string expression";
        case NodeKind::Constant: {
            switch (static_cast<const Constant*>(e)->value_kind) {
                case ConstantKind::None: return "None";
                case ConstantKind::True: return "True";
                case ConstantKind::False: return "False";
                case ConstantKind::Ellipsis: return "ellipsis";
                default: return "literal";
            }
        }
        case NodeKind::Compare: return "comparison";
        case NodeKind::IfExp: return "conditional expression";
        case NodeKind::NamedExpr: return "named expression";
        case NodeKind::Slice: return "slice";
        default: return "expression";
    }
}

// The part of `e` that keeps it from being a target, or null.
const Expr* Parser::invalid_target(const Expr* e, ExprContext ctx, bool for_target) {
    // Name, Attribute and Subscript are valid targets. Starred is valid except in a del, where it
    // is itself the culprit. List and Tuple are valid when every element is valid; otherwise the
    // first bad element is returned, searching depth-first, so "(a, f()) = x" blames f().
    switch (e->kind) {
        case NodeKind::Name:
        case NodeKind::Attribute:
        case NodeKind::Subscript: return nullptr;
        case NodeKind::Starred:
            if (ctx == ExprContext::Del) return e;
            return invalid_target(static_cast<const Starred*>(e)->value, ctx, for_target);
        case NodeKind::List:
        case NodeKind::Tuple: {
            NodeList<Expr> elts = e->is<List>() ? static_cast<const List*>(e)->elts : static_cast<const Tuple*>(e)->elts;
            for (const Expr* elt : elts) {
                if (const Expr* bad = invalid_target(elt, ctx, for_target)) return bad;
            }
            return nullptr;
        }
        case NodeKind::Compare:
            // `for x in y` read as an expression is a comparison; blame its left side.
            if (for_target && static_cast<const Compare*>(e)->ops[0] == CompareOperator::In) {
                return invalid_target(static_cast<const Compare*>(e)->left, ctx, for_target);
            }
            return e;
        default: return e;
    }
}

// Validates e as a target and, if it is valid, sets ctx on e and on each nested target. On failure
// it reports one message and returns false. The yield message is checked first, then the "=="
// hint, and then the plain "cannot assign to" or "cannot delete" message.
bool Parser::set_context(Expr* e, ExprContext ctx, bool assignment) {
    if (const Expr* bad = invalid_target(e, ctx, false)) {
        if (ctx == ExprContext::Store && (bad->is<Yield>() || bad->is<YieldFrom>())) {
            fail_node("assignment to yield expression not possible", bad);
        } else if (assignment && bad->is<Starred>() == false && e == bad &&
                   (bad->is<Call>() || bad->is<Compare>() || bad->is<BinOp>() || bad->is<Constant>())) {
            fail_parts(bad->range, "cannot assign to ", expr_name(bad), " here. Maybe you meant '==' instead of '='?");
        } else {
            fail_parts(bad->range, ctx == ExprContext::Del ? "cannot delete " : "cannot assign to ", expr_name(bad));
        }
        return false;
    }
    // Valid: set the context on the target and its parts.
    switch (e->kind) {
        case NodeKind::Name: static_cast<Name*>(e)->ctx = ctx; break;
        case NodeKind::Attribute: static_cast<Attribute*>(e)->ctx = ctx; break;
        case NodeKind::Subscript: static_cast<Subscript*>(e)->ctx = ctx; break;
        case NodeKind::Starred: {
            auto* s = static_cast<Starred*>(e);
            s->ctx = ctx;
            // Nested calls pass assignment false and ignore their result, because invalid_target
            // has already accepted the whole target.
            set_context(const_cast<Expr*>(s->value), ctx, false);
            break;
        }
        case NodeKind::List: {
            auto* l = static_cast<List*>(e);
            l->ctx = ctx;
            for (const Expr* elt : l->elts) set_context(const_cast<Expr*>(elt), ctx, false);
            break;
        }
        case NodeKind::Tuple: {
            auto* t = static_cast<Tuple*>(e);
            t->ctx = ctx;
            for (const Expr* elt : t->elts) set_context(const_cast<Expr*>(elt), ctx, false);
            break;
        }
        default: break;
    }
    return true;
}

}  // namespace vorn::python
