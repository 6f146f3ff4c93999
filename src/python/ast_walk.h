// Walks over a syntax tree for readers that look for one kind of node
// wherever it stands: over every node (a call in a default value, a
// decorator, an f-string, a lambda), or over the statements alone, which is
// far cheaper where only statements matter. Each walk keeps its own stack, so
// neither the nesting of the tree nor the length of an elif chain costs the
// caller's stack.
#pragma once

#include <vector>

#include "python/ast.h"

namespace vorn::python {

// Appends the direct children of `node` (never null), in source order, except
// that the positional arguments of a call or class statement come before its
// keyword arguments even when written after them (`f(k=1, *rest)`).
void append_children(const Node& node, std::vector<const Node*>& out);

// Calls visit(node) for every node of `statements` and below, parents before
// children, siblings in the order of append_children. A visit that returns
// false keeps the walk out of that node's children.
template <typename Visit>
void walk_nodes(NodeList<Stmt> statements, Visit&& visit) {
    std::vector<const Node*> stack;
    std::vector<const Node*> children;
    for (uint32_t i = statements.size(); i > 0; --i) stack.push_back(statements[i - 1]);
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (!visit(*node)) continue;
        children.clear();
        append_children(*node, children);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

// The statements of the blocks nested directly in `statement` (bodies, else
// and finally blocks, except handlers, match cases), in source order.
void append_blocks(const Stmt& statement, std::vector<const Stmt*>& out);

// Calls visit(statement) for every statement of `statements` and of the
// blocks nested in them, parents before children, in source order; the
// expressions are never entered. A visit that returns false keeps the walk
// out of that statement's blocks.
template <typename Visit>
void walk_statements(NodeList<Stmt> statements, Visit&& visit) {
    std::vector<const Stmt*> stack;
    std::vector<const Stmt*> children;
    for (uint32_t i = statements.size(); i > 0; --i) stack.push_back(statements[i - 1]);
    while (!stack.empty()) {
        const Stmt* statement = stack.back();
        stack.pop_back();
        if (!visit(*statement)) continue;
        children.clear();
        append_blocks(*statement, children);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace vorn::python
