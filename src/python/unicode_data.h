// Raw Unicode tables (generated into unicode_data.cpp by unicode_data_gen.py) and
// the few Unicode operations the parser needs on top of them: identifier
// characters, printable characters (for repr), NFKC normalization of
// identifiers, and character names for "\N{...}" escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::python {

namespace unicode_data {

struct CodeRange {
    uint32_t lo;
    uint32_t hi;
};

struct AlgorithmicName {
    const char* prefix;
    uint32_t lo;
    uint32_t hi;
};

extern const CodeRange kXidStart[];
extern const uint32_t kXidStart_size;
extern const CodeRange kXidContinue[];
extern const uint32_t kXidContinue_size;
extern const CodeRange kPrintable[];
extern const uint32_t kPrintable_size;
// (code point, pool offset << 8 | length) pairs, by code point.
extern const uint32_t kDecompIndex[];
extern const uint32_t kDecompIndex_size;
extern const uint32_t kDecompPool[];
extern const uint32_t kDecompPool_size;
// code point << 8 | canonical combining class, for every class other than 0.
extern const uint32_t kCombiningClass[];
extern const uint32_t kCombiningClass_size;
// (first, second, composite) triples, sorted by first then second.
extern const uint32_t kCompositions[];
extern const uint32_t kCompositions_size;
extern const char* const kNameChunks[];
extern const uint32_t kNameChunks_size;
extern const uint32_t kNameCodes[];
extern const uint32_t kNameCodes_size;
extern const AlgorithmicName kAlgorithmicNames[];
extern const uint32_t kAlgorithmicNames_size;

}  // namespace unicode_data

// Non-ASCII code points only; the ASCII cases are the caller's fast path.
bool is_xid_start(uint32_t cp);
bool is_xid_continue(uint32_t cp);
// What Python's str.isprintable() says of one character (any code point).
bool is_printable(uint32_t cp);

// NFKC normal form of UTF-8 text (identifiers are compared in this form).
std::string nfkc_normalize(std::string_view utf8);

// The code point named by a "\N{...}" escape (case-insensitive), if any.
std::optional<uint32_t> lookup_character_name(std::string_view name);

// UTF-8 helpers. Text handed to them is valid UTF-8 (the parser checks first),
// except that encode_utf8 also writes surrogates, as 3-byte sequences.
uint32_t decode_utf8(const char*& p);
void encode_utf8(uint32_t cp, std::string& out);
// Length of the valid UTF-8 prefix of `text`; equal to its size when all is valid.
size_t valid_utf8_prefix(std::string_view text);

}  // namespace vorn::python
