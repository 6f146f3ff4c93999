// The walks: over every node, a name placed in every position a child can
// take is reached each time, in source order; over the statements, every
// block's; a visit that says no keeps the walk out of that subtree; a long
// elif chain costs no stack.
#include "python/ast_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/parsed_source.h"

namespace vorn::python {
namespace {

// The identifiers of the Names the walk reaches that start with "n", in visit order.
std::vector<std::string> names_reached(const std::string& source) {
    test::ParsedSource parsed(source);
    std::vector<std::string> names;
    if (!parsed.ok()) return names;
    walk_nodes(parsed.body(), [&](const Node& node) {
        if (const auto* name = node.as<Name>(); name && name->id.starts_with("n")) names.emplace_back(name->id);
        return true;
    });
    return names;
}

TEST(WalkNodes, ReachesEveryChildPosition) {
    // n1 ... nN in source order, one per position a child can take.
    const std::string source =
        "@n1\n"
        "def f[T: n2 = n3, *Ts = n4, **P = n5](a: n6, /, b: n7 = n8, *c: n9, d: n10 = n11, **e: n12) -> n13:\n"
        "    return n14\n"
        "class C(n15, metaclass=n16):\n"
        "    del n17\n"
        "n18 = n19\n"
        "type Alias[U: n20] = n21\n"
        "n22 += n23\n"
        "n24: n25 = n26\n"
        "async def g():\n"
        "    async for n27 in n28:\n        await n29\n    else:\n        pass\n"
        "    async with n30 as n31:\n        yield n32\n"
        "def h():\n    yield from n33\n"
        "while n34:\n    pass\nelse:\n    n35\n"
        "if n36:\n    n37\nelif n38:\n    n39\nelse:\n    n40\n"
        "match n41:\n"
        "    case [n42.v, {n43.k: 1}, Cls(n44.w, key=n45.z), 1 | n46.u] if n47:\n        n48\n"
        "raise n49 from n50\n"
        "try:\n    n51\nexcept n52:\n    n53\nelse:\n    n54\nfinally:\n    n55\n"
        "assert n56, n57\n"
        "(n58 and n59, (n60 := n61), n62 + n63, -n64, lambda q=n65: n66, n67 if n68 else n69)\n"
        "({n70: n71, **n72}, {n73}, [n74 for x in n75 if n76], {n77: n78 for y in n79}, (n80 for z in n81))\n"
        "(n82 < n83, n84(n85, *n86, k=n87, **n88), f'{n89!r:{n90}}', n91.attr, n92[n93:n94:n95], [n96, n97])\n";
    std::vector<std::string> expected;
    for (int i = 1; i <= 97; ++i) expected.push_back("n" + std::to_string(i));
    EXPECT_EQ(names_reached(source), expected);
}

TEST(WalkNodes, AVisitThatSaysNoSkipsTheSubtree) {
    test::ParsedSource parsed("def f():\n    n1\nn2\nclass C:\n    n3\n");
    ASSERT_TRUE(parsed.ok());
    std::vector<std::string> names;
    walk_nodes(parsed.body(), [&](const Node& node) {
        if (const auto* name = node.as<Name>()) names.emplace_back(name->id);
        return !node.is<FunctionDef>();
    });
    EXPECT_EQ(names, (std::vector<std::string>{"n2", "n3"}));
}

TEST(WalkStatements, ReachesTheStatementsOfEveryBlockInSourceOrder) {
    test::ParsedSource parsed(
        "n1\n"
        "def f():\n    n2\n    class C:\n        n3\n"
        "for x in y:\n    n4\nelse:\n    n5\n"
        "while x:\n    n6\nelse:\n    n7\n"
        "if a:\n    n8\nelif b:\n    n9\nelse:\n    n10\n"
        "with x:\n    n11\n"
        "try:\n    n12\nexcept E:\n    n13\nexcept F:\n    n14\nelse:\n    n15\nfinally:\n    n16\n"
        "match x:\n    case 1:\n        n17\n    case _:\n        n18\n"
        "async def g():\n    async for x in y:\n        n19\n    async with x:\n        n20\n"
        "class D:\n    def skipped(self):\n        n21\n    n22\n");
    ASSERT_TRUE(parsed.ok());
    std::vector<std::string> names;
    walk_statements(parsed.body(), [&](const Stmt& statement) {
        if (const auto* expression = statement.as<ExprStmt>()) {
            if (const auto* name = expression->value->as<Name>()) names.emplace_back(name->id);
        }
        const auto* function = statement.as<FunctionDef>();
        return !function || function->name != "skipped";
    });
    std::vector<std::string> expected;
    for (int i = 1; i <= 22; ++i) {
        if (i != 21) expected.push_back("n" + std::to_string(i));
    }
    EXPECT_EQ(names, expected);
}

TEST(WalkNodes, ALongElifChainCostsNoStack) {
    std::string chain = "if a:\n    pass\n";
    for (int i = 0; i < 50000; ++i) chain += "elif b:\n    pass\n";
    chain += "else:\n    n1\n";
    EXPECT_EQ(names_reached(chain), std::vector<std::string>{"n1"});
    test::ParsedSource parsed(chain);
    std::size_t statements = 0;
    walk_statements(parsed.body(), [&](const Stmt&) { return ++statements != 0; });
    EXPECT_EQ(statements, 50001u * 2 + 1);  // each clause and its body, and the else body
}

}  // namespace
}  // namespace vorn::python
