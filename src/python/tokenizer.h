// The tokenizer: Python source text to a flat array of tokens, each a type and a
// byte range into the text. It follows CPython's tokenizer (indentation with tab
// stops of 8 checked against tab stops of 1, implicit line joining inside
// brackets, f-strings and t-strings split into start / middle / end tokens with
// the replacement fields tokenized in between) and stops at its first error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/ast.h"

namespace vorn::python {

enum class TokenType : uint8_t {
    EndMarker,
    Name,
    Number,
    String,
    Newline,
    Indent,
    Dedent,
    FStringStart,
    FStringMiddle,
    FStringEnd,
    TStringStart,
    TStringMiddle,
    TStringEnd,
    // The tokenizer stopped here with an error.
    Error,
    // Operators.
    LPar, RPar, LSqb, RSqb, Colon, Comma, Semi, Plus, Minus, Star, Slash, VBar, Amper, Less,
    Greater, Equal, Dot, Percent, LBrace, RBrace, EqEqual, NotEqual, LessEqual, GreaterEqual,
    Tilde, Circumflex, LeftShift, RightShift, DoubleStar, PlusEqual, MinEqual, StarEqual,
    SlashEqual, PercentEqual, AmperEqual, VBarEqual, CircumflexEqual, LeftShiftEqual,
    RightShiftEqual, DoubleStarEqual, DoubleSlash, DoubleSlashEqual, At, AtEqual, RArrow,
    Ellipsis, ColonEqual, Exclamation,
    LessGreater,  // "<>": a token, but no rule accepts it
    UnknownOp,    // a printable character that is no operator, such as '$' or '`'
    // Keywords.
    KwFalse, KwNone, KwTrue, KwAnd, KwAs, KwAssert, KwAsync, KwAwait, KwBreak, KwClass,
    KwContinue, KwDef, KwDel, KwElif, KwElse, KwExcept, KwFinally, KwFor, KwFrom, KwGlobal,
    KwIf, KwImport, KwIn, KwIs, KwLambda, KwNonlocal, KwNot, KwOr, KwPass, KwRaise, KwReturn,
    KwTry, KwWhile, KwWith, KwYield,
};

struct Token {
    // Bits of `flags`.
    static constexpr uint8_t kNonAscii = 1;  // a Name with non-ASCII characters
    // An f-string middle ended by a doubled brace: the range covers both
    // braces (as CPython's token does), the text keeps only the first.
    static constexpr uint8_t kDoubledBrace = 2;

    TokenType type;
    uint8_t flags = 0;
    uint32_t start;
    uint32_t end;
};

struct TokenizerError {
    enum class Kind : uint8_t {
        // Raised as soon as met; CPython reports it even after a grammar error.
        Raising,
        // Reported only when the grammar reaches it (bad indentation, a stray
        // backslash, end of file after a backslash).
        Quiet,
        // End of file inside brackets: `range` is the opening bracket.
        Unclosed,
    };
    std::string message;
    ByteRange range;
    Kind kind = Kind::Raising;
};

// Tokenizes text[start_offset..] (start_offset skips a byte-order mark) into
// `tokens`, which ends with an EndMarker, or with an Error token when `error`
// is set. The text must be valid UTF-8 without NUL bytes and shorter than 4 GiB.
void tokenize(std::string_view text, uint32_t start_offset, std::vector<Token>& tokens,
              std::optional<TokenizerError>& error);

// 1-based line of a byte offset, counting "\n", "\r\n" and "\r" as line ends.
uint32_t line_of_offset(std::string_view text, uint32_t offset);

}  // namespace vorn::python
