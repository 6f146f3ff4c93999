// Declarations of the generated Unicode tables (src/platform/unicode_tables.cpp,
// written by scripts/gen_unicode_tables.py). Only unicode.cpp reads them; every
// table is sorted by code point so that lookups can bisect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::platform::unicode_tables {

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;  // inclusive
};

struct LowerMapping {
    std::uint32_t from;
    std::uint32_t to;
};

// A lower-case mapping to more than one character.
struct LowerExpansion {
    std::uint32_t from;
    std::uint32_t to[3];
    std::uint32_t length;
};

extern const char* const unicode_version;
extern const LowerMapping lower_single[];
extern const std::size_t lower_single_size;
extern const LowerExpansion lower_multi[];
extern const std::size_t lower_multi_size;
extern const CodeRange cased[];
extern const std::size_t cased_size;
extern const CodeRange case_ignorable[];
extern const std::size_t case_ignorable_size;
extern const CodeRange not_printable[];
extern const std::size_t not_printable_size;
extern const CodeRange combining_marks[];
extern const std::size_t combining_marks_size;

}  // namespace vorn::platform::unicode_tables
