// Syntax errors: for each source, the line CPython 3.14 reports, and its
// message where ours is the same text (null where ours is worded differently).
// Reported as CPython reports them (ErrorChoice::LikeCPython): a tokenizer
// error later in the file wins over a grammar error before it.
#include <gtest/gtest.h>

#include "python/ast_dump.h"
#include "python/parser.h"

namespace vorn::python {
namespace {

// One row of the table: the source to parse, the line its syntax error must start on, and the
// expected message text, or null when only the line is compared.
struct ErrorCase {
    const char* source;
    uint32_t line;
    const char* message;
};

const ErrorCase kErrors[] = {
    {"print 'hello'", 1, "Missing parentheses in call to 'print'. Did you mean print(...)?"},
    {"exec code in ns", 1, "Missing parentheses in call to 'exec'. Did you mean exec(...)?"},
    {"x = 0777", 1, "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers"},
    {"x = 10L", 1, "invalid decimal literal"},
    {"x = ur'abc'", 1, "'u' and 'r' prefixes are incompatible"},
    {"x = `y`", 1, "invalid syntax"},
    {"if x <> y: pass", 1, nullptr},
    {"raise E, 'msg'", 1, "invalid syntax"},
    {"def f(a, (b, c)): pass", 1, "Function parameters cannot be parenthesized"},
    {"x = 1\nprint 'a'\ny = 0777\n", 3, "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers"},
    {"x = (1,\n2 3)\ny = 'abc\n", 3, "unterminated string literal (detected at line 3)"},
    {"def f(\n", 1, "'(' was never closed"},
    {"x = (1,\n", 1, "'(' was never closed"},
    {"x = 1)", 1, "unmatched ')'"},
    {"x = (1]", 1, "closing parenthesis ']' does not match opening parenthesis '('"},
    {"if x:\npass\n", 2, "expected an indented block after 'if' statement on line 1"},
    {"if x:\n    pass\n  pass\n", 3, "unindent does not match any outer indentation level"},
    {"  x = 1\n", 1, "unexpected indent"},
    {"if x:\n\tpass\n        pass\n", 3, "inconsistent use of tabs and spaces in indentation"},
    {"x = '''abc\n\n", 1, "unterminated triple-quoted string literal (detected at line 2)"},
    {"x = 'abc\n", 1, "unterminated string literal (detected at line 1)"},
    {"class A\n    pass\n", 1, "expected ':'"},
    {"for x in y\n    pass\n", 1, "expected ':'"},
    {"f(**a, *b)", 1, "iterable argument unpacking follows keyword argument unpacking"},
    {"f(a=1, b)", 1, "positional argument follows keyword argument"},
    {"f(x for x in y, 1)", 1, "Generator expression must be parenthesized"},
    {"x = [1\n2\n]", 1, "invalid syntax. Perhaps you forgot a comma?"},
    {"a + 1 = 2", 1, "cannot assign to expression here. Maybe you meant '==' instead of '='?"},
    {"del f()", 1, "cannot delete function call"},
    {"x = 1 if 2", 1, "expected 'else' after 'if' expression"},
    {"def f(a=1, b): pass", 1, "parameter without a default follows parameter with a default"},
    {"lambda: (yield)\nx = $", 2, "invalid syntax"},
    {"x = 1\n\n\ny = (\n\n\nz = 2\n", 4, "'(' was never closed"},
    {"try:\n    pass\n", 2, "expected 'except' or 'finally' block"},
    {"try:\n    pass\nexcept* :\n    pass\n", 3, "expected one or more exception types"},
    {"try:\n    pass\nexcept A, B as e:\n    pass\n", 3, "multiple exception types must be parenthesized when using 'as'"},
    {"f'{'", 1, "f-string: expecting '}'"},
    {"f'{}'", 1, "f-string: valid expression required before '}'"},
    {"f'{x!z}'", 1, "f-string: invalid conversion character 'z': expected 's', 'r', or 'a'"},
    {"x = b'\\xe9' 'a'", 1, "cannot mix bytes and nonbytes literals"},
    {"x = 'a' b'b'", 1, "cannot mix bytes and nonbytes literals"},
    {"x = '\\N{NO SUCH NAME}'", 1, nullptr},
    {"x = '\\x1'", 1, nullptr},
    {"x = 1__0", 1, "invalid decimal literal"},
    {"x = 0x", 1, "invalid hexadecimal literal"},
    {"x = 1e", 1, "invalid decimal literal"},
    {"x = \\ 1", 1, "unexpected character after line continuation character"},
    {"from __future__ import braces", 1, "not a chance"},
    {"x = 1 +", 1, "invalid syntax"},
    {"@dec\nx = 1", 2, "invalid syntax"},
    {"x = {1: 2, 3}", 1, "':' expected after dictionary key"},
    {"for f() in x: pass", 1, "cannot assign to function call"},
    {"with a as f(): pass", 1, "cannot assign to function call"},
    {"x += 1, 2 = 3", 1, "invalid syntax"},
    {"(a, b) += 1", 1, "'tuple' is an illegal expression for augmented assignment"},
    {"match x:\n    case 1:\n    pass\n", 3, "expected an indented block after 'case' statement on line 2"},
    {"import a.b as", 1, "invalid syntax"},
    {"from x import a,", 1, "trailing comma not allowed without surrounding parentheses"},
    {"nonlocal", 1, "invalid syntax"},
    {"x = [x for x in y if]", 1, "invalid syntax"},
    {"x = a.1", 1, "invalid syntax"},
    {"return *", 1, "invalid syntax"},
    {"def f(*): pass", 1, "named arguments must follow bare *"},
    {"def f(**a, b): pass", 1, "arguments cannot follow var-keyword argument"},
    {"x: int, y: int = 1, 2", 1, "invalid syntax"},
    {"\357\273\277x = 1 +", 1, "invalid syntax"},
    {"x = 1\n    y = 2\n", 2, "unexpected indent"},
    {"if True:\n        x = 1\n    y = 2\n", 3, "unindent does not match any outer indentation level"},
    {"a = 1\nb = 2\nc = f(\n", 3, "'(' was never closed"},
    {"s = 'abc' 'def\nx = 1", 1, "unterminated string literal (detected at line 1)"},
    {"x = 1\nprint x\nx = 'unterminated\n", 3, "unterminated string literal (detected at line 3)"},
    {"x = 1\nprint x\ndef f(\n", 2, "Missing parentheses in call to 'print'. Did you mean print(...)?"},
    {"x = [\n 1,\n 2\n", 1, "'[' was never closed"},
    {"print >>sys.stderr, 'x'\nprint 'y'\n", 2, "Missing parentheses in call to 'print'. Did you mean print(...)?"},
};

// All rows run in one test, so a failing row is identified by the source streamed after each
// expectation rather than by the test's name.
TEST(SyntaxErrors, LineAndMessageAsCPython) {
    ParseOptions options;
    // Without this option the error with the smallest offset is reported, and rows where a later
    // tokenizer error is expected, such as the line-3 unterminated string after a line-2 grammar
    // error, would report the earlier line instead.
    options.error_choice = ErrorChoice::LikeCPython;
    for (const ErrorCase& c : kErrors) {
        auto result = parse_python_module(c.source, options);
        // ASSERT ends the whole test at the first row that parses, so the rows after it go
        // unchecked in that run.
        ASSERT_FALSE(result.has_value()) << c.source;
        // The error range is in bytes; LineIndex turns its start offset into the line number the
        // table holds.
        EXPECT_EQ(LineIndex(c.source).line(result.error().range.start), c.line) << c.source;
        // A null message skips only this comparison; the line check above still applies to that
        // row.
        if (c.message) {
            EXPECT_EQ(result.error().message, c.message) << c.source;
        }
    }
}

}  // namespace
}  // namespace vorn::python
