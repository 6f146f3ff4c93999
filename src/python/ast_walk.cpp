// The children of every node kind, and the blocks of every statement kind;
// see ast_walk.h. Optional children (null) are left out, and so are the null
// keys of `**mapping` dict entries and the null defaults of keyword-only
// parameters.
#include "python/ast_walk.h"

#include <algorithm>

namespace vorn::python {

namespace {

// Gathers the direct children of one node into a vector that the caller owns. It only ever
// appends, so a walker can clear the same vector and reuse it for every node it expands.
struct Children {
    std::vector<const Node*>& out;

    // Null pointers are dropped here, so absent optional fields produce nothing without any case
    // having to test for them. Examples are a def with no return annotation, a bare `return`, or
    // the null key of a `**m` dict entry.
    void add(const Node* node) {
        if (node != nullptr) out.push_back(node);
    }
    // Each element of a list goes through the single-node overload, so a null entry inside a list
    // is skipped in the same way as a null field.
    template <typename T>
    void add(NodeList<T> nodes) {
        for (const T* node : nodes) add(node);
    }
};

// Adds each statement kind's fields in the order they are written in source. For a def that is
// decorators, then type parameters, then the parameter list, the return annotation and the body.
void statement_children(const Node& node, Children& c) {
    switch (node.kind) {
        // The async kinds are cast to the same struct as their plain forms and read through the
        // same fields. The same holds for For/AsyncFor, With/AsyncWith and Try/TryStar below.
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef: {
            const auto& n = static_cast<const FunctionDef&>(node);
            c.add(n.decorator_list);
            c.add(n.type_params);
            c.add(n.args);
            c.add(n.returns);
            c.add(n.body);
            return;
        }
        case NodeKind::ClassDef: {
            const auto& n = static_cast<const ClassDef&>(node);
            c.add(n.decorator_list);
            c.add(n.type_params);
            c.add(n.bases);
            c.add(n.keywords);
            c.add(n.body);
            return;
        }
        case NodeKind::Return: c.add(static_cast<const Return&>(node).value); return;
        case NodeKind::Delete: c.add(static_cast<const Delete&>(node).targets); return;
        // Targets come before the value to follow source order, though Python evaluates the value
        // first. `a = b = f()` yields a, b and then the call.
        case NodeKind::Assign: {
            const auto& n = static_cast<const Assign&>(node);
            c.add(n.targets);
            c.add(n.value);
            return;
        }
        case NodeKind::TypeAlias: {
            const auto& n = static_cast<const TypeAlias&>(node);
            c.add(n.name);
            c.add(n.type_params);
            c.add(n.value);
            return;
        }
        case NodeKind::AugAssign: {
            const auto& n = static_cast<const AugAssign&>(node);
            c.add(n.target);
            c.add(n.value);
            return;
        }
        case NodeKind::AnnAssign: {
            const auto& n = static_cast<const AnnAssign&>(node);
            c.add(n.target);
            c.add(n.annotation);
            c.add(n.value);
            return;
        }
        case NodeKind::For:
        case NodeKind::AsyncFor: {
            const auto& n = static_cast<const For&>(node);
            c.add(n.target);
            c.add(n.iter);
            c.add(n.body);
            c.add(n.orelse);
            return;
        }
        case NodeKind::While: {
            const auto& n = static_cast<const While&>(node);
            c.add(n.test);
            c.add(n.body);
            c.add(n.orelse);
            return;
        }
        // In an elif chain the orelse holds a single nested If, so each elif is reached as the
        // child of the previous If.
        case NodeKind::If: {
            const auto& n = static_cast<const If&>(node);
            c.add(n.test);
            c.add(n.body);
            c.add(n.orelse);
            return;
        }
        case NodeKind::With:
        case NodeKind::AsyncWith: {
            const auto& n = static_cast<const With&>(node);
            c.add(n.items);
            c.add(n.body);
            return;
        }
        case NodeKind::Match: {
            const auto& n = static_cast<const Match&>(node);
            c.add(n.subject);
            c.add(n.cases);
            return;
        }
        case NodeKind::Raise: {
            const auto& n = static_cast<const Raise&>(node);
            c.add(n.exc);
            c.add(n.cause);
            return;
        }
        // The handlers come out as ExceptHandler nodes. Their type and body are added when
        // other_children expands them in turn.
        case NodeKind::Try:
        case NodeKind::TryStar: {
            const auto& n = static_cast<const Try&>(node);
            c.add(n.body);
            c.add(n.handlers);
            c.add(n.orelse);
            c.add(n.finalbody);
            return;
        }
        case NodeKind::Assert: {
            const auto& n = static_cast<const Assert&>(node);
            c.add(n.test);
            c.add(n.msg);
            return;
        }
        // Alias nodes have no children (see other_children), so the names of an import are leaves.
        case NodeKind::Import: c.add(static_cast<const Import&>(node).names); return;
        case NodeKind::ImportFrom: c.add(static_cast<const ImportFrom&>(node).names); return;
        case NodeKind::Expr: c.add(static_cast<const ExprStmt&>(node).value); return;
        // Any kind without a case here contributes no children. A new statement kind that holds
        // nodes needs a case, or the walk never visits its subtree.
        default: return;  // Global, Nonlocal, Pass, Break, Continue
    }
}

// Covers expression kinds. Name and Constant hold no child nodes, so they end up in the default
// case.
void expression_children(const Node& node, Children& c) {
    switch (node.kind) {
        case NodeKind::BoolOp: c.add(static_cast<const BoolOp&>(node).values); return;
        case NodeKind::NamedExpr: {
            const auto& n = static_cast<const NamedExpr&>(node);
            c.add(n.target);
            c.add(n.value);
            return;
        }
        case NodeKind::BinOp: {
            const auto& n = static_cast<const BinOp&>(node);
            c.add(n.left);
            c.add(n.right);
            return;
        }
        case NodeKind::UnaryOp: c.add(static_cast<const UnaryOp&>(node).operand); return;
        case NodeKind::Lambda: {
            const auto& n = static_cast<const Lambda&>(node);
            c.add(n.args);
            c.add(n.body);
            return;
        }
        // The body is added before the test because `body if test else orelse` is written in that
        // order.
        case NodeKind::IfExp: {
            const auto& n = static_cast<const IfExp&>(node);
            c.add(n.body);
            c.add(n.test);
            c.add(n.orelse);
            return;
        }
        // Keys and values are interleaved as key0, value0, key1, value1, and so on. A `**m` entry
        // stores a null key that add drops, so `{1: a, **m}` yields Constant 1, a, m.
        case NodeKind::Dict: {
            const auto& n = static_cast<const Dict&>(node);
            for (uint32_t i = 0; i < n.values.size(); ++i) {
                if (i < n.keys.size()) c.add(n.keys[i]);
                c.add(n.values[i]);
            }
            return;
        }
        case NodeKind::Set: c.add(static_cast<const Set&>(node).elts); return;
        // All three comprehension kinds are read through the shared Comp layout: the element
        // first, then each for clause.
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::GeneratorExp: {
            const auto& n = static_cast<const Comp&>(node);
            c.add(n.elt);
            c.add(n.generators);
            return;
        }
        case NodeKind::DictComp: {
            const auto& n = static_cast<const DictComp&>(node);
            c.add(n.key);
            c.add(n.value);
            c.add(n.generators);
            return;
        }
        case NodeKind::Await: c.add(static_cast<const Await&>(node).value); return;
        case NodeKind::Yield: c.add(static_cast<const Yield&>(node).value); return;
        case NodeKind::YieldFrom: c.add(static_cast<const YieldFrom&>(node).value); return;
        // Comparison operators are not nodes, so only the operands appear. `a < b < c` yields a,
        // b, c.
        case NodeKind::Compare: {
            const auto& n = static_cast<const Compare&>(node);
            c.add(n.left);
            c.add(n.comparators);
            return;
        }
        // args and keywords are separate lists on the node, so every positional argument comes
        // before every keyword whatever order they were written in.
        case NodeKind::Call: {
            const auto& n = static_cast<const Call&>(node);
            c.add(n.func);
            c.add(n.args);
            c.add(n.keywords);
            return;
        }
        // The format spec follows the value, as in `{x:spec}`. It is absent (null) when the field
        // has no colon.
        case NodeKind::FormattedValue: {
            const auto& n = static_cast<const FormattedValue&>(node);
            c.add(n.value);
            c.add(n.format_spec);
            return;
        }
        case NodeKind::Interpolation: {
            const auto& n = static_cast<const Interpolation&>(node);
            c.add(n.value);
            c.add(n.format_spec);
            return;
        }
        case NodeKind::JoinedStr: c.add(static_cast<const JoinedStr&>(node).values); return;
        case NodeKind::TemplateStr: c.add(static_cast<const TemplateStr&>(node).values); return;
        case NodeKind::Attribute: c.add(static_cast<const Attribute&>(node).value); return;
        case NodeKind::Subscript: {
            const auto& n = static_cast<const Subscript&>(node);
            c.add(n.value);
            c.add(n.slice);
            return;
        }
        case NodeKind::Starred: c.add(static_cast<const Starred&>(node).value); return;
        case NodeKind::List: c.add(static_cast<const List&>(node).elts); return;
        case NodeKind::Tuple: c.add(static_cast<const Tuple&>(node).elts); return;
        // Any bound may be null. `a[:]` adds nothing here, and `a[::2]` adds only the step.
        case NodeKind::Slice: {
            const auto& n = static_cast<const Slice&>(node);
            c.add(n.lower);
            c.add(n.upper);
            c.add(n.step);
            return;
        }
        default: return;  // Constant, Name
    }
}

// Covers pattern kinds. MatchSingleton and MatchStar hold no child nodes.
void pattern_children(const Node& node, Children& c) {
    switch (node.kind) {
        case NodeKind::MatchValue: c.add(static_cast<const MatchValue&>(node).value); return;
        case NodeKind::MatchSequence: c.add(static_cast<const MatchSequence&>(node).patterns); return;
        // Each key is followed by its sub-pattern, so `{"k": p}` yields the key constant and then
        // p.
        case NodeKind::MatchMapping: {
            const auto& n = static_cast<const MatchMapping&>(node);
            for (uint32_t i = 0; i < n.keys.size(); ++i) {
                c.add(n.keys[i]);
                if (i < n.patterns.size()) c.add(n.patterns[i]);
            }
            return;
        }
        // The class expression comes first, then the positional sub-patterns, then the keyword
        // sub-patterns.
        case NodeKind::MatchClass: {
            const auto& n = static_cast<const MatchClass&>(node);
            c.add(n.cls);
            c.add(n.patterns);
            c.add(n.kwd_patterns);
            return;
        }
        // The pattern is null for a bare capture such as `case x:` and for `case _:`, so those
        // yield nothing.
        case NodeKind::MatchAs: c.add(static_cast<const MatchAs&>(node).pattern); return;
        case NodeKind::MatchOr: c.add(static_cast<const MatchOr&>(node).patterns); return;
        default: return;  // MatchSingleton, MatchStar
    }
}

// Handles every node that is neither a statement, an expression nor a pattern. That includes the
// module, type parameters, parameter lists, handlers, keywords, with items, match cases and
// comprehension clauses.
void other_children(const Node& node, Children& c) {
    switch (node.kind) {
        case NodeKind::Module: c.add(static_cast<const Module&>(node).body); return;
        case NodeKind::TypeVar: {
            const auto& n = static_cast<const TypeVar&>(node);
            c.add(n.bound);
            c.add(n.default_value);
            return;
        }
        case NodeKind::ParamSpec: c.add(static_cast<const ParamSpec&>(node).default_value); return;
        case NodeKind::TypeVarTuple: c.add(static_cast<const TypeVarTuple&>(node).default_value); return;
        case NodeKind::ExceptHandler: {
            const auto& n = static_cast<const ExceptHandler&>(node);
            c.add(n.type);
            c.add(n.body);
            return;
        }
        case NodeKind::Arguments: {
            // Each default right after its parameter: the defaults belong to
            // the last positional parameters, kw_defaults run parallel to
            // the keyword-only ones.
            const auto& n = static_cast<const Arguments&>(node);
            // Worked example: for `def f(a, /, b, c=1, d=2)`, positional is 4 and defaults has 2,
            // so first_default is 2. The order becomes a, b, c, 1, d, 2. std::min keeps the
            // unsigned subtraction from wrapping if there are more defaults than parameters.
            const uint32_t positional = n.posonlyargs.size() + n.args.size();
            const uint32_t first_default = positional - std::min(positional, n.defaults.size());
            for (uint32_t i = 0; i < positional; ++i) {
                // One index runs over posonlyargs and then args as if they were a single sequence.
                c.add(i < n.posonlyargs.size() ? n.posonlyargs[i] : n.args[i - n.posonlyargs.size()]);
                if (i >= first_default) c.add(n.defaults[i - first_default]);
            }
            // `*args` stands between the positional and the keyword-only parameters, as written.
            c.add(n.vararg);
            // A keyword-only parameter with no default has a null entry in kw_defaults, and add
            // drops it. `def f(*, x, y=3)` yields x, y, 3.
            for (uint32_t i = 0; i < n.kwonlyargs.size(); ++i) {
                c.add(n.kwonlyargs[i]);
                if (i < n.kw_defaults.size()) c.add(n.kw_defaults[i]);
            }
            // `**kwargs` is always written last, so it is added last.
            c.add(n.kwarg);
            return;
        }
        // Only the annotation of a parameter is a node; its name is not.
        case NodeKind::Arg: c.add(static_cast<const Arg&>(node).annotation); return;
        // The keyword's name is not a node, so only its value is added. For `**d` in a call that
        // value is d.
        case NodeKind::Keyword: c.add(static_cast<const Keyword&>(node).value); return;
        case NodeKind::WithItem: {
            const auto& n = static_cast<const WithItem&>(node);
            c.add(n.context_expr);
            c.add(n.optional_vars);
            return;
        }
        // The guard is null for a case without `if` and is then skipped. The body statements
        // follow it.
        case NodeKind::MatchCase: {
            const auto& n = static_cast<const MatchCase&>(node);
            c.add(n.pattern);
            c.add(n.guard);
            c.add(n.body);
            return;
        }
        // The target and the iterable come first, then each `if` condition in order.
        case NodeKind::Comprehension: {
            const auto& n = static_cast<const Comprehension&>(node);
            c.add(n.target);
            c.add(n.iter);
            c.add(n.ifs);
            return;
        }
        // Alias and any other kind without a case here produce no children.
        default: return;  // Alias
    }
}

}  // namespace

// Collects statements only, for walk_statements. Handlers and match cases are looked through just
// to reach their bodies, and every expression, pattern and parameter list is skipped.
void append_blocks(const Stmt& statement, std::vector<const Stmt*>& out) {
    // Appends a whole block at once. A missing else or finally is an empty list and adds nothing.
    const auto add = [&](NodeList<Stmt> block) { out.insert(out.end(), block.begin(), block.end()); };
    if (const auto* n = statement.as<FunctionDef>()) {
        add(n->body);
    } else if (const auto* c = statement.as<ClassDef>()) {
        add(c->body);
    } else if (const auto* f = statement.as<For>()) {
        add(f->body);
        add(f->orelse);
    } else if (const auto* w = statement.as<While>()) {
        add(w->body);
        add(w->orelse);
    } else if (const auto* i = statement.as<If>()) {
        add(i->body);
        add(i->orelse);
    } else if (const auto* with = statement.as<With>()) {
        add(with->body);
    } else if (const auto* t = statement.as<Try>()) {
        add(t->body);
        // The handler bodies fall between the try body and the else block, matching the
        // try/except/else/finally order of the source.
        for (const ExceptHandler* handler : t->handlers) add(handler->body);
        add(t->orelse);
        add(t->finalbody);
    } else if (const auto* m = statement.as<Match>()) {
        // Only the case bodies are collected; the patterns and guards are never entered.
        for (const MatchCase* match_case : m->cases) add(match_case->body);
    }
}

// Routes the node to one of four switches by its kind category. Anything that is not a statement,
// expression or pattern (Module included) goes to other_children.
void append_children(const Node& node, std::vector<const Node*>& out) {
    Children children{out};
    if (is_stmt_kind(node.kind)) {
        statement_children(node, children);
    } else if (is_expr_kind(node.kind)) {
        expression_children(node, children);
    } else if (is_pattern_kind(node.kind)) {
        pattern_children(node, children);
    } else {
        other_children(node, children);
    }
}

}  // namespace vorn::python
