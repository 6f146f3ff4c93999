// The tokenizer. Its structure mirrors CPython's lexer closely on purpose: the
// errors it reports, and where, are part of what the parser must reproduce
// (an inconsistent tab, a leading zero, an unterminated string), and f-strings
// are tokenized by the same mode stack so that nested quotes, format specs and
// doubled braces split exactly as CPython splits them.
#include "python/tokenizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "python/unicode_data.h"

namespace vorn::python {

namespace {

// A tab moves col to the next multiple of this width, so col 3 becomes 8 and col 8 becomes 16;
// alt_col instead counts each tab as one column.
constexpr int kTabSize = 8;
// line_start fails once m_indent + 1 reaches this bound, so at most 99 levels are pushed, which
// stays within the kMaxIndent + 1 entries of each indentation array.
constexpr int kMaxIndent = 100;
// open_bracket refuses a new bracket once m_brackets already holds this many, reporting "too many
// nested parentheses".
constexpr size_t kMaxLevel = 200;
// fstring_start fails when m_modes.size() + 1 reaches this, so at most 149 f-strings or t-strings
// are open at once.
constexpr size_t kMaxFStringLevel = 150;
// expr_start_depth starts at -1 and rises by one for each replacement field opened in the same
// f-string; reaching 3 fails, so fields nest at most three deep (depths 0, 1 and 2).
constexpr int kMaxExprNesting = 3;

// Bit flags stored per byte in CharTable; one byte can carry several of them.
enum : uint8_t {
    kIdentStart = 1,
    kIdentCont = 2,
    kDigit = 4,
};

// Byte classification built at compile time. Every byte from 0x80 up counts as both identifier
// start and continuation, so a UTF-8 sequence passes whole through the fast name scan and is
// checked afterwards by check_identifier.
struct CharTable {
    uint8_t bits[256] = {};
    constexpr CharTable() {
        for (int c = 'a'; c <= 'z'; ++c) bits[c] = kIdentStart | kIdentCont;
        for (int c = 'A'; c <= 'Z'; ++c) bits[c] = kIdentStart | kIdentCont;
        bits[static_cast<unsigned char>('_')] = kIdentStart | kIdentCont;
        // Digits continue a name but cannot start one.
        for (int c = '0'; c <= '9'; ++c) bits[c] = kIdentCont | kDigit;
        for (int c = 0x80; c < 0x100; ++c) bits[c] = kIdentStart | kIdentCont;
    }
};
constexpr CharTable kChars;

inline bool ident_start(unsigned char c) { return kChars.bits[c] & kIdentStart; }
inline bool ident_cont(unsigned char c) { return kChars.bits[c] & kIdentCont; }
// Takes an int so that peek()'s -1 at the end of the text simply compares false.
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_xdigit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Picks candidates by length, then compares exactly n bytes, so a word matches only a keyword of
// the same length; any other word comes back as Name.
TokenType keyword_type(const char* s, size_t n) {
    auto is = [&](const char* kw) { return std::memcmp(s, kw, n) == 0; };
    switch (n) {
        case 2:
            if (is("if")) return TokenType::KwIf;
            if (is("in")) return TokenType::KwIn;
            if (is("is")) return TokenType::KwIs;
            if (is("or")) return TokenType::KwOr;
            if (is("as")) return TokenType::KwAs;
            break;
        case 3:
            if (is("def")) return TokenType::KwDef;
            if (is("for")) return TokenType::KwFor;
            if (is("not")) return TokenType::KwNot;
            if (is("and")) return TokenType::KwAnd;
            if (is("try")) return TokenType::KwTry;
            if (is("del")) return TokenType::KwDel;
            break;
        case 4:
            if (is("None")) return TokenType::KwNone;
            if (is("True")) return TokenType::KwTrue;
            if (is("else")) return TokenType::KwElse;
            if (is("elif")) return TokenType::KwElif;
            if (is("pass")) return TokenType::KwPass;
            if (is("from")) return TokenType::KwFrom;
            if (is("with")) return TokenType::KwWith;
            break;
        case 5:
            if (is("False")) return TokenType::KwFalse;
            if (is("class")) return TokenType::KwClass;
            if (is("while")) return TokenType::KwWhile;
            if (is("raise")) return TokenType::KwRaise;
            if (is("yield")) return TokenType::KwYield;
            if (is("break")) return TokenType::KwBreak;
            if (is("async")) return TokenType::KwAsync;
            if (is("await")) return TokenType::KwAwait;
            break;
        case 6:
            if (is("return")) return TokenType::KwReturn;
            if (is("import")) return TokenType::KwImport;
            if (is("lambda")) return TokenType::KwLambda;
            if (is("assert")) return TokenType::KwAssert;
            if (is("except")) return TokenType::KwExcept;
            if (is("global")) return TokenType::KwGlobal;
            break;
        case 7:
            if (is("finally")) return TokenType::KwFinally;
            break;
        case 8:
            if (is("continue")) return TokenType::KwContinue;
            if (is("nonlocal")) return TokenType::KwNonlocal;
            break;
    }
    return TokenType::Name;
}

// One open f-string or t-string; Lexer::m_modes holds one per nesting level, innermost last.
// curly_depth counts brackets of any kind opened inside it and still open; expr_start_depth is the
// curly_depth at which the innermost open replacement field's closing '}' ends it, -1 when no
// field is open.
struct FStringMode {
    // Error messages about an unterminated string point here.
    uint32_t start;  // offset of the string's prefix
    char quote;
    // 1 or 3, the number of quote characters that open and close the string.
    uint8_t quote_size;
    bool raw;
    bool is_t;
    // When true, run sends control to next_regular; when false, next_fstring scans literal text.
    bool in_expr = false;  // tokenizing a replacement field's tokens
    // Set by the colon that starts a format spec; a brace in a spec is never treated as doubled.
    bool in_format_spec = false;
    int curly_depth = 0;
    int expr_start_depth = -1;
};

// Single-pass tokenizer: each step appends tokens to the caller's vector, and any error sets the
// caller's optional and ends the stream with one Error token. All offsets are measured from the
// start of the whole text, even when scanning starts further in.
class Lexer {
public:
    Lexer(std::string_view text, uint32_t start, std::vector<Token>& tokens, std::optional<TokenizerError>& error)
        : m_text(text),
          m_base(text.data()),
          m_p(text.data() + start),
          m_end(text.data() + text.size()),
          m_tokens(tokens),
          m_error(error) {
        // The outermost level is column 0 in both measures; line_start fills deeper entries as
        // levels are pushed.
        m_indents[0] = 0;
        m_alt_indents[0] = 0;
    }

    void run();

private:
    // Token offsets are 32-bit and relative to the start of the text, not to the start offset.
    uint32_t offset(const char* p) const { return static_cast<uint32_t>(p - m_base); }
    void emit(TokenType type, const char* start, const char* end, uint8_t flags = 0) {
        m_tokens.push_back(Token{type, flags, offset(start), offset(end)});
    }
    // Stops tokenizing with an error; always returns false.
    bool fail(TokenizerError::Kind kind, std::string message, const char* start, const char* end) {
        // The Error token is zero-width at the start of the offending span, so the token stream
        // shows where tokenizing stopped.
        m_error = TokenizerError{std::move(message), {offset(start), offset(end)}, kind};
        m_tokens.push_back(Token{TokenType::Error, 0, offset(start), offset(start)});
        return false;
    }
    // Errors default to the Raising kind; indentation and continuation errors pass Quiet
    // explicitly.
    bool fail(std::string message, const char* start, const char* end) {
        return fail(TokenizerError::Kind::Raising, std::move(message), start, end);
    }
    // A one-byte span at at, or an empty span when at is the end of the text (the bool converts to
    // 1 or 0).
    bool fail_at(std::string message, const char* at) { return fail(std::move(message), at, at + (at < m_end)); }
    // Where CPython's tokenizer stands at the end of the file: on the last line,
    // not on the empty line after a final line break.
    const char* eof_position() const {
        // For "x\r\n" the result is the '\r' at offset 1: the '\n' is stepped back over, then the
        // '\r' before it. Text without a final line break yields m_end itself.
        const char* at = m_end;
        if (at > m_base && (at[-1] == '\n' || at[-1] == '\r')) {
            --at;
            if (at > m_base && at[0] == '\n' && at[-1] == '\r') --at;
        }
        return at;
    }
    // Positions at or past the end map to eof_position, so end-of-file errors name the last line
    // rather than the empty line after a final break.
    uint32_t line_at(const char* p) const { return line_of_offset(m_text, offset(p < m_end ? p : eof_position())); }

    // Length of the line break at p ("\n", "\r\n" or a lone "\r"), 0 if none.
    size_t newline_at(const char* p) const {
        if (p >= m_end) return 0;
        if (*p == '\n') return 1;
        if (*p == '\r') return (p + 1 < m_end && p[1] == '\n') ? 2 : 1;
        return 0;
    }

    bool line_start();
    bool next_regular();
    bool next_fstring();
    bool at_end_of_file();
    bool continuation(const char*& p);
    bool identifier_or_string();
    bool string(const char* start, const char* quote_at);
    bool fstring_start(const char* start, const char* quote_at, bool raw, bool is_t);
    bool number();
    bool verify_end_of_number(const char* p, const char* kind);
    bool check_identifier(const char* start, const char* end);
    bool open_bracket(char c, const char* at);
    bool close_bracket(char c, const char* at);
    bool operator_token();

    std::string_view m_text;
    const char* m_base;
    const char* m_p;
    const char* m_end;
    std::vector<Token>& m_tokens;
    std::optional<TokenizerError>& m_error;

    // m_at_bol makes the next step measure indentation; m_blank_line, set by line_start for lines
    // holding only white space or a comment, stops that line's break from becoming a Newline
    // token.
    bool m_at_bol = true;
    bool m_blank_line = false;
    // Stacks of indentation columns with the current level at index m_indent. Two measures are
    // kept so that tabs and spaces are compared both ways: col counts tabs to multiples of
    // kTabSize, alt_col counts a tab as one column.
    int m_indents[kMaxIndent + 1];
    int m_alt_indents[kMaxIndent + 1];
    int m_indent = 0;
    struct Bracket {
        char c;
        uint32_t offset;
    };
    // Each still-open bracket with its offset, used for matching and for the "was never closed"
    // message.
    std::vector<Bracket> m_brackets;
    std::vector<FStringMode> m_modes;
};

void Lexer::run() {
    // Capacity guess of one token per four bytes of input, plus 16.
    m_tokens.reserve(static_cast<size_t>(m_end - m_p) / 4 + 16);
    for (;;) {
        // The literal text of an f-string goes to next_fstring; everything else, including the
        // tokens inside a replacement field, goes to next_regular. Each call handles one step and
        // returns false once an EndMarker or Error token has been emitted, and that is the only
        // way out of the loop.
        bool more = (!m_modes.empty() && !m_modes.back().in_expr) ? next_fstring() : next_regular();
        if (!more) return;
    }
}

// Indentation at the start of a logical line: INDENT and DEDENT tokens, or the
// errors of inconsistent indentation.
bool Lexer::line_start() {
    // Cleared first so that an early return still leaves the line treated as started.
    m_at_bol = false;
    m_blank_line = false;
    // cont_line_col keeps col as it was at the first backslash; 0 means no backslash was seen.
    int col = 0, alt_col = 0, cont_line_col = 0;
    const char* p = m_p;
    for (;;) {
        if (p >= m_end) break;
        char c = *p;
        if (c == ' ') {
            ++col, ++alt_col, ++p;
        } else if (c == '\t') {
            col = (col / kTabSize + 1) * kTabSize;
            alt_col = alt_col + 1;
            ++p;
        } else if (c == '\f') {
            // A form feed resets both measures to column 0.
            col = alt_col = 0;
            ++p;
        } else if (c == '\\') {
            // Indentation cannot be split over physical lines with backslashes:
            // the first backslash fixes the indentation of what follows.
            cont_line_col = cont_line_col ? cont_line_col : col;
            // continuation moves p past the backslash and its line break, so the scan goes on
            // measuring on the next physical line.
            if (!continuation(p)) return false;
        } else {
            break;
        }
    }
    m_p = p;
    // A blank or comment-only line pushes or pops no level; m_p is left at the comment or break,
    // which next_regular then skips without a Newline token.
    if (p >= m_end || *p == '#' || *p == '\n' || *p == '\r') {
        // Lines holding only white space or a comment do not count.
        m_blank_line = true;
        return true;
    }
    // Inside brackets indentation means nothing, so no level is checked or changed.
    if (!m_brackets.empty()) return true;
    // For "    \\\n  x" col has reached 6 but the indentation counts as 4, and alt_col is set to
    // the same number.
    if (cont_line_col) col = alt_col = cont_line_col;
    // Equal columns must also agree in the tab-as-one measure, otherwise tabs and spaces were
    // mixed inconsistently.
    if (col == m_indents[m_indent]) {
        if (alt_col != m_alt_indents[m_indent]) {
            return fail(TokenizerError::Kind::Quiet, "inconsistent use of tabs and spaces in indentation", p, p);
        }
    } else if (col > m_indents[m_indent]) {
        if (m_indent + 1 >= kMaxIndent) {
            return fail(TokenizerError::Kind::Quiet, "too many levels of indentation", p, p);
        }
        // Both measures must grow: after a level of 4 spaces (col 4, alt 4), a line indented by
        // one tab has col 8 but alt 1, and fails here.
        if (alt_col <= m_alt_indents[m_indent]) {
            return fail(TokenizerError::Kind::Quiet, "inconsistent use of tabs and spaces in indentation", p, p);
        }
        ++m_indent;
        m_indents[m_indent] = col;
        m_alt_indents[m_indent] = alt_col;
        emit(TokenType::Indent, p, p);
    } else {
        // Pops every level deeper than col, then requires col to land exactly on a remaining
        // level.
        int dedents = 0;
        while (m_indent > 0 && col < m_indents[m_indent]) {
            --m_indent;
            ++dedents;
        }
        // With levels 0, 4, 8 and col 6, level 8 is popped, the loop stops at 4, and 6 != 4 fails.
        if (col != m_indents[m_indent]) {
            return fail(TokenizerError::Kind::Quiet, "unindent does not match any outer indentation level", p, p);
        }
        if (alt_col != m_alt_indents[m_indent]) {
            return fail(TokenizerError::Kind::Quiet, "inconsistent use of tabs and spaces in indentation", p, p);
        }
        // Dedent tokens are emitted only after both checks pass, so a failing line leaves none
        // behind.
        for (int i = 0; i < dedents; ++i) emit(TokenType::Dedent, p, p);
    }
    return true;
}

// A backslash at p: it must end the line, and the file must go on.
bool Lexer::continuation(const char*& p) {
    // On success p is left on the first byte of the next physical line; the caller's pointer is
    // updated through the reference.
    const char* backslash = p;
    ++p;
    // A backslash as the very last byte of the file.
    if (p >= m_end) {
        // The file ends right after it (CPython sees the newline it adds to a
        // last line, then the end).
        return fail(TokenizerError::Kind::Quiet, "unexpected EOF while parsing", p, p);
    }
    // Any byte other than a line break after the backslash, including a space, fails, with the
    // error placed just after the backslash.
    size_t nl = newline_at(p);
    if (!nl) {
        return fail(TokenizerError::Kind::Quiet, "unexpected character after line continuation character",
                    backslash + 1, backslash + 1);
    }
    p += nl;
    // A backslash and line break as the last bytes of the file also fail, since no line follows.
    if (p >= m_end) return fail(TokenizerError::Kind::Quiet, "unexpected EOF while parsing", p, p);
    return true;
}

bool Lexer::at_end_of_file() {
    // Only the innermost unclosed bracket is reported; the error spans that bracket, while the
    // Error token sits at the end of the text.
    if (!m_brackets.empty()) {
        const Bracket& b = m_brackets.back();
        std::string message = "'";
        message += b.c;
        message += "' was never closed";
        m_error = TokenizerError{std::move(message), {b.offset, b.offset + 1}, TokenizerError::Kind::Unclosed};
        m_tokens.push_back(Token{TokenType::Error, 0, offset(m_end), offset(m_end)});
        return false;
    }
    // CPython places the tokens of the end of the file on the last line (its
    // line number does not move past the last line break), so they sit there.
    const char* at = eof_position();
    // The last line may lack its line break; CPython adds one.
    if (!m_tokens.empty()) {
        TokenType last = m_tokens.back().type;
        if (last != TokenType::Newline && last != TokenType::Indent && last != TokenType::Dedent) {
            emit(TokenType::Newline, m_end, m_end);
        }
    }
    // Every remaining level is closed by a zero-width Dedent at eof_position, followed by the
    // EndMarker there.
    for (; m_indent > 0; --m_indent) emit(TokenType::Dedent, at, at);
    emit(TokenType::EndMarker, at, at);
    // Always false: the EndMarker ends the run.
    return false;
}

bool Lexer::next_regular() {
    // Indentation is measured once per physical line start, after a line break; a backslash
    // continuation mid-line does not set m_at_bol.
    if (m_at_bol) {
        if (!line_start()) return false;
    }
    // Skip spaces and comments.
    const char* p = m_p;
    // The loop body runs once: it skips horizontal white space and then a comment up to, not
    // including, its line break.
    for (;;) {
        while (p < m_end && (*p == ' ' || *p == '\t' || *p == '\f')) ++p;
        if (p < m_end && *p == '#') {
            while (p < m_end && *p != '\n' && *p != '\r') ++p;
        }
        break;
    }
    m_p = p;
    if (p >= m_end) return at_end_of_file();

    auto c = static_cast<unsigned char>(*p);
    // Letters, '_' and any byte from 0x80 up start a name, which may turn out to be a string
    // prefix.
    if (ident_start(c)) return identifier_or_string();
    // A line break ends a logical line only if the line held code and no bracket is open;
    // otherwise it is skipped silently. The Newline token spans one byte even for "\r\n".
    if (size_t nl = newline_at(p)) {
        m_p = p + nl;
        m_at_bol = true;
        if (m_blank_line || !m_brackets.empty()) {
            m_blank_line = false;
            return true;
        }
        emit(TokenType::Newline, p, p + 1);
        return true;
    }
    // ".5" starts a number; a lone '.' falls through to operator_token.
    if (is_digit(c) || (c == '.' && p + 1 < m_end && is_digit(p[1]))) return number();
    // An unprefixed string: its start and its opening quote are the same byte.
    if (c == '"' || c == '\'') return string(p, p);
    // A mid-line backslash joins the next physical line to this one; m_at_bol stays false, so no
    // indentation is measured there.
    if (c == '\\') {
        if (!continuation(p)) return false;
        m_p = p;
        return true;
    }
    return operator_token();
}

bool Lexer::identifier_or_string() {
    const char* start = m_p;
    const char* p = start;
    // A string prefix: any of b, r, u, f, t once each, directly followed by a quote.
    bool saw_b = false, saw_r = false, saw_u = false, saw_f = false, saw_t = false;
    // Each prefix letter is accepted once in either case, in any order, so "rb", "Rb" and "bR"
    // qualify; a repeated letter such as the second b in "bb" stops the prefix scan.
    for (;;) {
        char c = *p;
        if (!saw_b && (c == 'b' || c == 'B')) {
            saw_b = true;
        } else if (!saw_u && (c == 'u' || c == 'U')) {
            saw_u = true;
        } else if (!saw_r && (c == 'r' || c == 'R')) {
            saw_r = true;
        } else if (!saw_f && (c == 'f' || c == 'F')) {
            saw_f = true;
        } else if (!saw_t && (c == 't' || c == 'T')) {
            saw_t = true;
        } else {
            break;
        }
        ++p;
        // Checked after each accepted letter, so "f'" is recognised after one letter and "rb'"
        // after two; letters not followed by a quote simply continue as a name.
        if (p < m_end && (*p == '"' || *p == '\'')) {
            // r combines with every other prefix; all other pairs of two different prefixes are
            // rejected before the string is scanned.
            const char* incompatible = nullptr;
            if (saw_u && saw_b) incompatible = "'u' and 'b'";
            else if (saw_u && saw_r) incompatible = "'u' and 'r'";
            else if (saw_u && saw_f) incompatible = "'u' and 'f'";
            else if (saw_u && saw_t) incompatible = "'u' and 't'";
            else if (saw_b && saw_f) incompatible = "'b' and 'f'";
            else if (saw_b && saw_t) incompatible = "'b' and 't'";
            else if (saw_f && saw_t) incompatible = "'f' and 't'";
            if (incompatible) {
                return fail(std::string(incompatible) + " prefixes are incompatible", start, p);
            }
            // f and t strings hand their body to the mode stack; all other strings are scanned
            // whole by string().
            if (saw_f || saw_t) return fstring_start(start, p, saw_r, saw_t);
            return string(start, p);
        }
        // Stops before *p would read past the end; the name scan below then starts at the end and
        // adds nothing.
        if (p >= m_end) break;
    }
    // Only names with a byte from 0x80 up go through check_identifier and carry kNonAscii; such a
    // name is never looked up as a keyword.
    bool non_ascii = false;
    while (p < m_end && ident_cont(static_cast<unsigned char>(*p))) {
        non_ascii |= static_cast<unsigned char>(*p) >= 0x80;
        ++p;
    }
    if (non_ascii) {
        if (!check_identifier(start, p)) return false;
        emit(TokenType::Name, start, p, Token::kNonAscii);
    } else {
        emit(keyword_type(start, static_cast<size_t>(p - start)), start, p);
    }
    m_p = p;
    return true;
}

// Decodes the name one code point at a time (decode_utf8 advances p), requiring the first to be an
// identifier start and the rest identifier continuations; ASCII uses the byte table, other code
// points the Unicode XID properties.
bool Lexer::check_identifier(const char* start, const char* end) {
    const char* p = start;
    bool first = true;
    while (p < end) {
        const char* at = p;
        uint32_t cp = decode_utf8(p);
        bool ok;
        if (cp < 0x80) {
            ok = first ? ident_start(static_cast<unsigned char>(cp)) : ident_cont(static_cast<unsigned char>(cp));
        } else {
            ok = first ? is_xid_start(cp) : is_xid_continue(cp);
        }
        if (!ok) {
            char hex[16];
            // %04X pads to four digits only, so 0x20AC prints as "U+20AC" and 0x1F600 as
            // "U+1F600".
            std::snprintf(hex, sizeof hex, "U+%04X", cp);
            // A printable character is quoted in the message as its own UTF-8 bytes; otherwise
            // only its code point is given.
            if (is_printable(cp)) {
                return fail(std::string("invalid character '") + std::string(at, p) + "' (" + hex + ")", at, p);
            }
            return fail(std::string("invalid non-printable character ") + hex, at, p);
        }
        first = false;
    }
    return true;
}

// start is the beginning of any prefix and quote_at the opening quote; the token spans both
// through the closing quotes.
bool Lexer::string(const char* start, const char* quote_at) {
    char quote = *quote_at;
    const char* p = quote_at + 1;
    int quote_size = 1;
    int end_quote_size = 0;
    bool escaped_quote = false;
    // Two quotes not followed by a third form an empty string: end_quote_size is already 1, equal
    // to quote_size, so the scan loop never runs.
    if (p < m_end && *p == quote) {
        if (p + 1 < m_end && p[1] == quote) {
            quote_size = 3;
            p += 2;
        } else {
            end_quote_size = 1;
            ++p;
        }
    }
    // Counts consecutive closing quotes, resetting on any other byte, so inside a triple-quoted
    // string a run of fewer than three quotes does not close it.
    while (end_quote_size != quote_size) {
        size_t nl = newline_at(p);
        // A single-quoted string cannot cross an unescaped line break; reaching one, or the end of
        // the text, reports the line where it was detected.
        if (p >= m_end || (quote_size == 1 && nl)) {
            uint32_t detected = line_at(p);
            if (!m_modes.empty()) {
                // Inside an f-string, a string that runs away with the f-string's
                // own quote means the replacement field was never closed.
                const FStringMode& mode = m_modes.back();
                // Inside an f-string, a runaway string using the f-string's own quote, as in f"{x
                // + " running to the end of the line, is reported as an unclosed replacement
                // field.
                if (mode.quote == quote && mode.quote_size == quote_size) {
                    return fail(std::string(mode.is_t ? "t" : "f") + "-string: expecting '}'", start, start + 1);
                }
            }
            if (quote_size == 3) {
                return fail("unterminated triple-quoted string literal (detected at line " +
                                std::to_string(detected) + ")",
                            start, start + 1);
            }
            // The hint is added when any backslash-quote was seen earlier in the string.
            return fail(std::string("unterminated string literal (detected at line ") + std::to_string(detected) +
                            ")" + (escaped_quote ? "; perhaps you escaped the end quote?" : ""),
                        start, start + 1);
        }
        char c = *p;
        if (c == quote) {
            ++end_quote_size;
            ++p;
            continue;
        }
        end_quote_size = 0;
        // A backslash skips the next byte, or a whole line break, so an escaped quote never counts
        // toward the closing run and a backslash at a line end lets a single-quoted string go on.
        if (c == '\\') {
            ++p;
            if (p < m_end) {
                if (*p == quote) escaped_quote = true;
                size_t escaped_nl = newline_at(p);
                p += escaped_nl ? escaped_nl : 1;
            }
            continue;
        }
        p += nl ? nl : 1;
    }
    emit(TokenType::String, start, p);
    m_p = p;
    return true;
}

// Emits only the start token (prefix and opening quotes); the body is tokenized by later calls to
// next_fstring. For f"" only one quote is consumed, so the next step sees the closing quote at
// once.
bool Lexer::fstring_start(const char* start, const char* quote_at, bool raw, bool is_t) {
    char quote = *quote_at;
    const char* p = quote_at + 1;
    uint8_t quote_size = 1;
    if (p + 1 < m_end && p[0] == quote && p[1] == quote) {
        quote_size = 3;
        p += 2;
    }
    // The limit is checked before the mode is pushed, so a failure leaves m_modes unchanged.
    if (m_modes.size() + 1 >= kMaxFStringLevel) {
        return fail("too many nested f-strings or t-strings", start, p);
    }
    FStringMode mode;
    mode.start = offset(start);
    mode.quote = quote;
    mode.quote_size = quote_size;
    mode.raw = raw;
    mode.is_t = is_t;
    m_modes.push_back(mode);
    emit(is_t ? TokenType::TStringStart : TokenType::FStringStart, start, p);
    m_p = p;
    return true;
}

// Literal text of an f-string (or its format spec) up to the next replacement
// field, closing brace or end quote.
bool Lexer::next_fstring() {
    FStringMode& mode = m_modes.back();
    const char* start = m_p;
    const char* prefix = mode.is_t ? "t" : "f";
    TokenType middle = mode.is_t ? TokenType::TStringMiddle : TokenType::FStringMiddle;

    // A lone '{' right at the start opens a field without a middle token; the '{' itself is left
    // for operator_token, whose open_bracket raises curly_depth.
    if (start < m_end && *start == '{' && !(start + 1 < m_end && start[1] == '{')) {
        if (++mode.expr_start_depth >= kMaxExprNesting) {
            return fail(std::string(prefix) + "-string: expressions nested too deeply", start, start + 1);
        }
        mode.in_expr = true;
        return true;
    }
    // Closing quotes are only looked for at the start, because the scan below stops before them
    // and leaves m_p there: for f"ab" one step emits the middle "ab", the next the end token.
    if (static_cast<size_t>(m_end - start) >= mode.quote_size) {
        bool closing = true;
        for (int i = 0; i < mode.quote_size; ++i) closing &= start[i] == mode.quote;
        if (closing) {
            const char* after = start + mode.quote_size;
            emit(mode.is_t ? TokenType::TStringEnd : TokenType::FStringEnd, start, after);
            m_p = after;
            m_modes.pop_back();
            return true;
        }
    }

    const char* p = start;
    int end_quote_size = 0;
    bool unicode_escape = false;
    while (end_quote_size != mode.quote_size) {
        // The format-spec rules apply only while a field is open in this f-string.
        bool in_format_spec = mode.in_format_spec && mode.expr_start_depth >= 0;
        size_t nl = newline_at(p);
        if (p >= m_end || (mode.quote_size == 1 && nl)) {
            if (in_format_spec && nl) {
                return fail(std::string(prefix) + "-string: newlines are not allowed in format specifiers for single quoted " +
                                prefix + "-strings",
                            p, p);
            }
            // Unterminated f-string errors point at the string's prefix, not at where scanning
            // stopped.
            const char* string_start = m_base + mode.start;
            std::string detected = std::to_string(line_at(p));
            if (mode.quote_size == 3) {
                return fail("unterminated triple-quoted " + std::string(prefix) + "-string literal (detected at line " +
                                detected + ")",
                            string_start, string_start + 1);
            }
            return fail("unterminated " + std::string(prefix) + "-string literal (detected at line " + detected + ")",
                        string_start, string_start + 1);
        }
        char c = *p;
        if (c == mode.quote) {
            ++end_quote_size;
            ++p;
            continue;
        }
        end_quote_size = 0;
        if (c == '{') {
            // A doubled "{{" in literal text ends the middle token after both braces, flagged
            // kDoubledBrace, so f"a{{b" yields "a{{" then "b".
            if (p + 1 < m_end && p[1] == '{' && !in_format_spec) {
                // A doubled brace: the token's text keeps one of the two.
                emit(middle, start, p + 2, Token::kDoubledBrace);
                m_p = p + 2;
                return true;
            }
            // Text before the field is emitted first; m_p stays on the '{' so the next step, now
            // in next_regular, emits it as a bracket.
            if (p > start) emit(middle, start, p);
            m_p = p;
            if (++mode.expr_start_depth >= kMaxExprNesting) {
                return fail(std::string(prefix) + "-string: expressions nested too deeply", p, p + 1);
            }
            mode.in_expr = true;
            mode.in_format_spec = false;
            return true;
        }
        if (c == '}') {
            // After \N{ the first '}' ends the escape's name and belongs to the literal text.
            if (unicode_escape) {
                emit(middle, start, p + 1);
                m_p = p + 1;
                return true;
            }
            // "}}" is doubled only in literal text and only when no bracket opened inside this
            // f-string is still open.
            if (p + 1 < m_end && p[1] == '}' && !in_format_spec && mode.curly_depth == 0) {
                emit(middle, start, p + 2, Token::kDoubledBrace);
                m_p = p + 2;
                return true;
            }
            // Any other '}' is left for close_bracket, which either ends the open field or, with
            // no field open, reports a single '}'.
            if (p > start) emit(middle, start, p);
            m_p = p;
            mode.in_expr = true;
            mode.in_format_spec = false;
            return true;
        }
        if (c == '\\') {
            ++p;
            // A backslash does not escape a brace: p stops on the brace, and the next pass handles
            // it as a field start or a closing brace.
            if (p < m_end && (*p == '{' || *p == '}')) continue;
            // In a non-raw string \N{ starts a named escape whose closing '}' is text.
            if (!mode.raw && p < m_end && *p == 'N') {
                ++p;
                if (p < m_end && *p == '{') {
                    unicode_escape = true;
                    ++p;
                }
                continue;
            }
            if (p < m_end) {
                size_t escaped_nl = newline_at(p);
                p += escaped_nl ? escaped_nl : 1;
            }
            continue;
        }
        p += nl ? nl : 1;
    }
    // The loop ends just past quote_size closing quotes; the text stops before them and m_p is
    // left on them, so the next step emits the end token.
    const char* text_end = p - mode.quote_size;
    if (text_end > start) emit(middle, start, text_end);
    m_p = text_end;
    return true;
}

bool Lexer::verify_end_of_number(const char* p, const char* kind) {
    // A number directly followed by a keyword that may follow it in valid code
    // ("1if x else y") is accepted; any other letter makes the literal invalid.
    auto looking_at = [&](const char* s) {
        size_t n = std::strlen(s);
        // True only when more than n bytes remain from p, so the byte at p plus the n compared
        // bytes all exist.
        return static_cast<size_t>(m_end - p) > n && std::memcmp(p + 1, s, n) == 0;
    };
    if (p >= m_end) return true;
    char c = *p;
    bool keyword = false;
    // "1else" is accepted here because 'e' is followed by "lse"; "1abc" is not, since 'a' must be
    // followed by "nd".
    if (c == 'a') keyword = looking_at("nd");
    else if (c == 'e') keyword = looking_at("lse");
    else if (c == 'f') keyword = looking_at("or");
    else if (c == 'i') keyword = p + 1 < m_end && (p[1] == 'f' || p[1] == 'n' || p[1] == 's');
    else if (c == 'o') keyword = looking_at("r");
    else if (c == 'n') keyword = looking_at("ot");
    if (keyword) return true;
    auto uc = static_cast<unsigned char>(c);
    // Only ASCII letters, digits and '_' invalidate the literal; a byte from 0x80 up is left for
    // the next token.
    if (uc < 0x80 && ident_cont(uc)) {
        return fail(std::string("invalid ") + kind + " literal", p, p);
    }
    return true;
}

// Digits with single underscores between them, from p; returns the end, or
// null after reporting "invalid decimal literal".
#define DECIMAL_TAIL(p)                                                     \
    for (;;) {                                                              \
        while (p < m_end && is_digit(*p)) ++p;                              \
        if (p >= m_end || *p != '_') break;                                 \
        ++p;                                                                \
        if (p >= m_end || !is_digit(*p)) return fail_at("invalid decimal literal", p); \
    }

// Walks one literal, with gotos joining the shared fraction, exponent and imaginary tails; each
// path ends with verify_end_of_number and finish, which emits the Number token and moves m_p.
bool Lexer::number() {
    const char* start = m_p;
    const char* p = start;
    auto peek = [&]() -> int { return p < m_end ? static_cast<unsigned char>(*p) : -1; };
    auto finish = [&]() {
        emit(TokenType::Number, start, p);
        m_p = p;
        return true;
    };
    // ".5": the fraction label steps over the '.' before reading digits.
    if (*p == '.') goto fraction;
    if (*p == '0') {
        ++p;
        int c = peek();
        if (c == 'x' || c == 'X') {
            ++p;
            // Every group, optionally preceded by one underscore, needs at least one hex digit:
            // "0x_1F" passes, while "0x", "0x__1" and "0x1_" fail.
            do {
                if (peek() == '_') ++p;
                if (!is_xdigit(peek())) return fail_at("invalid hexadecimal literal", p);
                while (is_xdigit(peek())) ++p;
            } while (peek() == '_');
            if (!verify_end_of_number(p, "hexadecimal")) return false;
            return finish();
        }
        if (c == 'o' || c == 'O' || c == 'b' || c == 'B') {
            bool octal = c == 'o' || c == 'O';
            const char* kind = octal ? "octal" : "binary";
            // Decides which digits the base allows: 0 to 7 for octal, 0 and 1 for binary.
            auto in_base = [&](int d) { return octal ? (d >= '0' && d <= '7') : (d == '0' || d == '1'); };
            ++p;
            do {
                if (peek() == '_') ++p;
                if (!in_base(peek())) {
                    // A decimal digit outside the base, as in "0o8", names the digit; any other
                    // byte gives the plain "invalid octal literal" or "invalid binary literal".
                    if (is_digit(peek())) {
                        return fail_at(std::string("invalid digit '") + static_cast<char>(peek()) + "' in " + kind +
                                           " literal",
                                       p);
                    }
                    return fail_at(std::string("invalid ") + kind + " literal", p);
                }
                while (in_base(peek())) ++p;
            } while (peek() == '_');
            // Checked after the digit groups too: "0b102" stops at '2' and reports "invalid digit
            // '2' in binary literal".
            if (is_digit(peek())) {
                return fail_at(std::string("invalid digit '") + static_cast<char>(peek()) + "' in " + kind + " literal",
                               p);
            }
            if (!verify_end_of_number(p, kind)) return false;
            return finish();
        }
        // "0", "00", "0_0", or a float such as "0.5" or "09.5".
        bool nonzero = false;
        // Consumes the zeros after the first one, each optionally preceded by a single underscore,
        // so "0_0" passes and "0__0" fails.
        for (;;) {
            if (peek() == '_') {
                ++p;
                if (!is_digit(peek())) return fail_at("invalid decimal literal", p);
            }
            if (peek() != '0') break;
            ++p;
        }
        const char* zeros_end = p;
        // Nonzero digits after leading zeros, as in "012", are allowed only when a '.', exponent
        // or 'j' follows, as in "09.5"; for "012" the error spans just the leading "0".
        if (is_digit(peek())) {
            nonzero = true;
            DECIMAL_TAIL(p)
        }
        c = peek();
        if (c == '.') {
            ++p;
            goto fraction_digits;
        }
        if (c == 'e' || c == 'E') goto exponent;
        if (c == 'j' || c == 'J') goto imaginary;
        if (nonzero) {
            return fail("leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
                        start, zeros_end);
        }
        if (!verify_end_of_number(p, "decimal")) return false;
        return finish();
    }
    DECIMAL_TAIL(p)
    if (peek() == '.') {
    fraction:
        ++p;
    fraction_digits:
        if (is_digit(peek())) {
            DECIMAL_TAIL(p)
        }
    }
    if (peek() == 'e' || peek() == 'E') {
    exponent:
        // e is kept so the number can end before the 'e': "1else" emits "1", while "1ex" reports
        // "invalid decimal literal".
        const char* e = p;
        ++p;
        // A sign must be followed by a digit, so "1e+" fails.
        if (peek() == '+' || peek() == '-') {
            ++p;
            if (!is_digit(peek())) return fail_at("invalid decimal literal", p);
        } else if (!is_digit(peek())) {
            // "1e" followed by something else: the number ends before the "e".
            if (!verify_end_of_number(e, "decimal")) return false;
            p = e;
            return finish();
        }
        DECIMAL_TAIL(p)
    }
    // A trailing 'j' or 'J' makes the number imaginary, as in "3j" or "1.5e3J".
    if (peek() == 'j' || peek() == 'J') {
    imaginary:
        ++p;
        if (!verify_end_of_number(p, "imaginary")) return false;
        return finish();
    }
    if (!verify_end_of_number(p, "decimal")) return false;
    return finish();
}
#undef DECIMAL_TAIL

// Inside an f-string every bracket kind, not only braces, raises the innermost mode's curly_depth.
bool Lexer::open_bracket(char c, const char* at) {
    if (m_brackets.size() >= kMaxLevel) return fail_at("too many nested parentheses", at);
    m_brackets.push_back(Bracket{c, offset(at)});
    if (!m_modes.empty()) ++m_modes.back().curly_depth;
    return true;
}

bool Lexer::close_bracket(char c, const char* at) {
    FStringMode* mode = m_modes.empty() ? nullptr : &m_modes.back();
    // A '}' while no bracket is open in the innermost f-string means no field is open there.
    if (mode && mode->curly_depth == 0 && c == '}') {
        return fail_at(std::string(mode->is_t ? "t" : "f") + "-string: single '}' is not allowed", at);
    }
    if (m_brackets.empty()) return fail_at(std::string("unmatched '") + c + "'", at);
    Bracket opening = m_brackets.back();
    m_brackets.pop_back();
    char o = opening.c;
    // When the popped opener is the field's own '{', as in f"{x)}", the mismatch is reported as an
    // f-string error instead.
    if (!((o == '(' && c == ')') || (o == '[' && c == ']') || (o == '{' && c == '}'))) {
        if (mode && o == '{' && mode->curly_depth - 1 == mode->expr_start_depth) {
            return fail_at(std::string(mode->is_t ? "t" : "f") + "-string: unmatched '" + c + "'", at);
        }
        std::string message = std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" + o + "'";
        uint32_t open_line = line_of_offset(m_text, opening.offset);
        if (open_line != line_at(at)) message += " on line " + std::to_string(open_line);
        return fail_at(std::move(message), at);
    }
    // curly_depth falls for every bracket kind, mirroring open_bracket.
    if (mode) {
        --mode->curly_depth;
        if (mode->curly_depth < 0) {
            return fail_at(std::string(mode->is_t ? "t" : "f") + "-string: unmatched '" + c + "'", at);
        }
        // A '}' that brings curly_depth back to the field's start depth ends the field, so the
        // next step resumes literal text in next_fstring.
        if (c == '}' && mode->curly_depth == mode->expr_start_depth) {
            --mode->expr_start_depth;
            mode->in_expr = false;
            mode->in_format_spec = false;
        }
    }
    return true;
}

bool Lexer::operator_token() {
    const char* p = m_p;
    char c = *p;
    // '\0' stands in past the end so the lookahead comparisons below simply fail there.
    char c2 = p + 1 < m_end ? p[1] : '\0';
    char c3 = p + 2 < m_end ? p[2] : '\0';
    TokenType type;
    int len = 1;

    FStringMode* mode = (!m_modes.empty() && m_modes.back().in_expr) ? &m_modes.back() : nullptr;
    // Only a colon directly inside the field, not within brackets nested in it, starts the format
    // spec. Because this test precedes the switch, ':=' there yields a Colon and the '=' becomes
    // format-spec text.
    if (mode && c == ':' && mode->curly_depth - 1 == mode->expr_start_depth) {
        // The colon that starts a replacement field's format spec.
        mode->in_expr = false;
        mode->in_format_spec = true;
        emit(TokenType::Colon, p, p + 1);
        m_p = p + 1;
        return true;
    }

    // Longest match wins: up to three bytes are examined, so "**=" is one token rather than "**"
    // and "=".
    switch (c) {
        case '(': type = TokenType::LPar; break;
        case ')': type = TokenType::RPar; break;
        case '[': type = TokenType::LSqb; break;
        case ']': type = TokenType::RSqb; break;
        case '{': type = TokenType::LBrace; break;
        case '}': type = TokenType::RBrace; break;
        case ',': type = TokenType::Comma; break;
        case ';': type = TokenType::Semi; break;
        case '~': type = TokenType::Tilde; break;
        case ':':
            if (c2 == '=') type = TokenType::ColonEqual, len = 2;
            else type = TokenType::Colon;
            break;
        case '+':
            if (c2 == '=') type = TokenType::PlusEqual, len = 2;
            else type = TokenType::Plus;
            break;
        case '-':
            if (c2 == '=') type = TokenType::MinEqual, len = 2;
            else if (c2 == '>') type = TokenType::RArrow, len = 2;
            else type = TokenType::Minus;
            break;
        case '*':
            if (c2 == '*') {
                if (c3 == '=') type = TokenType::DoubleStarEqual, len = 3;
                else type = TokenType::DoubleStar, len = 2;
            } else if (c2 == '=') {
                type = TokenType::StarEqual, len = 2;
            } else {
                type = TokenType::Star;
            }
            break;
        case '/':
            if (c2 == '/') {
                if (c3 == '=') type = TokenType::DoubleSlashEqual, len = 3;
                else type = TokenType::DoubleSlash, len = 2;
            } else if (c2 == '=') {
                type = TokenType::SlashEqual, len = 2;
            } else {
                type = TokenType::Slash;
            }
            break;
        case '|':
            if (c2 == '=') type = TokenType::VBarEqual, len = 2;
            else type = TokenType::VBar;
            break;
        case '&':
            if (c2 == '=') type = TokenType::AmperEqual, len = 2;
            else type = TokenType::Amper;
            break;
        case '^':
            if (c2 == '=') type = TokenType::CircumflexEqual, len = 2;
            else type = TokenType::Circumflex;
            break;
        case '%':
            if (c2 == '=') type = TokenType::PercentEqual, len = 2;
            else type = TokenType::Percent;
            break;
        case '@':
            if (c2 == '=') type = TokenType::AtEqual, len = 2;
            else type = TokenType::At;
            break;
        case '=':
            if (c2 == '=') type = TokenType::EqEqual, len = 2;
            else type = TokenType::Equal;
            break;
        case '!':
            if (c2 == '=') type = TokenType::NotEqual, len = 2;
            else type = TokenType::Exclamation;
            break;
        case '<':
            if (c2 == '<') {
                if (c3 == '=') type = TokenType::LeftShiftEqual, len = 3;
                else type = TokenType::LeftShift, len = 2;
            } else if (c2 == '=') {
                type = TokenType::LessEqual, len = 2;
            } else if (c2 == '>') {
                type = TokenType::LessGreater, len = 2;
            } else {
                type = TokenType::Less;
            }
            break;
        case '>':
            if (c2 == '>') {
                if (c3 == '=') type = TokenType::RightShiftEqual, len = 3;
                else type = TokenType::RightShift, len = 2;
            } else if (c2 == '=') {
                type = TokenType::GreaterEqual, len = 2;
            } else {
                type = TokenType::Greater;
            }
            break;
        case '.':
            if (c2 == '.' && c3 == '.') type = TokenType::Ellipsis, len = 3;
            else type = TokenType::Dot;
            break;
        // Control bytes and DEL fail; any other byte reaching here, such as '$' or '?', becomes a
        // one-byte UnknownOp token.
        default: {
            auto uc = static_cast<unsigned char>(c);
            if (uc < 0x20 || uc == 0x7F) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", uc);
                return fail_at(std::string("invalid non-printable character ") + hex, p);
            }
            type = TokenType::UnknownOp;
            break;
        }
    }
    // Bracket bookkeeping runs before the token is emitted, so on a bracket error the stream ends
    // with the Error token and without the bracket.
    if (len == 1) {
        if (c == '(' || c == '[' || c == '{') {
            if (!open_bracket(c, p)) return false;
        } else if (c == ')' || c == ']' || c == '}') {
            if (!close_bracket(c, p)) return false;
        }
    }
    emit(type, p, p + len);
    m_p = p + len;
    return true;
}

}  // namespace

// Clears both outputs, then runs one Lexer; the tokens end with an EndMarker, or with an Error
// token while error is set. Scanning begins at start_offset as if at the start of a line.
void tokenize(std::string_view text, uint32_t start_offset, std::vector<Token>& tokens,
              std::optional<TokenizerError>& error) {
    tokens.clear();
    error.reset();
    Lexer(text, start_offset, tokens, error).run();
}

uint32_t line_of_offset(std::string_view text, uint32_t offset) {
    uint32_t line = 1;
    const char* p = text.data();
    const char* end = p + std::min<size_t>(offset, text.size());
    while (p < end) {
        const void* hit = std::memchr(p, '\r', static_cast<size_t>(end - p));
        const char* cr = hit ? static_cast<const char*>(hit) : end;
        // Count the "\n" before the next "\r" quickly, then the "\r" itself.
        for (const char* q = p; q < cr;) {
            const void* nl = std::memchr(q, '\n', static_cast<size_t>(cr - q));
            if (!nl) break;
            ++line;
            q = static_cast<const char*>(nl) + 1;
        }
        if (cr == end) break;
        ++line;
        p = cr + 1;
        // Skipping a '\n' right after the '\r' makes "\r\n" count once.
        if (p < end && *p == '\n') ++p;
    }
    return line;
}

}  // namespace vorn::python
