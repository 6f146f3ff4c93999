// Source bytes to UTF-8 text the way CPython reads a module's bytes: a UTF-8
// byte-order mark, or a coding declaration in a comment on the first or second
// line, names the encoding; UTF-8 is the default. vorn itself only reads UTF-8
// files; the conformance tool uses this to read every file CPython can.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::python {

struct SourceText {
    bool ok = false;
    std::string text;   // UTF-8 (a byte-order mark, if any, kept)
    std::string error;  // when !ok: CPython's message, and the line it names
    uint32_t error_line = 0;  // 0 where CPython names none
};

SourceText decode_python_source(std::string_view bytes);

}  // namespace vorn::python
