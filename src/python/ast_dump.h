// Text forms of the tree that CPython prints the same way: ast.dump (3.14:
// None fields and empty lists left out) and repr() of constants. The
// conformance tool compares these with CPython's output byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/ast.h"

namespace vorn::python {

// Byte offsets to CPython's (line, column): lines from 1, columns in UTF-8
// bytes from the line start; "\n", "\r\n" and "\r" end lines, and a leading
// byte-order mark does not count as a column.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    uint32_t line(uint32_t offset) const;  // 1-based
    uint32_t column(uint32_t offset) const;

private:
    uint32_t index_of(uint32_t offset) const;
    std::vector<uint32_t> m_starts;
    mutable uint32_t m_last = 0;
};

// CPython's ast.dump(module, include_attributes=...) of a tree parsed from `text`.
std::string dump_module(const Module& module, std::string_view text, bool include_attributes);

// repr() of a Python str given as UTF-8 (surrogates in their 3-byte form).
void append_str_repr(std::string& out, std::string_view utf8);
// repr() of a Python bytes value.
void append_bytes_repr(std::string& out, std::string_view bytes);
// repr() of a float, and of a complex number whose real part is zero.
void append_float_repr(std::string& out, double value);
void append_imaginary_repr(std::string& out, double imag);
// The decimal value of an integer literal's text ("0x_ff" -> "255"), any size.
std::string integer_literal_decimal(std::string_view literal);

}  // namespace vorn::python
