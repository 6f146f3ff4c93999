// Names of the tree's kinds and operators, as CPython's ASDL spells them.
#include "python/ast.h"

namespace vorn::python {

// The K macro turns each enumerator into a case returning its own spelling, which matches the ASDL
// name for every sum-type kind. The product types follow by hand because their ASDL names are
// lower-case or snake_case.
std::string_view node_kind_name(NodeKind kind) {
    switch (kind) {
#define K(name) \
    case NodeKind::name: return #name;
        K(Module)
        K(FunctionDef) K(AsyncFunctionDef) K(ClassDef) K(Return) K(Delete) K(Assign) K(TypeAlias)
        K(AugAssign) K(AnnAssign) K(For) K(AsyncFor) K(While) K(If) K(With) K(AsyncWith) K(Match)
        K(Raise) K(Try) K(TryStar) K(Assert) K(Import) K(ImportFrom) K(Global) K(Nonlocal) K(Expr)
        K(Pass) K(Break) K(Continue)
        K(BoolOp) K(NamedExpr) K(BinOp) K(UnaryOp) K(Lambda) K(IfExp) K(Dict) K(Set) K(ListComp)
        K(SetComp) K(DictComp) K(GeneratorExp) K(Await) K(Yield) K(YieldFrom) K(Compare) K(Call)
        K(FormattedValue) K(Interpolation) K(JoinedStr) K(TemplateStr) K(Constant) K(Attribute)
        K(Subscript) K(Starred) K(Name) K(List) K(Tuple) K(Slice)
        K(MatchValue) K(MatchSingleton) K(MatchSequence) K(MatchMapping) K(MatchClass) K(MatchStar)
        K(MatchAs) K(MatchOr)
        K(TypeVar) K(ParamSpec) K(TypeVarTuple)
        K(ExceptHandler)
#undef K
        case NodeKind::Arguments: return "arguments";
        case NodeKind::Arg: return "arg";
        case NodeKind::Keyword: return "keyword";
        case NodeKind::Alias: return "alias";
        case NodeKind::WithItem: return "withitem";
        case NodeKind::MatchCase: return "match_case";
        case NodeKind::Comprehension: return "comprehension";
    }
    // Reached only for a value outside NodeKind, since each enumerator has a case above.
    return "?";
}

// Each to_string indexes a table by the enumerator's value, so the names must stay in declaration
// order and the value must be one of the enumerators. Example: ExprContext::Del is 2 and gives
// "Del".
std::string_view to_string(ExprContext value) {
    static constexpr std::string_view names[] = {"Load", "Store", "Del"};
    return names[static_cast<int>(value)];
}

std::string_view to_string(BoolOperator value) {
    static constexpr std::string_view names[] = {"And", "Or"};
    return names[static_cast<int>(value)];
}

// Thirteen names, one per BinaryOperator: Mult is index 2 and FloorDiv index 12.
std::string_view to_string(BinaryOperator value) {
    static constexpr std::string_view names[] = {"Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow",
                                                 "LShift", "RShift", "BitOr", "BitXor", "BitAnd", "FloorDiv"};
    return names[static_cast<int>(value)];
}

std::string_view to_string(UnaryOperator value) {
    static constexpr std::string_view names[] = {"Invert", "Not", "UAdd", "USub"};
    return names[static_cast<int>(value)];
}

// Ten names, one per CompareOperator. Example: LtE casts to 3 and returns "LtE"; IsNot is 7.
std::string_view to_string(CompareOperator value) {
    static constexpr std::string_view names[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
    return names[static_cast<int>(value)];
}

}  // namespace vorn::python
