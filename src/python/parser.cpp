// parse_python_module: checks the text, tokenizes it, parses it, and picks the
// error to report; plus the parser's shared machinery (errors, node heights,
// identifiers) and the small pieces of the public interface.
#include "python/parser.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "python/arena.h"
#include "python/parser_impl.h"
#include "python/unicode_data.h"

namespace vorn::python {

// Formats the message followed by the byte range; a range {4, 7} gives "... at byte range 4..7".
std::string to_string(const PythonSyntaxError& error) {
    return error.message + " at byte range " + std::to_string(error.range.start) + ".." +
           std::to_string(error.range.end);
}

// Writes one line straight to the standard error descriptor and ends the process with _exit(101),
// which runs no destructors or exit handlers. A failed write is ignored, since the process ends
// either way.
void parse_result_misuse(const char* what) {
    std::string line = "vorn: internal error: ";
    line += what;
    line += '\n';
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    ::_exit(101);
}

ParsedModule::ParsedModule(std::unique_ptr<Arena> arena, const Module* module, std::string_view text)
    : m_arena(std::move(arena)), m_module(module), m_text(text) {}
ParsedModule::ParsedModule(ParsedModule&&) noexcept = default;
ParsedModule& ParsedModule::operator=(ParsedModule&&) noexcept = default;
ParsedModule::~ParsedModule() = default;

// A moved-from ParsedModule has no arena and reports 0.
size_t ParsedModule::arena_bytes() const { return m_arena ? m_arena->bytes() : 0; }

// Only Str constants qualify; bytes and every other expression give nullopt. The view points into
// the parse arena or the source text.
std::optional<std::string_view> string_literal_text(const Expr& expr) {
    const auto* constant = expr.as<Constant>();
    if (!constant || constant->value_kind != ConstantKind::Str) return std::nullopt;
    return constant->value;
}

// Overload that also accepts null, which gives nullopt.
std::optional<std::string_view> string_literal_text(const Expr* expr) {
    if (!expr) return std::nullopt;
    return string_literal_text(*expr);
}

// ---------------------------------------------------------------------------
// Parser machinery

namespace {

// Nesting budgets of the recursive descent. Deep input is refused once the
// parser has used this much stack (measured, so that it holds whatever the
// compiler makes of the frames) or nested this many constructs. The stack
// budget leaves a thread of 512 KiB room for its caller; sanitizer builds,
// whose frames are several times larger, get more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uintptr_t kStackBudget = 4u << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr uintptr_t kStackBudget = 4u << 20;
#else
constexpr uintptr_t kStackBudget = 320u << 10;
#endif
#else
constexpr uintptr_t kStackBudget = 320u << 10;
#endif
// kMaxDepth caps m_depth on its own, independent of the measured stack, and too_deep refuses input
// once either limit is passed.
constexpr int kMaxDepth = 3000;

}  // namespace

// The parser keeps a pointer into the token vector, so that vector must outlive it and must not be
// changed while parsing.
Parser::Parser(std::string_view text, const std::vector<Token>& tokens, Arena& arena)
    : m_text(text), m_tokens(tokens.data()), m_count(static_cast<uint32_t>(tokens.size())), m_arena(arena) {
    m_scratch.reserve(256);
}

// The token types that can begin an expression. '*' and yield are not among them.
bool Parser::starts_expression(TokenType t) {
    switch (t) {
        case TokenType::Name:
        case TokenType::Number:
        case TokenType::String:
        case TokenType::FStringStart:
        case TokenType::TStringStart:
        case TokenType::LPar:
        case TokenType::LSqb:
        case TokenType::LBrace:
        case TokenType::Minus:
        case TokenType::Plus:
        case TokenType::Tilde:
        case TokenType::KwNot:
        case TokenType::KwLambda:
        case TokenType::KwAwait:
        case TokenType::KwNone:
        case TokenType::KwTrue:
        case TokenType::KwFalse:
        case TokenType::Ellipsis:
            return true;
        default:
            return false;
    }
}

// The first error wins: once m_error is set, later calls change nothing, so the failure reported
// first survives while callers unwind by returning nullptr. The message is built from up to five
// parts, and the returned nullptr lets callers write `return fail_parts(...)`.
std::nullptr_t Parser::fail_parts(ByteRange range, std::string_view a, std::string_view b, std::string_view c,
                                  std::string_view d, std::string_view e) {
    if (!m_error) {
        std::string message;
        message.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
        message.append(a).append(b).append(c).append(d).append(e);
        m_error = ParserError{std::move(message), range};
        m_error_generic = false;
    }
    return nullptr;
}

// The generic error has an empty range; parse_module later moves it to the furthest token the
// parser reached.
std::nullptr_t Parser::fail_generic() {
    if (!m_error) {
        m_error = ParserError{"invalid syntax", {}};
        m_error_generic = true;
    }
    return nullptr;
}

// If the parser had already looked past the current token, the generic error is used instead, and
// it is later placed at that furthest token. Error, Indent and Dedent tokens also take the generic
// path.
std::nullptr_t Parser::expect_failed(const char* what) {
    if (m_error) return nullptr;
    // A missing token right where another one stands: say which was expected,
    // unless the parser had already looked further (then the generic error,
    // placed there, is what CPython reports).
    if (m_max_pos > m_pos) return fail_generic();
    const Token& t = tok();
    if (t.type == TokenType::Error || t.type == TokenType::Indent || t.type == TokenType::Dedent) {
        return fail_generic();
    }
    return fail_parts({t.start, t.end}, "expected '", what, "'");
}

// The message names the line of the keyword that opened the block, while the error range is the
// token found where the indented block should have begun.
std::nullptr_t Parser::indentation_error(const char* what, const Token& keyword) {
    const Token& t = tok();
    if (t.type == TokenType::Error) return fail_generic();
    std::string line = std::to_string(line_of(keyword.start));
    return fail_parts({t.start, t.end}, "expected an indented block after ", what, " on line ", line);
}

// The stack use is the distance from m_stack_base, recorded in parse_module, down to the current
// frame; this assumes the stack grows downward. The error is reported at the current token.
bool Parser::too_deep() {
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (m_depth <= kMaxDepth && m_stack_base - here <= kStackBudget) return false;
    fail("too many nested expressions or statements", tok());
    return true;
}

// Only tokens flagged as non-ASCII are NFKC-normalized. An arena copy is made only when
// normalization changes the text, so ASCII names stay views of the source.
std::string_view Parser::identifier(const Token& t) {
    std::string_view text = text_of(t);
    if (!(t.flags & Token::kNonAscii)) return text;
    std::string normalized = nfkc_normalize(text);
    if (normalized == text) return text;
    return m_arena.copy(normalized);
}

Name* Parser::name_node(const Token& t, ExprContext ctx) {
    auto* n = m_arena.make<Name>();
    n->kind = NodeKind::Name;
    n->range = {t.start, t.end};
    n->id = identifier(t);
    n->ctx = ctx;
    n->height = 1;
    return n;
}

namespace {

// Collects the largest height among child expressions and ignores null children.
struct HeightScan {
    uint32_t max = 0;
    void add(const Expr* e) {
        if (e && e->height > max) max = e->height;
    }
    void add(NodeList<Expr> list) {
        for (const Expr* e : list) add(e);
    }
    // Only default values count toward a Lambda's height.
    void add(const Arguments* a) {
        if (!a) return;
        add(a->defaults);
        add(a->kw_defaults);
    }
    void add(NodeList<Comprehension> generators) {
        for (const Comprehension* c : generators) {
            add(c->target);
            add(c->iter);
            add(c->ifs);
        }
    }
};

}  // namespace

// Sets e's height to one more than its tallest child, so a + b with Name children (height 1) gets
// 2. Heights above kMaxExpressionHeight are refused, which bounds later recursive walks over the
// tree. The check runs before the narrowing cast to uint16_t.
Expr* Parser::finish(Expr* e) {
    HeightScan s;
    switch (e->kind) {
        case NodeKind::BoolOp: s.add(static_cast<BoolOp*>(e)->values); break;
        case NodeKind::NamedExpr:
            s.add(static_cast<NamedExpr*>(e)->target);
            s.add(static_cast<NamedExpr*>(e)->value);
            break;
        case NodeKind::BinOp:
            s.add(static_cast<BinOp*>(e)->left);
            s.add(static_cast<BinOp*>(e)->right);
            break;
        case NodeKind::UnaryOp: s.add(static_cast<UnaryOp*>(e)->operand); break;
        case NodeKind::Lambda:
            s.add(static_cast<Lambda*>(e)->args);
            s.add(static_cast<Lambda*>(e)->body);
            break;
        case NodeKind::IfExp:
            s.add(static_cast<IfExp*>(e)->test);
            s.add(static_cast<IfExp*>(e)->body);
            s.add(static_cast<IfExp*>(e)->orelse);
            break;
        case NodeKind::Dict:
            s.add(static_cast<Dict*>(e)->keys);
            s.add(static_cast<Dict*>(e)->values);
            break;
        case NodeKind::Set: s.add(static_cast<Set*>(e)->elts); break;
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::GeneratorExp:
            s.add(static_cast<Comp*>(e)->elt);
            s.add(static_cast<Comp*>(e)->generators);
            break;
        case NodeKind::DictComp:
            s.add(static_cast<DictComp*>(e)->key);
            s.add(static_cast<DictComp*>(e)->value);
            s.add(static_cast<DictComp*>(e)->generators);
            break;
        case NodeKind::Await: s.add(static_cast<Await*>(e)->value); break;
        case NodeKind::Yield: s.add(static_cast<Yield*>(e)->value); break;
        case NodeKind::YieldFrom: s.add(static_cast<YieldFrom*>(e)->value); break;
        case NodeKind::Compare:
            s.add(static_cast<Compare*>(e)->left);
            s.add(static_cast<Compare*>(e)->comparators);
            break;
        case NodeKind::Call: {
            auto* c = static_cast<Call*>(e);
            s.add(c->func);
            s.add(c->args);
            for (const Keyword* k : c->keywords) s.add(k->value);
            break;
        }
        case NodeKind::FormattedValue:
            s.add(static_cast<FormattedValue*>(e)->value);
            s.add(static_cast<FormattedValue*>(e)->format_spec);
            break;
        case NodeKind::Interpolation:
            s.add(static_cast<Interpolation*>(e)->value);
            s.add(static_cast<Interpolation*>(e)->format_spec);
            break;
        case NodeKind::JoinedStr: s.add(static_cast<JoinedStr*>(e)->values); break;
        case NodeKind::TemplateStr: s.add(static_cast<TemplateStr*>(e)->values); break;
        case NodeKind::Attribute: s.add(static_cast<Attribute*>(e)->value); break;
        case NodeKind::Subscript:
            s.add(static_cast<Subscript*>(e)->value);
            s.add(static_cast<Subscript*>(e)->slice);
            break;
        case NodeKind::Starred: s.add(static_cast<Starred*>(e)->value); break;
        case NodeKind::List: s.add(static_cast<List*>(e)->elts); break;
        case NodeKind::Tuple: s.add(static_cast<Tuple*>(e)->elts); break;
        case NodeKind::Slice:
            s.add(static_cast<Slice*>(e)->lower);
            s.add(static_cast<Slice*>(e)->upper);
            s.add(static_cast<Slice*>(e)->step);
            break;
        default: break;
    }
    if (s.max + 1 > kMaxExpressionHeight) return fail_node("expression is too deeply nested", e);
    e->height = static_cast<uint16_t>(s.max + 1);
    return e;
}

Module* Parser::parse_module() {
    // This frame is the base from which too_deep measures stack use, so parse_module must be the
    // entry point of every parse.
    m_stack_base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    size_t mark = m_scratch.size();
    if (!statements_until(TokenType::EndMarker, mark)) {
        if (m_error_generic) {
            // A generic error is placed at the furthest token reached, clamped to the last token.
            // At an Indent or Dedent it is reworded as an indentation error.
            const Token& t = m_tokens[std::min(m_max_pos, m_count - 1)];
            if (t.type == TokenType::Indent) {
                m_error->message = "unexpected indent";
            } else if (t.type == TokenType::Dedent) {
                m_error->message = "unexpected unindent";
            }
            m_error->range = {t.start, t.end};
        }
        return nullptr;
    }
    auto* module = m_arena.make<Module>();
    module->kind = NodeKind::Module;
    module->range = {0, static_cast<uint32_t>(m_text.size())};
    module->body = take<Stmt>(mark);
    // The future-import check runs on the finished body, so it sees the statements as parsed.
    if (!check_future_imports(module)) return nullptr;
    return module;
}

// The `from __future__` imports that open a module (after its docstring) must
// name features Python knows, as CPython checks when it builds the tree.
bool Parser::check_future_imports(const Module* module) {
    static constexpr std::string_view kFeatures[] = {
        "nested_scopes", "generators",       "division",       "absolute_import", "with_statement",
        "print_function", "unicode_literals", "barry_as_FLUFL", "generator_stop",  "annotations"};
    NodeList<Stmt> body = module->body;
    uint32_t i = 0;
    if (!body.empty()) {
        if (const auto* e = body[0]->as<ExprStmt>(); e && string_literal_text(e->value)) i = 1;
    }
    for (; i < body.size(); ++i) {
        const auto* from = body[i]->as<ImportFrom>();
        if (!from || from->module != "__future__") break;
        for (const Alias* a : from->names) {
            if (a->name == "braces") return fail_node("not a chance", a), false;
            bool known = false;
            for (std::string_view f : kFeatures) known |= a->name == f;
            if (!known) return fail_parts(a->range, "future feature ", a->name, " is not defined"), false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// parse_python_module

namespace {

// Where the text stops being usable: the first NUL byte or invalid UTF-8.
struct BadByte {
    uint32_t offset;
    std::string message;
};

// NUL bytes are searched for only inside the valid UTF-8 prefix, so whichever problem comes first
// is reported. Offsets count from the start of text, not from start. The byte is shown as a
// backslash, 'x' and two hex digits, which fits the 8-byte hex buffer with its terminator.
std::optional<BadByte> find_bad_byte(std::string_view text, uint32_t start) {
    std::string_view body = text.substr(start);
    size_t valid = valid_utf8_prefix(body);
    const void* nul = std::memchr(body.data(), '\0', valid);
    if (nul) {
        return BadByte{static_cast<uint32_t>(start + (static_cast<const char*>(nul) - body.data())),
                       "source code cannot contain null bytes"};
    }
    if (valid == body.size()) return std::nullopt;
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(body[valid]));
    return BadByte{static_cast<uint32_t>(start + valid), std::string("invalid UTF-8 byte '") + hex +
                                                             "'; the source must be UTF-8"};
}

}  // namespace

ParseResult<ParsedModule> parse_python_module(std::string_view text, const ParseOptions& options) {
    // Sources of 4 GiB or more are refused because every offset and range is held in uint32_t.
    if (text.size() >= (uint64_t{1} << 32)) {
        return PythonSyntaxError{"source is too large (4 GiB or more)", {0, 0}};
    }
    uint32_t start = 0;
    // When the text begins with these three bytes, tokenizing and the bad-byte scan start at
    // offset 3, while byte ranges still count from the start of text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;

    // The tokenizer only sees the valid part; the bad byte becomes a tokenizer
    // error at the start of its line, where CPython's tokenizer would stop.
    std::optional<BadByte> bad = find_bad_byte(text, start);
    std::string_view usable = text;
    if (bad) {
        // Backs up to the start of the bad byte's line, so the tokenizer sees only whole lines
        // before it.
        uint32_t line_start = bad->offset;
        while (line_start > start && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
        usable = text.substr(0, line_start);
    }

    // The token vector is reused across calls on the same thread, which avoids a fresh allocation
    // for each file.
    thread_local std::vector<Token> tokens;
    std::optional<TokenizerError> token_error;
    tokenize(usable, start, tokens, token_error);
    if (bad) {
        // The text goes on past what was tokenized. If the tokenizer ran into
        // that artificial end (the end itself, or a string or bracket still
        // open there), what it really met is the bad byte.
        bool ran_off = !token_error || token_error->kind == TokenizerError::Kind::Unclosed ||
                       token_error->message.rfind("unterminated", 0) == 0 ||
                       token_error->message == "unexpected EOF while parsing" ||
                       token_error->message.find("expecting '}'") != std::string::npos;
        if (ran_off) {
            uint32_t at = static_cast<uint32_t>(usable.size());
            if (tokens.back().type == TokenType::Error) {
                at = tokens.back().start;
                tokens.pop_back();
            }
            // Drop what the tokenizer made of the artificial end: dedents, the
            // end marker and a line break it added.
            while (!tokens.empty() &&
                   (tokens.back().type == TokenType::EndMarker || tokens.back().type == TokenType::Dedent ||
                    (tokens.back().type == TokenType::Newline && tokens.back().start == tokens.back().end))) {
                tokens.pop_back();
            }
            // The artificial end is replaced by a zero-width Error token at the point where the
            // tokenizer stopped. Its error becomes the bad-byte message with kind Raising, so the
            // CPython-like choice always reports it.
            tokens.push_back(Token{TokenType::Error, 0, at, at});
            token_error = TokenizerError{bad->message, {bad->offset, bad->offset + 1}, TokenizerError::Kind::Raising};
        }
    }
    // The index of the last token; reached_token tells whether the parser got as far as the
    // tokenizer's stopping point.
    uint32_t error_index = static_cast<uint32_t>(tokens.size() - 1);

    auto arena = std::make_unique<Arena>();
    Parser parser(text, tokens, *arena);
    Module* module = parser.parse_module();
    // 1 << 22 is 4194304 tokens; a buffer larger than that is released instead of being kept for
    // the next call.
    if (tokens.capacity() > (size_t{1} << 22)) {
        // Do not keep a huge buffer alive on this thread after a huge file.
        std::vector<Token>().swap(tokens);
    }
    // The result keeps the arena alive, but it holds text only as a view, so the caller's text
    // must outlive the ParsedModule.
    if (module) return ParsedModule(std::move(arena), module, text);

    const ParserError& perr = parser.error();
    PythonSyntaxError grammar{perr.message, perr.range};
    if (!token_error) return grammar;
    PythonSyntaxError tokenizer{token_error->message, token_error->range};
    bool reached = parser.reached_token(error_index);
    // In CPython-like mode, a Raising tokenizer error always wins. A Quiet one wins only if the
    // parser reached it. An Unclosed one wins if it was reached, or otherwise if it lies on an
    // earlier line than the grammar error.
    if (options.error_choice == ErrorChoice::LikeCPython) {
        switch (token_error->kind) {
            case TokenizerError::Kind::Raising: return tokenizer;
            case TokenizerError::Kind::Quiet: return reached ? tokenizer : grammar;
            case TokenizerError::Kind::Unclosed:
                if (reached) return tokenizer;
                return line_of_offset(text, tokenizer.range.start) < line_of_offset(text, grammar.range.start)
                           ? tokenizer
                           : grammar;
        }
    }
    // Otherwise the tokenizer error wins when it was reached and is not of the Unclosed kind.
    // Failing that, whichever error starts first is reported, with ties going to the tokenizer.
    if (reached && token_error->kind != TokenizerError::Kind::Unclosed) return tokenizer;
    return tokenizer.range.start <= grammar.range.start ? tokenizer : grammar;
}

}  // namespace vorn::python
