// String literals: escape decoding, implicit concatenation, and the structure
// of f-strings and t-strings (literal pieces, replacement fields with their
// debug text, conversion and nested format spec).
#include <cstdio>

#include "python/parser_impl.h"
#include "python/unicode_data.h"

namespace vorn::python {

namespace {

// Returns the value of one hexadecimal digit in either case, or -1 for any other character, so
// callers test a single `< 0` for both a missing and a bad digit; for example 'B' gives 11 and 'g'
// gives -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Tells whether a literal body must be rewritten rather than used as a view of the source. A
// carriage return always needs it, because line ends become "\n". A backslash needs it only
// outside raw literals. A body with neither is used as it stands and costs no arena copy.
bool needs_decoding(std::string_view body, bool raw) {
    for (char c : body) {
        if (c == '\r' || (c == '\\' && !raw)) return true;
    }
    return false;
}

// The source text of a replacement field's expression as CPython keeps it (for
// `=` debug text and t-string `str`): comments dropped, line ends as "\n".
bool expression_text_needs_cleaning(std::string_view text) {
    // The scan tracks quoted strings so that a '#' inside one is not taken for a comment. Only the
    // quote character that opened the string closes it, so in "it's" the apostrophe does not end
    // the double-quoted string.
    bool in_string = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') return true;
        // A backslash skips the character after it, so an escaped quote such as \' does not change
        // in_string.
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (!in_string) {
                in_string = true;
                quote = c;
            } else if (c == quote) {
                in_string = false;
            }
            continue;
        }
        if (c == '#' && !in_string) return true;
    }
    return false;
}

// Builds the cleaned text with the same quote tracking as expression_text_needs_cleaning, so both
// agree on what counts as a comment. The source_text lambda in replacement_field calls this only
// after that check returned true; otherwise it returns the source view itself.
std::string clean_expression_text(std::string_view text) {
    std::string out;
    bool in_string = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // "\r\n" and a lone "\r" each become one "\n". For "a\r\nb", i steps over the '\n' and the
        // output is "a\nb".
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (!in_string) {
                in_string = true;
                quote = c;
            } else if (c == quote) {
                in_string = false;
            }
            out.push_back(c);
        } else if (c == '#' && !in_string) {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
            // The line end that stopped the comment is kept as one "\n", and the loop's ++i then
            // moves past it. A comment that runs to the end of the text leaves nothing, so "x # c"
            // becomes "x ".
            if (i < text.size()) {
                out.push_back('\n');
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool Parser::decode_escapes(std::string_view body, bool bytes, const Token& where) {
    std::string& out = m_decode;
    out.clear();
    out.reserve(body.size());
    const char* p = body.data();
    const char* end = p + body.size();
    // Positions are byte offsets into body and point at the escape's backslash; in the body
    // "ab\x4" the reported position is 2. In bytes mode only \x can fail, which is why that
    // message always names \x.
    auto error = [&](const char* what, const char* at) {
        char buf[160];
        size_t pos = static_cast<size_t>(at - body.data());
        if (bytes) {
            std::snprintf(buf, sizeof buf, "(value error) invalid \\x escape at position %zu", pos);
        } else {
            std::snprintf(buf, sizeof buf, "(unicode error) 'unicodeescape' codec can't decode bytes in position %zu: %s",
                          pos, what);
        }
        fail(std::string_view(buf), where);
        return false;
    };
    while (p < end) {
        char c = *p;
        // A line end outside an escape is normalized: "\r\n" advances p by 2 and a lone "\r" by 1,
        // and each gives "\n".
        if (c == '\r') {
            out.push_back('\n');
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            ++p;
            continue;
        }
        // escape remembers the backslash, so errors point at the start of the escape and not at
        // the bad digit.
        const char* escape = p;
        ++p;
        // A backslash that is the last character of the body is kept literally.
        if (p >= end) {
            out.push_back('\\');
            break;
        }
        c = *p++;
        switch (c) {
            // A backslash before a line end is a line continuation, and both vanish. In the '\r'
            // case a following '\n' is consumed too, so "\\\r\n" produces nothing.
            case '\n': break;
            case '\r':
                if (p < end && *p == '\n') ++p;
                break;
            case '\\': out.push_back('\\'); break;
            case '\'': out.push_back('\''); break;
            case '"': out.push_back('"'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'v': out.push_back('\v'); break;
            // Octal escapes take at most three digits, counting the one already read. "\101" gives
            // 65, and "\1019" stops before the 9, giving 65 followed by '9'. Bytes keep only the
            // low 8 bits, so "\777" (511) becomes 0xFF, while str encodes the full value as a code
            // point.
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                uint32_t v = static_cast<uint32_t>(c - '0');
                for (int i = 0; i < 2 && p < end && *p >= '0' && *p <= '7'; ++i) v = v * 8 + static_cast<uint32_t>(*p++ - '0');
                if (bytes) {
                    out.push_back(static_cast<char>(v & 0xFF));
                } else {
                    encode_utf8(v, out);
                }
                break;
            }
            case 'x': {
                // \x needs exactly two hex digits. Each read is bounds-checked first, so a body
                // ending in "\x4" reports truncation. In str mode the value is a code point, so
                // "\xe9" yields two UTF-8 bytes; bytes mode yields the single byte.
                int h1 = p < end ? hex_value(p[0]) : -1;
                int h2 = p + 1 < end ? hex_value(p[1]) : -1;
                if (h1 < 0 || h2 < 0) return error("truncated \\xXX escape", escape);
                uint32_t v = static_cast<uint32_t>(h1 * 16 + h2);
                p += 2;
                if (bytes) {
                    out.push_back(static_cast<char>(v));
                } else {
                    encode_utf8(v, out);
                }
                break;
            }
            case 'u':
            case 'U':
            case 'N': {
                // In bytes literals these letters are not escapes. The backslash and the letter
                // are both kept, and p is already past the letter.
                if (bytes) {
                    out.push_back('\\');
                    out.push_back(c);
                    break;
                }
                uint32_t v = 0;
                // \N{name}: the brace must open right after the N, must close, and must hold at
                // least one character. The name is resolved by lookup_character_name, and scanning
                // resumes after the '}'.
                if (c == 'N') {
                    if (p >= end || *p != '{') return error("malformed \\N character escape", escape);
                    const char* close = p + 1;
                    while (close < end && *close != '}') ++close;
                    if (close >= end || close == p + 1) return error("malformed \\N character escape", escape);
                    auto cp = lookup_character_name(std::string_view(p + 1, static_cast<size_t>(close - p - 1)));
                    if (!cp) return error("unknown Unicode character name", escape);
                    v = *cp;
                    p = close + 1;
                } else {
                    int digits = c == 'u' ? 4 : 8;
                    for (int i = 0; i < digits; ++i) {
                        int h = p + i < end ? hex_value(p[i]) : -1;
                        if (h < 0) {
                            return error(c == 'u' ? "truncated \\uXXXX escape" : "truncated \\UXXXXXXXX escape", escape);
                        }
                        v = v * 16 + static_cast<uint32_t>(h);
                    }
                    p += digits;
                    if (v > 0x10FFFF) return error("illegal Unicode character", escape);
                }
                encode_utf8(v, out);
                break;
            }
            default:
                // Not an escape: the backslash stays (CPython warns).
                out.push_back('\\');
                // Stepping p back means the next loop pass copies the character after the
                // backslash as ordinary text, so "\d" stays as the two characters backslash and d.
                --p;
                break;
        }
    }
    return true;
}

// The raw-literal counterpart of decode_escapes: only line ends change, "\r\n" and a lone "\r"
// each becoming "\n". It writes into the same m_decode buffer, so the same copy-before-reuse rule
// applies.
void Parser::normalize_line_breaks(std::string_view text) {
    m_decode.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            m_decode.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            m_decode.push_back(text[i]);
        }
    }
}

// Splits a String token into prefix, quotes and body. The value is either a view of the body, when
// nothing needs decoding, or an arena copy of m_decode. Prefix letters set raw, is_bytes and
// u_prefix in any order or case. The method reports an error and returns false for non-ASCII bytes
// in a bytes literal or for a bad escape.
bool Parser::decode_string_token(const Token& t, std::string_view& value, bool& is_bytes, bool& u_prefix) {
    std::string_view text = text_of(t);
    size_t q = 0;
    bool raw = false;
    is_bytes = false;
    u_prefix = false;
    while (text[q] != '"' && text[q] != '\'') {
        char c = text[q++];
        if (c == 'r' || c == 'R') raw = true;
        if (c == 'b' || c == 'B') is_bytes = true;
        if (c == 'u' || c == 'U') u_prefix = true;
    }
    // A triple quote is recognized only when at least 6 characters follow the prefix and the first
    // three are the same quote. So '' (two characters) uses single quotes and gives an empty body.
    // The body leaves out both quote runs.
    size_t quote = (text.size() - q >= 6 && text[q + 1] == text[q] && text[q + 2] == text[q]) ? 3 : 1;
    std::string_view body = text.substr(q + quote, text.size() - q - 2 * quote);
    if (is_bytes) {
        // The ASCII check runs on the undecoded body, so a byte written as an escape such as \xff
        // is still accepted.
        for (char c : body) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                fail("bytes can only contain ASCII literal characters", t);
                return false;
            }
        }
    }
    if (!needs_decoding(body, raw)) {
        value = body;
        return true;
    }
    if (raw) {
        normalize_line_breaks(body);
    } else if (!decode_escapes(body, is_bytes, t)) {
        return false;
    }
    value = m_arena.copy(m_decode);
    return true;
}

// Joins adjacent literal text from implicit concatenation and f-string middles into one Piece,
// which later becomes a single Constant. The first text is kept as a view. Only when a second
// non-empty text arrives is a buffer claimed from m_piece_buffers and the earlier text copied into
// it. m_piece_buffers_used counts the buffers taken, and emplace_back adds a buffer only when all
// existing ones are in use.
void Parser::add_to_piece(Piece& piece, std::string_view text, ByteRange range) {
    // Opening a piece resets buffer, so a Piece reused after flush_piece starts with no buffer.
    if (!piece.open) {
        piece.text = text;
        piece.range = range;
        piece.open = true;
        piece.buffer = -1;
        return;
    }
    // The range grows to cover the new token even when its text is empty, so "a" "" spans both
    // tokens.
    piece.range.end = range.end;
    if (text.empty()) return;
    if (piece.buffer < 0) {
        // An empty first text, as in "" "x", is simply replaced by the new view, and no buffer is
        // claimed.
        if (piece.text.empty()) {
            piece.text = text;
            return;
        }
        if (m_piece_buffers_used == m_piece_buffers.size()) m_piece_buffers.emplace_back();
        piece.buffer = static_cast<int>(m_piece_buffers_used++);
        std::string& b = m_piece_buffers[static_cast<size_t>(piece.buffer)];
        b.assign(piece.text);
    }
    m_piece_buffers[static_cast<size_t>(piece.buffer)].append(text);
}

// A piece held as a view is returned as is. A buffered piece is copied into the arena, and its
// buffer is released by setting m_piece_buffers_used back to its index, which also frees every
// later buffer. Pieces must therefore be read in the reverse order in which they claimed buffers;
// replacement_field flushes its format spec's piece before the outer piece.
std::string_view Parser::piece_text(Piece& piece) {
    if (piece.buffer < 0) return piece.text;
    piece.text = m_arena.copy(m_piece_buffers[static_cast<size_t>(piece.buffer)]);
    m_piece_buffers_used = static_cast<size_t>(piece.buffer);
    piece.buffer = -1;
    return piece.text;
}

// Closes the open piece and pushes its text as a Str Constant on the scratch stack. A closed piece
// or an empty text pushes nothing, so "" written before a field adds no node. It always returns
// true.
bool Parser::flush_piece(Piece& piece) {
    if (!piece.open) return true;
    std::string_view text = piece_text(piece);
    piece.open = false;
    if (text.empty()) return true;
    auto* c = m_arena.make<Constant>();
    c->kind = NodeKind::Constant;
    c->range = piece.range;
    c->value_kind = ConstantKind::Str;
    c->value = text;
    c->height = 1;
    push(c);
    return true;
}

// Parses a run of adjacent string tokens into one Constant, JoinedStr or TemplateStr. Plain
// strings and f/t-string parts all feed a single Piece, so "a" f"b{x}" "c" gives values [Constant
// "ab", FormattedValue x, Constant "c"]. The mixing checks run only after the whole run is
// consumed, so their error ranges cover all of it.
Expr* Parser::strings() {
    uint32_t start = tok().start;
    auto is_string_start = [](TokenType t) {
        return t == TokenType::String || t == TokenType::FStringStart || t == TokenType::TStringStart;
    };
    // The common case: one plain string.
    if (at(TokenType::String) && !is_string_start(peek(1).type)) {
        const Token& t = tok();
        std::string_view value;
        bool is_bytes, u_prefix;
        if (!decode_string_token(t, value, is_bytes, u_prefix)) return nullptr;
        advance();
        auto* c = make<Constant>(NodeKind::Constant, start);
        c->value_kind = is_bytes ? ConstantKind::Bytes : ConstantKind::Str;
        c->u_prefix = u_prefix;
        c->value = value;
        c->height = 1;
        return c;
    }
    // Nodes pushed above mark become the values of the result. A run of plain strings pushes
    // nothing, because its text stays in the piece.
    size_t mark = m_scratch.size();
    Piece piece;
    bool any_f = false, any_t = false, any_plain = false;
    bool first_bytes = false, mixed_bytes = false, first_u = false, first = true;
    while (is_string_start(type())) {
        const Token& t = tok();
        if (t.type == TokenType::String) {
            std::string_view value;
            bool is_bytes, u_prefix;
            if (!decode_string_token(t, value, is_bytes, u_prefix)) return nullptr;
            if (first) {
                first_bytes = is_bytes;
                first_u = u_prefix;
            } else if (is_bytes != first_bytes) {
                mixed_bytes = true;
            }
            any_plain = true;
            add_to_piece(piece, value, ByteRange{t.start, t.end});
            advance();
        } else {
            bool is_t = t.type == TokenType::TStringStart;
            // An f-string or t-string counts as non-bytes. If it comes first, first_bytes is
            // false; if a bytes literal came first, the run is mixed, as in b"a" f"b".
            if (first) first_bytes = false;
            else if (first_bytes) mixed_bytes = true;
            (is_t ? any_t : any_f) = true;
            if (!fstring_parts(piece, is_t)) return nullptr;
        }
        first = false;
    }
    if (mixed_bytes) return fail("cannot mix bytes and nonbytes literals", ByteRange{start, m_prev_end});
    // A t-string may be joined only with other t-strings: t"a" t"b" is accepted, while t"a" "b"
    // and t"a" f"b" are refused.
    if (any_t && (any_f || any_plain)) {
        return fail("cannot mix t-string literals with string or bytes literals", ByteRange{start, m_prev_end});
    }
    // A run of plain strings only: the value is the joined piece text, which may be empty. The
    // bytes kind and the u prefix come from the first literal.
    if (!any_f && !any_t) {
        auto* c = make<Constant>(NodeKind::Constant, start);
        c->value_kind = first_bytes ? ConstantKind::Bytes : ConstantKind::Str;
        c->u_prefix = first_u;
        c->value = piece_text(piece);
        c->height = 1;
        m_scratch.resize(mark);
        return c;
    }
    // The literal text after the last field is pushed last, so values stay in source order.
    flush_piece(piece);
    if (any_t) {
        auto* s = make<TemplateStr>(NodeKind::TemplateStr, start);
        s->values = take<Expr>(mark);
        return finish(s);
    }
    auto* j = make<JoinedStr>(NodeKind::JoinedStr, start);
    j->values = take<Expr>(mark);
    return finish(j);
}

// Consumes one f-string or t-string, from its start token to its end token. Literal middles go
// into the shared piece, and each replacement field is pushed onto the scratch stack.
// replacement_field flushes the pending literal before returning its node, which keeps literals
// and fields in source order. raw is set by any r or R in the start token.
bool Parser::fstring_parts(Piece& piece, bool is_t) {
    const Token& start = tok();
    bool raw = false;
    for (char c : text_of(start)) {
        if (c == 'r' || c == 'R') raw = true;
    }
    advance();
    TokenType middle = is_t ? TokenType::TStringMiddle : TokenType::FStringMiddle;
    TokenType end = is_t ? TokenType::TStringEnd : TokenType::FStringEnd;
    for (;;) {
        const Token& t = tok();
        if (t.type == middle) {
            std::string_view text = middle_text(t);
            // Middles get the same line-end and escape handling as plain literals, but never in
            // bytes mode.
            if (needs_decoding(text, raw)) {
                if (raw) {
                    normalize_line_breaks(text);
                } else if (!decode_escapes(text, false, t)) {
                    return false;
                }
                text = m_arena.copy(m_decode);
            }
            add_to_piece(piece, text, ByteRange{t.start, t.end});
            advance();
        } else if (t.type == TokenType::LBrace) {
            Expr* field = replacement_field(piece, is_t);
            if (!field) return false;
            push(field);
        } else if (t.type == end) {
            advance();
            return true;
        } else {
            // Any other token here, such as an error token from an unterminated f-string, gives
            // the generic syntax error.
            fail_generic();
            return false;
        }
    }
}

// Parses a field of the form {expr[=][!c][:spec]}, starting at its '{'. It returns a
// FormattedValue or an Interpolation. outer must be the piece holding the literal text that
// precedes the field: it receives any debug text and is flushed before the node is built.
Expr* Parser::replacement_field(Piece& outer, bool is_t) {
    DepthGuard guard(*this);
    // The depth check is needed because a format spec may contain fields, which recurse back into
    // this method.
    if (too_deep()) return nullptr;
    const char* prefix = is_t ? "t-string: " : "f-string: ";
    const Token& lbrace = tok();
    uint32_t start = lbrace.start;
    advance();
    if (at(TokenType::RBrace)) return fail_parts({tok().start, tok().end}, prefix, "valid expression required before '}'");
    if (at(TokenType::KwLambda)) {
        return fail_parts({tok().start, tok().end}, prefix, "lambda expressions are not allowed without parentheses");
    }
    // A bare yield expression is accepted directly inside the braces.
    Expr* value = at(TokenType::KwYield) ? yield_expr() : star_expressions();
    if (!value) return nullptr;
    // expr_end is the end of the expression's last token, so a t-string's str excludes the '=',
    // the conversion, the spec and any trailing spaces.
    uint32_t expr_end = m_prev_end;
    bool debug = false;
    ByteRange debug_range{};
    if (at(TokenType::Equal)) {
        debug = true;
        advance();
        // The debug range runs from just after '{' to the start of the token after '=', so it
        // keeps whitespace on both sides: f"{x = }" gives the debug text "x = ".
        debug_range = {lbrace.end, tok().start};
    }
    int32_t conversion = -1;
    if (at(TokenType::Exclamation)) {
        const Token& bang = tok();
        advance();
        if (!at(TokenType::Name)) return fail_parts({tok().start, tok().end}, prefix, "missing conversion character");
        const Token& conv = tok();
        // The conversion name must touch the '!': "!r" is accepted and "! r" is refused, because
        // conv.start then differs from bang.end.
        if (conv.start != bang.end) {
            return fail_parts({conv.start, conv.end}, prefix, "conversion type must come right after the exclamation mark");
        }
        std::string_view c = text_of(conv);
        if (c != "s" && c != "r" && c != "a") {
            return fail_parts({conv.start, conv.end}, prefix, "invalid conversion character '", c,
                              "': expected 's', 'r', or 'a'");
        }
        // The conversion is stored as the character code of 's', 'r' or 'a'; -1 means no
        // conversion.
        conversion = c[0];
        advance();
    }
    Expr* spec = nullptr;
    // The spec becomes its own JoinedStr, starting at the colon. Its literal text is
    // escape-decoded, and any field inside it is parsed recursively into spec_piece. The loop
    // stops at the first token that is neither a middle nor '{', and that token must then be '}'.
    if (at(TokenType::Colon)) {
        uint32_t colon = tok().start;
        advance();
        size_t mark = m_scratch.size();
        Piece spec_piece;
        TokenType middle = is_t ? TokenType::TStringMiddle : TokenType::FStringMiddle;
        for (;;) {
            const Token& t = tok();
            if (t.type == middle) {
                std::string_view text = middle_text(t);
                if (needs_decoding(text, false)) {
                    if (!decode_escapes(text, false, t)) return nullptr;
                    text = m_arena.copy(m_decode);
                }
                add_to_piece(spec_piece, text, ByteRange{t.start, t.end});
                advance();
            } else if (t.type == TokenType::LBrace) {
                Expr* field = replacement_field(spec_piece, false);
                if (!field) return nullptr;
                push(field);
            } else {
                break;
            }
        }
        flush_piece(spec_piece);
        auto* j = make<JoinedStr>(NodeKind::JoinedStr, colon);
        j->values = take<Expr>(mark);
        if (!(spec = finish(j))) return nullptr;
    }
    if (!at(TokenType::RBrace)) {
        // Once '=', '!' or ':' has been seen, only '}' can follow, so the message narrows to
        // "expecting '}'".
        if (debug || conversion != -1 || spec) return fail_parts({tok().start, tok().end}, prefix, "expecting '}'");
        return fail_parts({tok().start, tok().end}, prefix, "expecting '=', or '!', or ':', or '}'");
    }
    advance();
    // Returns a view of the source unless comments or carriage returns must be removed; only then
    // does it make a cleaned arena copy.
    auto source_text = [&](uint32_t from, uint32_t to) {
        std::string_view text = m_text.substr(from, to - from);
        if (!expression_text_needs_cleaning(text)) return text;
        return m_arena.copy(clean_expression_text(text));
    };
    if (debug) {
        add_to_piece(outer, source_text(debug_range.start, debug_range.end), debug_range);
        // With '=' and neither a conversion nor a spec, the conversion defaults to repr: f"{x=}"
        // acts like f"{x=!r}", while f"{x=:>5}" keeps no conversion.
        if (conversion == -1 && !spec) conversion = 'r';
    }
    // The pending literal, including the debug text, is pushed before the caller pushes this
    // field, so it comes first among the values.
    flush_piece(outer);
    if (is_t) {
        auto* i = make<Interpolation>(NodeKind::Interpolation, start);
        i->value = value;
        i->str = source_text(lbrace.end, expr_end);
        i->conversion = conversion;
        i->format_spec = spec;
        return finish(i);
    }
    auto* f = make<FormattedValue>(NodeKind::FormattedValue, start);
    f->value = value;
    f->conversion = conversion;
    f->format_spec = spec;
    return finish(f);
}

}  // namespace vorn::python
