// The syntax tree of a Python module, shaped after CPython's own AST (Python.asdl).
//
// Every node kind of CPython 3.14 has a struct of the same name here, with the
// fields under their ASDL names (FunctionDef::decorator_list, Call::keywords,
// Try::finalbody, ...). The few departures, all forced by C++:
//   - the expression statement (ASDL `Expr`) is the struct `ExprStmt`; `Expr` is
//     the common base of all expressions;
//   - the ASDL product types are UpperCamelCase: arguments -> `Arguments`,
//     arg -> `Arg`, keyword -> `Keyword`, alias -> `Alias`, withitem -> `WithItem`,
//     match_case -> `MatchCase`, comprehension -> `Comprehension`;
//   - Constant's ASDL field `kind` (the "u" of u"...") is `Constant::u_prefix`;
//     the kind of value (int, str, ...) is `Constant::value_kind`;
//   - the enums are `BoolOperator` (boolop), `BinaryOperator` (operator),
//     `UnaryOperator` (unaryop), `CompareOperator` (cmpop), `ExprContext`;
//   - the async forms share a struct with the plain form and differ in `kind`:
//     AsyncFunctionDef is a FunctionDef, AsyncFor a For, AsyncWith a With, and
//     TryStar (try ... except*) a Try.
//
// Type comments are not read, so the type_comment fields and Module::type_ignores
// are absent. An optional node is a null pointer; an optional identifier is an
// empty string_view (no Python identifier is empty).
//
// Ownership: all nodes live in the arena of the ParsedModule that produced them
// (parser.h) and die with it. Identifiers and the source text of numbers are views
// into the parsed text (or into the arena when they had to be rewritten), so the
// text must outlive the tree. Nodes are plain data: read the fields directly.
//
// Offsets: every node carries `range`, byte offsets into the text given to the
// parser (a leading byte-order mark included), end exclusive. They follow CPython's
// col_offset/end_col_offset exactly for the nodes CPython gives positions to.
//
// Walking: switch on `Node::kind`, or ask `node->as<Call>()` (null when the node is
// of another kind; `as<FunctionDef>()` matches both def and async def). Bodies,
// decorator lists, call arguments and the like are `NodeList`s, iterable with a
// range-for. Expressions are never deeper than kMaxExpressionHeight, so a
// recursive walk over a tree has a known bound.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn::python {

// A half-open range of byte offsets into the parsed text.
struct ByteRange {
    uint32_t start = 0;
    uint32_t end = 0;
};

// A read-only array in the tree's arena.
template <typename T>
class Span {
public:
    constexpr Span() = default;
    constexpr Span(const T* data, uint32_t size) : m_data(data), m_size(size) {}

    constexpr const T* begin() const { return m_data; }
    constexpr const T* end() const { return m_data + m_size; }
    constexpr uint32_t size() const { return m_size; }
    constexpr bool empty() const { return m_size == 0; }
    constexpr const T& operator[](uint32_t i) const { return m_data[i]; }
    constexpr const T& front() const { return m_data[0]; }
    constexpr const T& back() const { return m_data[m_size - 1]; }

private:
    const T* m_data = nullptr;
    uint32_t m_size = 0;
};

// A list of child nodes (ASDL `T*`). Elements are never null, except the keys of
// a Dict (null for a `**mapping` entry) and Arguments::kw_defaults (null for a
// keyword-only parameter without a default), as in CPython.
template <typename T>
using NodeList = Span<const T*>;

enum class NodeKind : uint8_t {
    Module,
    // statements
    FunctionDef, AsyncFunctionDef, ClassDef, Return, Delete, Assign, TypeAlias, AugAssign,
    AnnAssign, For, AsyncFor, While, If, With, AsyncWith, Match, Raise, Try, TryStar, Assert,
    Import, ImportFrom, Global, Nonlocal, Expr, Pass, Break, Continue,
    // expressions
    BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set, ListComp, SetComp, DictComp,
    GeneratorExp, Await, Yield, YieldFrom, Compare, Call, FormattedValue, Interpolation,
    JoinedStr, TemplateStr, Constant, Attribute, Subscript, Starred, Name, List, Tuple, Slice,
    // patterns
    MatchValue, MatchSingleton, MatchSequence, MatchMapping, MatchClass, MatchStar, MatchAs,
    MatchOr,
    // type parameters
    TypeVar, ParamSpec, TypeVarTuple,
    // the remaining ASDL types
    ExceptHandler, Arguments, Arg, Keyword, Alias, WithItem, MatchCase, Comprehension,
};

// The ASDL name of a kind: "FunctionDef", "arguments", "match_case", ...
std::string_view node_kind_name(NodeKind kind);

constexpr bool is_stmt_kind(NodeKind k) { return k >= NodeKind::FunctionDef && k <= NodeKind::Continue; }
constexpr bool is_expr_kind(NodeKind k) { return k >= NodeKind::BoolOp && k <= NodeKind::Slice; }
constexpr bool is_pattern_kind(NodeKind k) { return k >= NodeKind::MatchValue && k <= NodeKind::MatchOr; }
constexpr bool is_type_param_kind(NodeKind k) { return k >= NodeKind::TypeVar && k <= NodeKind::TypeVarTuple; }

// The parser refuses expressions nested deeper than this (CPython 3.13 gives
// up at the same depth; nothing written by hand comes near), so a recursive
// walker needs bounded stack: some hundreds of bytes per level, a few MiB in
// all, which a default 8 MiB thread has.
inline constexpr uint32_t kMaxExpressionHeight = 10000;

struct Node {
    // Bits of `flags`.
    static constexpr uint8_t kParenthesized = 1;  // an expression written inside its own parentheses

    NodeKind kind;
    uint8_t flags = 0;
    // Height of an expression's subtree (a leaf is 1); 0 for other nodes.
    uint16_t height = 0;
    ByteRange range;

    template <typename T>
    const T* as() const {
        return T::is_kind(kind) ? static_cast<const T*>(this) : nullptr;
    }
    template <typename T>
    bool is() const {
        return T::is_kind(kind);
    }
    bool parenthesized() const { return (flags & kParenthesized) != 0; }
};

struct Stmt : Node {
    static constexpr bool is_kind(NodeKind k) { return is_stmt_kind(k); }
};
struct Expr : Node {
    static constexpr bool is_kind(NodeKind k) { return is_expr_kind(k); }
};
struct Pattern : Node {
    static constexpr bool is_kind(NodeKind k) { return is_pattern_kind(k); }
};
struct TypeParam : Node {
    static constexpr bool is_kind(NodeKind k) { return is_type_param_kind(k); }
};

#define VORN_PY_KIND(name) \
    static constexpr bool is_kind(NodeKind k) { return k == NodeKind::name; }
#define VORN_PY_KIND2(a, b) \
    static constexpr bool is_kind(NodeKind k) { return k == NodeKind::a || k == NodeKind::b; }

enum class ExprContext : uint8_t { Load, Store, Del };
enum class BoolOperator : uint8_t { And, Or };
enum class BinaryOperator : uint8_t {
    Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv,
};
enum class UnaryOperator : uint8_t { Invert, Not, UAdd, USub };
enum class CompareOperator : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

// The ASDL names: "Load", "And", "Add", "USub", "NotEq", ...
std::string_view to_string(ExprContext value);
std::string_view to_string(BoolOperator value);
std::string_view to_string(BinaryOperator value);
std::string_view to_string(UnaryOperator value);
std::string_view to_string(CompareOperator value);

// ---------------------------------------------------------------------------
// Helper records (ASDL product types)

struct Arg : Node {
    VORN_PY_KIND(Arg)
    std::string_view arg;
    const Expr* annotation = nullptr;
};

// A parameter list. Never null on a FunctionDef or Lambda: no parameters is an
// Arguments with every list empty. `defaults` belong to the last entries of
// posonlyargs + args; kw_defaults runs parallel to kwonlyargs.
struct Arguments : Node {
    VORN_PY_KIND(Arguments)
    NodeList<Arg> posonlyargs;
    NodeList<Arg> args;
    const Arg* vararg = nullptr;
    NodeList<Arg> kwonlyargs;
    NodeList<Expr> kw_defaults;
    const Arg* kwarg = nullptr;
    NodeList<Expr> defaults;
};

// A keyword argument `arg=value`, or `**value` when arg is empty.
struct Keyword : Node {
    VORN_PY_KIND(Keyword)
    std::string_view arg;
    const Expr* value = nullptr;
};

// An imported name: `name` is dotted for `import a.b`, "*" for a star import.
struct Alias : Node {
    VORN_PY_KIND(Alias)
    std::string_view name;
    std::string_view asname;
};

struct WithItem : Node {
    VORN_PY_KIND(WithItem)
    const Expr* context_expr = nullptr;
    const Expr* optional_vars = nullptr;
};

struct Comprehension : Node {
    VORN_PY_KIND(Comprehension)
    const Expr* target = nullptr;
    const Expr* iter = nullptr;
    NodeList<Expr> ifs;
    bool is_async = false;
};

struct ExceptHandler : Node {
    VORN_PY_KIND(ExceptHandler)
    const Expr* type = nullptr;
    std::string_view name;
    NodeList<Stmt> body;
};

struct MatchCase : Node {
    VORN_PY_KIND(MatchCase)
    const Pattern* pattern = nullptr;
    const Expr* guard = nullptr;
    NodeList<Stmt> body;
};

// ---------------------------------------------------------------------------
// Module

struct Module : Node {
    VORN_PY_KIND(Module)
    NodeList<Stmt> body;
};

// ---------------------------------------------------------------------------
// Statements

// def and async def (kind FunctionDef or AsyncFunctionDef). The range starts at
// `def` (or `async`), not at the decorators.
struct FunctionDef : Stmt {
    VORN_PY_KIND2(FunctionDef, AsyncFunctionDef)
    std::string_view name;
    const Arguments* args = nullptr;
    NodeList<Stmt> body;
    NodeList<Expr> decorator_list;
    const Expr* returns = nullptr;
    NodeList<TypeParam> type_params;
    bool is_async() const { return kind == NodeKind::AsyncFunctionDef; }
};

// `bases` are the positional arguments of the class statement, `keywords` the rest.
struct ClassDef : Stmt {
    VORN_PY_KIND(ClassDef)
    std::string_view name;
    NodeList<Expr> bases;
    NodeList<Keyword> keywords;
    NodeList<Stmt> body;
    NodeList<Expr> decorator_list;
    NodeList<TypeParam> type_params;
};

struct Return : Stmt {
    VORN_PY_KIND(Return)
    const Expr* value = nullptr;
};

struct Delete : Stmt {
    VORN_PY_KIND(Delete)
    NodeList<Expr> targets;
};

// `a = b = value` has the targets a and b; `a, b = value` one Tuple target.
struct Assign : Stmt {
    VORN_PY_KIND(Assign)
    NodeList<Expr> targets;
    const Expr* value = nullptr;
};

// `type name[type_params] = value`; name is a Name.
struct TypeAlias : Stmt {
    VORN_PY_KIND(TypeAlias)
    const Expr* name = nullptr;
    NodeList<TypeParam> type_params;
    const Expr* value = nullptr;
};

struct AugAssign : Stmt {
    VORN_PY_KIND(AugAssign)
    const Expr* target = nullptr;
    BinaryOperator op = BinaryOperator::Add;
    const Expr* value = nullptr;
};

// `simple` is true for a bare Name target written without parentheses.
struct AnnAssign : Stmt {
    VORN_PY_KIND(AnnAssign)
    const Expr* target = nullptr;
    const Expr* annotation = nullptr;
    const Expr* value = nullptr;
    bool simple = false;
};

// for and async for (kind For or AsyncFor).
struct For : Stmt {
    VORN_PY_KIND2(For, AsyncFor)
    const Expr* target = nullptr;
    const Expr* iter = nullptr;
    NodeList<Stmt> body;
    NodeList<Stmt> orelse;
    bool is_async() const { return kind == NodeKind::AsyncFor; }
};

struct While : Stmt {
    VORN_PY_KIND(While)
    const Expr* test = nullptr;
    NodeList<Stmt> body;
    NodeList<Stmt> orelse;
};

// As in CPython, `elif` is an If that stands alone in the orelse of the If before
// it. `is_elif` tells it apart from an `else:` block that holds a plain if: it is
// true on the If written with the `elif` keyword (whose range starts there).
struct If : Stmt {
    VORN_PY_KIND(If)
    const Expr* test = nullptr;
    NodeList<Stmt> body;
    NodeList<Stmt> orelse;
    bool is_elif = false;
};

// with and async with (kind With or AsyncWith).
struct With : Stmt {
    VORN_PY_KIND2(With, AsyncWith)
    NodeList<WithItem> items;
    NodeList<Stmt> body;
    bool is_async() const { return kind == NodeKind::AsyncWith; }
};

struct Match : Stmt {
    VORN_PY_KIND(Match)
    const Expr* subject = nullptr;
    NodeList<MatchCase> cases;
};

struct Raise : Stmt {
    VORN_PY_KIND(Raise)
    const Expr* exc = nullptr;
    const Expr* cause = nullptr;
};

// try with except handlers (kind Try) or with except* handlers (kind TryStar).
struct Try : Stmt {
    VORN_PY_KIND2(Try, TryStar)
    NodeList<Stmt> body;
    NodeList<ExceptHandler> handlers;
    NodeList<Stmt> orelse;
    NodeList<Stmt> finalbody;
    bool is_star() const { return kind == NodeKind::TryStar; }
};

struct Assert : Stmt {
    VORN_PY_KIND(Assert)
    const Expr* test = nullptr;
    const Expr* msg = nullptr;
};

struct Import : Stmt {
    VORN_PY_KIND(Import)
    NodeList<Alias> names;
};

// `from ..pkg.mod import x`: module "pkg.mod" (empty when absent), level 2.
struct ImportFrom : Stmt {
    VORN_PY_KIND(ImportFrom)
    std::string_view module;
    NodeList<Alias> names;
    uint32_t level = 0;
};

struct Global : Stmt {
    VORN_PY_KIND(Global)
    Span<std::string_view> names;
};

struct Nonlocal : Stmt {
    VORN_PY_KIND(Nonlocal)
    Span<std::string_view> names;
};

// An expression statement (ASDL `Expr`).
struct ExprStmt : Stmt {
    VORN_PY_KIND(Expr)
    const Expr* value = nullptr;
};

struct Pass : Stmt {
    VORN_PY_KIND(Pass)
};
struct Break : Stmt {
    VORN_PY_KIND(Break)
};
struct Continue : Stmt {
    VORN_PY_KIND(Continue)
};

// ---------------------------------------------------------------------------
// Expressions

// `a and b and c` is one BoolOp with three values.
struct BoolOp : Expr {
    VORN_PY_KIND(BoolOp)
    BoolOperator op = BoolOperator::And;
    NodeList<Expr> values;
};

struct NamedExpr : Expr {
    VORN_PY_KIND(NamedExpr)
    const Expr* target = nullptr;
    const Expr* value = nullptr;
};

struct BinOp : Expr {
    VORN_PY_KIND(BinOp)
    const Expr* left = nullptr;
    BinaryOperator op = BinaryOperator::Add;
    const Expr* right = nullptr;
};

struct UnaryOp : Expr {
    VORN_PY_KIND(UnaryOp)
    UnaryOperator op = UnaryOperator::Not;
    const Expr* operand = nullptr;
};

struct Lambda : Expr {
    VORN_PY_KIND(Lambda)
    const Arguments* args = nullptr;
    const Expr* body = nullptr;
};

// `body if test else orelse`.
struct IfExp : Expr {
    VORN_PY_KIND(IfExp)
    const Expr* test = nullptr;
    const Expr* body = nullptr;
    const Expr* orelse = nullptr;
};

// keys[i] is null for a `**values[i]` entry.
struct Dict : Expr {
    VORN_PY_KIND(Dict)
    NodeList<Expr> keys;
    NodeList<Expr> values;
};

struct Set : Expr {
    VORN_PY_KIND(Set)
    NodeList<Expr> elts;
};

// ListComp, SetComp and GeneratorExp.
struct Comp : Expr {
    static constexpr bool is_kind(NodeKind k) {
        return k == NodeKind::ListComp || k == NodeKind::SetComp || k == NodeKind::GeneratorExp;
    }
    const Expr* elt = nullptr;
    NodeList<Comprehension> generators;
};
struct ListComp : Comp {
    VORN_PY_KIND(ListComp)
};
struct SetComp : Comp {
    VORN_PY_KIND(SetComp)
};
struct GeneratorExp : Comp {
    VORN_PY_KIND(GeneratorExp)
};

struct DictComp : Expr {
    VORN_PY_KIND(DictComp)
    const Expr* key = nullptr;
    const Expr* value = nullptr;
    NodeList<Comprehension> generators;
};

struct Await : Expr {
    VORN_PY_KIND(Await)
    const Expr* value = nullptr;
};

struct Yield : Expr {
    VORN_PY_KIND(Yield)
    const Expr* value = nullptr;
};

struct YieldFrom : Expr {
    VORN_PY_KIND(YieldFrom)
    const Expr* value = nullptr;
};

// `a < b <= c`: left a, ops [Lt, LtE], comparators [b, c].
struct Compare : Expr {
    VORN_PY_KIND(Compare)
    const Expr* left = nullptr;
    Span<CompareOperator> ops;
    NodeList<Expr> comparators;
};

// `args` are the positional arguments in order, `*iterable` ones as Starred;
// `keywords` the `name=value` and `**mapping` arguments in order.
struct Call : Expr {
    VORN_PY_KIND(Call)
    const Expr* func = nullptr;
    NodeList<Expr> args;
    NodeList<Keyword> keywords;
};

// The replacement field of an f-string. conversion is -1, or the character code
// of 's', 'r' or 'a'; format_spec, when present, is a JoinedStr.
struct FormattedValue : Expr {
    VORN_PY_KIND(FormattedValue)
    const Expr* value = nullptr;
    int32_t conversion = -1;
    const Expr* format_spec = nullptr;
};

// The replacement field of a t-string; `str` is the expression's source text.
struct Interpolation : Expr {
    VORN_PY_KIND(Interpolation)
    const Expr* value = nullptr;
    std::string_view str;
    int32_t conversion = -1;
    const Expr* format_spec = nullptr;
};

// An f-string (with any strings implicitly concatenated to it): Constant str
// pieces and FormattedValues.
struct JoinedStr : Expr {
    VORN_PY_KIND(JoinedStr)
    NodeList<Expr> values;
};

// A t-string: Constant str pieces and Interpolations.
struct TemplateStr : Expr {
    VORN_PY_KIND(TemplateStr)
    NodeList<Expr> values;
};

enum class ConstantKind : uint8_t { None, True, False, Ellipsis, Int, Float, Complex, Str, Bytes };

// A literal. For Str and Bytes, `value` is the decoded value (implicitly
// concatenated pieces joined; str as UTF-8, with lone surrogates from escapes
// such as "\ud800" in the 3-byte form UTF-8 would give them). For Int, Float and
// Complex, `value` is the literal's source text ("0x_ff", "1e3", "2j"), and the
// number is in int_value (when int_fits) or float_value (Complex: the imaginary
// part). None, True, False and Ellipsis have no value.
struct Constant : Expr {
    VORN_PY_KIND(Constant)
    ConstantKind value_kind = ConstantKind::None;
    bool u_prefix = false;  // a str written u"...": ASDL kind "u"
    bool int_fits = false;  // Int: the value fits in 64 unsigned bits
    std::string_view value;
    uint64_t int_value = 0;
    double float_value = 0;
};

struct Attribute : Expr {
    VORN_PY_KIND(Attribute)
    const Expr* value = nullptr;
    std::string_view attr;
    ExprContext ctx = ExprContext::Load;
};

// `value[slice]`; a subscript with commas has a Tuple slice.
struct Subscript : Expr {
    VORN_PY_KIND(Subscript)
    const Expr* value = nullptr;
    const Expr* slice = nullptr;
    ExprContext ctx = ExprContext::Load;
};

struct Starred : Expr {
    VORN_PY_KIND(Starred)
    const Expr* value = nullptr;
    ExprContext ctx = ExprContext::Load;
};

// Identifiers are NFKC-normalized, as Python does.
struct Name : Expr {
    VORN_PY_KIND(Name)
    std::string_view id;
    ExprContext ctx = ExprContext::Load;
};

struct List : Expr {
    VORN_PY_KIND(List)
    NodeList<Expr> elts;
    ExprContext ctx = ExprContext::Load;
};

struct Tuple : Expr {
    VORN_PY_KIND(Tuple)
    NodeList<Expr> elts;
    ExprContext ctx = ExprContext::Load;
};

struct Slice : Expr {
    VORN_PY_KIND(Slice)
    const Expr* lower = nullptr;
    const Expr* upper = nullptr;
    const Expr* step = nullptr;
};

// ---------------------------------------------------------------------------
// Patterns (match statements)

struct MatchValue : Pattern {
    VORN_PY_KIND(MatchValue)
    const Expr* value = nullptr;
};

// `case None`, `case True`, `case False`: value is None, True or False.
struct MatchSingleton : Pattern {
    VORN_PY_KIND(MatchSingleton)
    ConstantKind value = ConstantKind::None;
};

struct MatchSequence : Pattern {
    VORN_PY_KIND(MatchSequence)
    NodeList<Pattern> patterns;
};

struct MatchMapping : Pattern {
    VORN_PY_KIND(MatchMapping)
    NodeList<Expr> keys;
    NodeList<Pattern> patterns;
    std::string_view rest;
};

struct MatchClass : Pattern {
    VORN_PY_KIND(MatchClass)
    const Expr* cls = nullptr;
    NodeList<Pattern> patterns;
    Span<std::string_view> kwd_attrs;
    NodeList<Pattern> kwd_patterns;
};

// `*name`, or `*_` with an empty name.
struct MatchStar : Pattern {
    VORN_PY_KIND(MatchStar)
    std::string_view name;
};

// `pattern as name`, a capture `name` (no pattern), or the wildcard `_` (neither).
struct MatchAs : Pattern {
    VORN_PY_KIND(MatchAs)
    const Pattern* pattern = nullptr;
    std::string_view name;
};

struct MatchOr : Pattern {
    VORN_PY_KIND(MatchOr)
    NodeList<Pattern> patterns;
};

// ---------------------------------------------------------------------------
// Type parameters

struct TypeVar : TypeParam {
    VORN_PY_KIND(TypeVar)
    std::string_view name;
    const Expr* bound = nullptr;
    const Expr* default_value = nullptr;
};

struct ParamSpec : TypeParam {
    VORN_PY_KIND(ParamSpec)
    std::string_view name;
    const Expr* default_value = nullptr;
};

struct TypeVarTuple : TypeParam {
    VORN_PY_KIND(TypeVarTuple)
    std::string_view name;
    const Expr* default_value = nullptr;
};

#undef VORN_PY_KIND
#undef VORN_PY_KIND2

}  // namespace vorn::python
