// The parser's interface as module analysis uses it: the tree's shape and
// fields, string_literal_text, byte ranges, the byte-order mark, which error
// is reported when there are several, and the size limit.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "python/ast_dump.h"
#include "python/parser.h"

namespace vorn::python {
namespace {

// The first statement of `source`, which must parse.
struct Parsed {
    // Owns the source so that ranges and identifier views into it stay valid as long as the Parsed
    // object; it is declared before result, so it is initialised first and parse_python_module
    // reads the stored copy, not the moved-from argument.
    std::string text;
    ParseResult<ParsedModule> result;
    explicit Parsed(std::string source) : text(std::move(source)), result(parse_python_module(text)) {}
    // Returns the i-th top-level statement, or nullptr when parsing failed or i is past the end;
    // on failure the EXPECT logs the source and the formatted error without aborting the test.
    const Stmt* stmt(uint32_t i = 0) const {
        EXPECT_TRUE(result.has_value()) << text << "\n" << (result ? "" : to_string(result.error()));
        if (!result || i >= result->body().size()) return nullptr;
        return result->body()[i];
    }
    // The value of an expression statement or the right side of an assignment, else nullptr;
    // single expressions such as "None" parse as an ExprStmt, so this reaches their node directly.
    const Expr* value(uint32_t i = 0) const {
        const Stmt* s = stmt(i);
        if (auto* e = s ? s->as<ExprStmt>() : nullptr) return e->value;
        if (auto* a = s ? s->as<Assign>() : nullptr) return a->value;
        return nullptr;
    }
    // Ranges are half-open byte offsets, end one past the last byte, so the length is end - start.
    std::string_view slice(ByteRange r) const { return std::string_view(text).substr(r.start, r.end - r.start); }
};

// Empty input is a valid module with no statements, not an error.
TEST(ParsePythonModule, EmptyTextGivesEmptyModule) {
    auto result = parse_python_module("");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->body().empty());
}

TEST(ParsePythonModule, StatementsInSourceOrderWithRanges) {
    Parsed p("import os\ndef test_a(x, *, y=1):\n    pass\nclass B(A, metaclass=M):\n    x = 1\n");
    ASSERT_EQ(p.result->body().size(), 3u);
    EXPECT_TRUE(p.stmt(0)->is<Import>());
    const auto* f = p.stmt(1)->as<FunctionDef>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "test_a");
    EXPECT_FALSE(f->is_async());
    ASSERT_EQ(f->args->args.size(), 1u);
    EXPECT_EQ(f->args->args[0]->arg, "x");
    ASSERT_EQ(f->args->kwonlyargs.size(), 1u);
    EXPECT_EQ(f->args->kwonlyargs[0]->arg, "y");
    // One entry here for the one keyword-only parameter, non-null because y=1 has a default.
    ASSERT_EQ(f->args->kw_defaults.size(), 1u);
    EXPECT_NE(f->args->kw_defaults[0], nullptr);
    // The range stops after the last body statement, so the trailing newline is excluded.
    EXPECT_EQ(p.slice(f->range), "def test_a(x, *, y=1):\n    pass");
    const auto* c = p.stmt(2)->as<ClassDef>();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->bases.size(), 1u);
    EXPECT_EQ(c->bases[0]->as<Name>()->id, "A");
    ASSERT_EQ(c->keywords.size(), 1u);
    EXPECT_EQ(c->keywords[0]->arg, "metaclass");
}

TEST(ParsePythonModule, AsyncFormsShareTheStructOfThePlainForm) {
    Parsed p("async def f():\n    async for x in y: pass\n    async with a: pass\n");
    const auto* f = p.stmt()->as<FunctionDef>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->is_async());
    // as<FunctionDef> succeeds for the async kind as well, so code matching FunctionDef sees both
    // forms and must check is_async or kind to tell them apart.
    EXPECT_EQ(f->kind, NodeKind::AsyncFunctionDef);
    EXPECT_TRUE(f->body[0]->as<For>()->is_async());
    EXPECT_TRUE(f->body[1]->as<With>()->is_async());
}

TEST(ParsePythonModule, ElifIsMarkedAndElseIfIsNot) {
    Parsed elif("if a:\n    pass\nelif b:\n    pass\nelse:\n    pass\n");
    const auto* top = elif.stmt()->as<If>();
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->is_elif);
    // An elif is stored as the single statement of the previous If's orelse, and the final else
    // body hangs off the last elif.
    ASSERT_EQ(top->orelse.size(), 1u);
    const auto* second = top->orelse[0]->as<If>();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->is_elif);
    // The elif's range begins at its keyword, not at its condition.
    EXPECT_EQ(elif.slice(second->range).substr(0, 4), "elif");
    EXPECT_EQ(second->orelse.size(), 1u);

    Parsed nested("if a:\n    pass\nelse:\n    if b:\n        pass\n");
    const auto* inner = nested.stmt()->as<If>()->orelse[0]->as<If>();
    ASSERT_NE(inner, nullptr);
    // Same tree shape as an elif chain; is_elif is what distinguishes an if written inside an else
    // block.
    EXPECT_FALSE(inner->is_elif);
}

// 20,000 branches make a chain 20,000 If nodes deep through orelse; the loop walks it without
// recursion and every link after the first must be marked elif.
TEST(ParsePythonModule, LongElifChainsDoNotRecurse) {
    std::string source = "if x == 0:\n    pass\n";
    for (int i = 1; i < 20000; ++i) source += "elif x == " + std::to_string(i) + ":\n    pass\n";
    Parsed p(source);
    const If* s = p.stmt()->as<If>();
    int count = 1;
    while (!s->orelse.empty()) {
        s = s->orelse[0]->as<If>();
        ASSERT_TRUE(s->is_elif);
        ++count;
    }
    EXPECT_EQ(count, 20000);
}

TEST(ParsePythonModule, DecoratorsCallsArgumentsAndKeywords) {
    Parsed p("@pytest.mark.parametrize('x', [1, -2], ids=['a', 'b'])\n@slow\ndef test(x): pass\n");
    const auto* f = p.stmt()->as<FunctionDef>();
    ASSERT_EQ(f->decorator_list.size(), 2u);
    const auto* call = f->decorator_list[0]->as<Call>();
    ASSERT_NE(call, nullptr);
    const auto* attr = call->func->as<Attribute>();
    EXPECT_EQ(attr->attr, "parametrize");
    EXPECT_EQ(attr->value->as<Attribute>()->attr, "mark");
    EXPECT_EQ(attr->value->as<Attribute>()->value->as<Name>()->id, "pytest");
    ASSERT_EQ(call->args.size(), 2u);
    EXPECT_EQ(string_literal_text(call->args[0]), "x");
    const auto* list = call->args[1]->as<List>();
    ASSERT_EQ(list->elts.size(), 2u);
    // Numeric literals keep their kind and parsed value, while -2 is not a constant but a UnaryOp
    // USub applied to 2.
    EXPECT_EQ(list->elts[0]->as<Constant>()->value_kind, ConstantKind::Int);
    EXPECT_EQ(list->elts[0]->as<Constant>()->int_value, 1u);
    const auto* minus = list->elts[1]->as<UnaryOp>();
    ASSERT_NE(minus, nullptr);
    EXPECT_EQ(minus->op, UnaryOperator::USub);
    ASSERT_EQ(call->keywords.size(), 1u);
    EXPECT_EQ(call->keywords[0]->arg, "ids");
    EXPECT_EQ(f->decorator_list[1]->as<Name>()->id, "slow");
    // The function starts at `def`, not at its decorators.
    EXPECT_EQ(p.slice(f->range).substr(0, 3), "def");
}

TEST(ParsePythonModule, StarredArgumentsAndDoubleStarKeywords) {
    Parsed p("f(*a, b=1, **c)\n");
    const auto* call = p.value()->as<Call>();
    ASSERT_EQ(call->args.size(), 1u);
    EXPECT_TRUE(call->args[0]->is<Starred>());
    ASSERT_EQ(call->keywords.size(), 2u);
    EXPECT_EQ(call->keywords[0]->arg, "b");
    // A **c keyword has an empty arg, which is how it is told apart from b=1; *a stays among the
    // positional args as a Starred node.
    EXPECT_TRUE(call->keywords[1]->arg.empty());
}

TEST(ParsePythonModule, ConstantsKeepTheirKind) {
    struct Case {
        const char* source;
        ConstantKind kind;
    };
    const Case cases[] = {
        {"None", ConstantKind::None},     {"True", ConstantKind::True},  {"False", ConstantKind::False},
        {"...", ConstantKind::Ellipsis},  {"0x10", ConstantKind::Int},   {"1.5", ConstantKind::Float},
        {"2j", ConstantKind::Complex},    {"'s'", ConstantKind::Str},    {"b's'", ConstantKind::Bytes},
    };
    for (const Case& c : cases) {
        Parsed p(c.source);
        const auto* k = p.value()->as<Constant>();
        ASSERT_NE(k, nullptr) << c.source;
        EXPECT_EQ(k->value_kind, c.kind) << c.source;
    }
    // int_value honours the prefix and underscores (0x1F is 31), while value keeps the literal
    // exactly as spelled.
    Parsed hex("0x_1F");
    EXPECT_EQ(hex.value()->as<Constant>()->int_value, 31u);
    EXPECT_TRUE(hex.value()->as<Constant>()->int_fits);
    EXPECT_EQ(hex.value()->as<Constant>()->value, "0x_1F");
    Parsed big("123456789012345678901234567890");
    // Beyond what int_value holds, int_fits is false and integer_literal_decimal converts the kept
    // spelling into decimal digits.
    EXPECT_FALSE(big.value()->as<Constant>()->int_fits);
    EXPECT_EQ(integer_literal_decimal(big.value()->as<Constant>()->value), "123456789012345678901234567890");
    Parsed u("u'x'");
    EXPECT_TRUE(u.value()->as<Constant>()->u_prefix);
}

// Plain string literals only: escapes are decoded, implicitly concatenated parts are joined even
// across lines, a backslash-newline is dropped, CRLF inside triple quotes reads as LF and an
// unknown escape like \q is kept as written; bytes, f-strings, t-strings, names, numbers and
// nullptr give nullopt.
TEST(StringLiteralText, DecodesJoinsAndRefusesOtherLiterals) {
    struct Case {
        const char* source;
        std::optional<std::string_view> text;
    };
    const Case cases[] = {
        {"'plain'", "plain"},
        {"'a\\tb\\x41\\101\\u00e9\\N{BULLET}'", "a\tbAA\xc3\xa9\xe2\x80\xa2"},
        {"r'a\\tb'", "a\\tb"},
        {"'a' \"b\" '''c'''", "abc"},
        {"('a'\n 'b')", "ab"},
        {"'line\\\ncontinued'", "linecontinued"},
        {"'''x\r\ny'''", "x\ny"},
        {"'\\q'", "\\q"},
        {"b'bytes'", std::nullopt},
        {"f'x'", std::nullopt},
        {"f'{x}'", std::nullopt},
        {"t'x'", std::nullopt},
        {"x", std::nullopt},
        {"1", std::nullopt},
    };
    for (const Case& c : cases) {
        Parsed p(c.source);
        ASSERT_NE(p.value(), nullptr) << c.source;
        EXPECT_EQ(string_literal_text(p.value()), c.text) << c.source;
    }
    EXPECT_EQ(string_literal_text(nullptr), std::nullopt);
}

// An identifier that NFKC normalisation changes is stored as a copy holding the normalised form,
// so the ligature reads "fi"; one that needs no change is a view into the parsed text, which is
// why that text has to outlive the tree.
TEST(ParsePythonModule, IdentifiersAreNfkcNormalizedViewsOrCopies) {
    Parsed p("\xef\xac\x81 = plain\n");  // U+FB01 LATIN SMALL LIGATURE FI
    const auto* a = p.stmt()->as<Assign>();
    EXPECT_EQ(a->targets[0]->as<Name>()->id, "fi");
    std::string_view plain = a->value->as<Name>()->id;
    EXPECT_EQ(plain, "plain");
    // Plain identifiers point into the parsed text.
    EXPECT_GE(plain.data(), p.text.data());
    EXPECT_LT(plain.data(), p.text.data() + p.text.size());
}

TEST(ParsePythonModule, ByteOrderMarkIsSkippedAndOffsetsStayInTheText) {
    Parsed p("\xEF\xBB\xBFx = 1\n");
    const auto* a = p.stmt()->as<Assign>();
    ASSERT_NE(a, nullptr);
    // Offsets count from the first byte of the text, mark included, so the assignment starts at 3
    // and slicing p.text with the range gives the statement.
    EXPECT_EQ(a->range.start, 3u);
    EXPECT_EQ(p.slice(a->range), "x = 1");
    // CPython counts columns after the mark.
    EXPECT_EQ(LineIndex(p.text).column(a->range.start), 0u);
}

TEST(ParsePythonModule, FirstErrorBySmallestOffset) {
    // A grammar error on line 1 comes before an unterminated string on line 2.
    auto result = parse_python_module("x = = 1\ny = 'abc\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "invalid syntax");
    EXPECT_EQ(result.error().range.start, 4u);
    // to_string renders the message followed by the half-open byte range, here the one-byte "=" at
    // 4..5.
    EXPECT_EQ(to_string(result.error()), "invalid syntax at byte range 4..5");
    // CPython's choice: the tokenizer error later in the file wins.
    ParseOptions like_cpython;
    like_cpython.error_choice = ErrorChoice::LikeCPython;
    auto cpython = parse_python_module("x = = 1\ny = 'abc\n", like_cpython);
    ASSERT_FALSE(cpython.has_value());
    EXPECT_EQ(cpython.error().message, "unterminated string literal (detected at line 2)");
}

TEST(ParsePythonModule, TokenizerErrorWinsAtTheSameOffset) {
    // The grammar fails at the token where the tokenizer stopped.
    auto result = parse_python_module("x = 0777\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers");
    EXPECT_EQ(result.error().range.start, 4u);
}

TEST(ParsePythonModule, UnclosedBracketIsReportedWhereItOpened) {
    std::string text = "x = 1\ny = f(\n  2,\n";
    auto result = parse_python_module(text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "'(' was never closed");
    // The error points at the opening bracket itself, not at the end of input where the missing
    // close was noticed.
    EXPECT_EQ(result.error().range.start, text.find('('));
}

TEST(ParsePythonModule, InvalidUtf8AndNulBytesAreErrors) {
    auto bad = parse_python_module("x = 1\ny = '\xff'\n");
    ASSERT_FALSE(bad.has_value());
    // Offset 11 is the invalid byte itself: six bytes of "x = 1\n" plus five of "y = '" put it at
    // 11.
    EXPECT_EQ(bad.error().range.start, 11u);
    // The explicit length of 6 keeps the NUL inside the view; building it from the C string alone
    // would stop before it.
    auto nul = parse_python_module(std::string_view("x = 1\0", 6));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error().message, "source code cannot contain null bytes");
}

TEST(ParsePythonModule, PythonTwoSyntaxIsAnError) {
    const char* sources[] = {"print 'x'\n", "exec 'x'\n", "x = `y`\n", "x = 1 <> 2\n", "x = 0777\n",
                             "x = ur'a'\n", "raise E, 'm'\n", "x = 10L\n", "def f((a, b)): pass\n"};
    for (const char* s : sources) EXPECT_FALSE(parse_python_module(s).has_value()) << s;
    // What Python 2 and 3 share stays valid.
    EXPECT_TRUE(parse_python_module("print >>sys.stderr, 'x'\n").has_value());
    EXPECT_TRUE(parse_python_module("try:\n    pass\nexcept E, e:\n    pass\n").has_value());
}

TEST(ParsePythonModule, SourcesOf4GiBAreRefused) {
    // size_t{1} << 32 is exactly 4 GiB.
    size_t size = size_t{1} << 32;
    // A read-only anonymous mapping with MAP_NORESERVE gives a 4 GiB view without allocating or
    // filling it; its pages read as zero bytes.
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    auto result = parse_python_module(std::string_view(static_cast<const char*>(p), size));
    ::munmap(p, size);
    ASSERT_FALSE(result.has_value());
    // The refusal is reported at offset 0, the start of the text.
    EXPECT_EQ(result.error().range.start, 0u);
}

// The module is moved out of the result inside an inner scope; after the result is destroyed the
// tree still answers, so the nodes are owned by ParsedModule and travel with it.
TEST(ParsePythonModule, ResultsMoveAndOutliveTheParser) {
    std::string text = "def a(): pass\n";
    std::optional<ParsedModule> kept;
    {
        auto result = parse_python_module(text);
        ASSERT_TRUE(result.has_value());
        kept.emplace(std::move(result).value());
    }
    ASSERT_EQ(kept->body().size(), 1u);
    EXPECT_EQ(kept->body()[0]->as<FunctionDef>()->name, "a");
    // The moved module still reports arena storage in use for its nodes.
    EXPECT_GT(kept->arena_bytes(), 0u);
}

}  // namespace
}  // namespace vorn::python
