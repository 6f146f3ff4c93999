// Unicode operations over the generated tables: identifier and printable
// characters, NFKC normalization, character names, UTF-8 coding.
#include <algorithm>
#include <cstring>
#include <vector>

#include "python/unicode_data.h"

namespace vorn::python {

using namespace unicode_data;

namespace {

// Binary search that relies on `ranges` being sorted and non-overlapping: a range wholly below
// `cp` moves the search up, one wholly above moves it down, and any other range contains `cp`.
bool in_ranges(const CodeRange* ranges, uint32_t size, uint32_t cp) {
    uint32_t lo = 0, hi = size;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (ranges[mid].hi < cp) {
            lo = mid + 1;
        } else if (ranges[mid].lo > cp) {
            hi = mid;
        } else {
            return true;
        }
    }
    return false;
}

// Constants of the standard Hangul syllable arithmetic. kJamoNCount is 21 * 28 = 588 syllables per
// leading consonant, and kHangulCount is 19 * 588 = 11172 precomposed syllables from U+AC00.
constexpr uint32_t kHangulBase = 0xAC00, kJamoLBase = 0x1100, kJamoVBase = 0x1161, kJamoTBase = 0x11A7;
constexpr uint32_t kJamoLCount = 19, kJamoVCount = 21, kJamoTCount = 28;
constexpr uint32_t kJamoNCount = kJamoVCount * kJamoTCount, kHangulCount = kJamoLCount * kJamoNCount;

// Below U+0300 every character has class 0, so the table search is skipped. Each table entry packs
// the code point above the low 8 bits, so only `>> 8` is compared. A code point missing from the
// table has class 0.
uint8_t combining_class(uint32_t cp) {
    if (cp < 0x300) return 0;
    uint32_t lo = 0, hi = kCombiningClass_size;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        uint32_t key = kCombiningClass[mid] >> 8;
        if (key < cp) {
            lo = mid + 1;
        } else if (key > cp) {
            hi = mid;
        } else {
            return static_cast<uint8_t>(kCombiningClass[mid] & 0xFF);
        }
    }
    return 0;
}

// Hangul syllables are split arithmetically rather than looked up. For U+AC01, s = 1 gives L =
// 0x1100, V = 0x1161 + (1 % 588) / 28 = 0x1161, and T = 0x11A7 + 1 = 0x11A8. A trailing index of 0
// means the syllable has no final consonant, so none is pushed.
void decompose(uint32_t cp, std::vector<uint32_t>& out) {
    if (cp >= kHangulBase && cp < kHangulBase + kHangulCount) {
        uint32_t s = cp - kHangulBase;
        out.push_back(kJamoLBase + s / kJamoNCount);
        out.push_back(kJamoVBase + (s % kJamoNCount) / kJamoTCount);
        if (s % kJamoTCount) out.push_back(kJamoTBase + s % kJamoTCount);
        return;
    }
    uint32_t lo = 0, hi = kDecompIndex_size / 2;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        uint32_t key = kDecompIndex[2 * mid];
        if (key < cp) {
            lo = mid + 1;
        } else if (key > cp) {
            hi = mid;
        } else {
            // The index value holds the pool offset above bit 8 and the sequence length in the low
            // byte, so one decomposition can be at most 255 code points.
            uint32_t where = kDecompIndex[2 * mid + 1];
            out.insert(out.end(), kDecompPool + (where >> 8), kDecompPool + (where >> 8) + (where & 0xFF));
            return;
        }
    }
    // A character with no decomposition stands for itself.
    out.push_back(cp);
}

// Two Hangul cases come first. An L+V pair builds an LV syllable, so 0x1100 with 0x1161 gives
// 0xAC00. An LV syllable (trailing index 0) with a T jamo adds the trailing index, so 0xAC00 with
// 0x11A8 gives 0xAC01. The T test is strict because 0x11A7 itself is not a trailing jamo.
std::optional<uint32_t> compose_pair(uint32_t a, uint32_t b) {
    if (a >= kJamoLBase && a < kJamoLBase + kJamoLCount && b >= kJamoVBase && b < kJamoVBase + kJamoVCount) {
        return kHangulBase + ((a - kJamoLBase) * kJamoVCount + (b - kJamoVBase)) * kJamoTCount;
    }
    if (a >= kHangulBase && a < kHangulBase + kHangulCount && (a - kHangulBase) % kJamoTCount == 0 &&
        b > kJamoTBase && b < kJamoTBase + kJamoTCount) {
        return a + (b - kJamoTBase);
    }
    // Lexicographic binary search on (first, second). The second branch is reached only when first
    // >= a, so `e[1] > b` is tested only when first equals a.
    uint32_t lo = 0, hi = kCompositions_size / 3;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        const uint32_t* e = kCompositions + 3 * mid;
        if (e[0] < a || (e[0] == a && e[1] < b)) {
            lo = mid + 1;
        } else if (e[0] > a || e[1] > b) {
            hi = mid;
        } else {
            return e[2];
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_xid_start(uint32_t cp) { return in_ranges(kXidStart, kXidStart_size, cp); }
bool is_xid_continue(uint32_t cp) { return in_ranges(kXidContinue, kXidContinue_size, cp); }

bool is_printable(uint32_t cp) {
    // The ASCII fast path: only the range 0x20 to 0x7E is printable.
    if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
    return in_ranges(kPrintable, kPrintable_size, cp);
}

// Performs no checks: the lead byte alone picks the length, so the input must be valid UTF-8. `p`
// is advanced past the whole sequence. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
uint32_t decode_utf8(const char*& p) {
    auto b0 = static_cast<unsigned char>(*p++);
    if (b0 < 0x80) return b0;
    if (b0 < 0xE0) {
        uint32_t cp = (b0 & 0x1Fu) << 6 | (static_cast<unsigned char>(*p) & 0x3Fu);
        p += 1;
        return cp;
    }
    if (b0 < 0xF0) {
        uint32_t cp = (b0 & 0x0Fu) << 12 | (static_cast<unsigned char>(p[0]) & 0x3Fu) << 6 |
                      (static_cast<unsigned char>(p[1]) & 0x3Fu);
        p += 2;
        return cp;
    }
    uint32_t cp = (b0 & 0x07u) << 18 | (static_cast<unsigned char>(p[0]) & 0x3Fu) << 12 |
                  (static_cast<unsigned char>(p[1]) & 0x3Fu) << 6 | (static_cast<unsigned char>(p[2]) & 0x3Fu);
    p += 3;
    return cp;
}

// Surrogates fall into the 3-byte branch unchanged. For example, 0x20AC is written as E2 82 AC.
void encode_utf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Returns the offset of the first byte that starts an invalid sequence, or `n` when every byte is
// valid.
size_t valid_utf8_prefix(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        // Source is overwhelmingly ASCII: test eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            // Any byte with its high bit set ends the word loop, so that byte is checked on its
            // own below.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t min;
        // C0 and C1 could only start overlong 2-byte forms, and F5 and above would exceed
        // U+10FFFF, so those bytes and stray continuation bytes stop the scan.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, min = 0x10000;
        } else {
            return i;
        }
        // A sequence cut short by the end of the text is invalid.
        if (i + len > n) return i;
        // Keeps the payload bits of the lead byte: the mask is 0x1F for 2 bytes, 0x0F for 3 and
        // 0x07 for 4.
        uint32_t cp = c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return i;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates. For example, E0 80 80
        // decodes to 0, which is below 0x800, so the scan stops at that E0.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return n;
}

// Runs in three passes: full compatibility decomposition, canonical reordering, then canonical
// composition, and finally re-encodes the result. The input must be valid UTF-8 because
// decode_utf8 does no checking.
std::string nfkc_normalize(std::string_view utf8) {
    std::vector<uint32_t> cps;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) decompose(decode_utf8(p), cps);
    // Canonical ordering: stable sort of each run of non-starters by class.
    for (size_t i = 0; i < cps.size();) {
        if (combining_class(cps[i]) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < cps.size() && combining_class(cps[j]) != 0) ++j;
        // A stable sort keeps characters of equal class in their original order, as canonical
        // ordering requires.
        std::stable_sort(cps.begin() + static_cast<long>(i), cps.begin() + static_cast<long>(j),
                         [](uint32_t a, uint32_t b) { return combining_class(a) < combining_class(b); });
        i = j;
    }
    // Canonical composition: a character joins the last starter unless a
    // character between them has class 0 or a class no lower than its own.
    std::vector<uint32_t> out;
    // SIZE_MAX means no starter has been seen yet, so leading non-starters never compose.
    size_t starter = SIZE_MAX;
    for (uint32_t cp : cps) {
        int cc = combining_class(cp);
        if (starter != SIZE_MAX) {
            // When nothing has been appended since the starter, no character blocks it. Characters
            // that composed replace the starter and are not appended, so they never block later
            // ones.
            bool adjacent = out.size() == starter + 1;
            int previous = adjacent ? 0 : combining_class(out.back());
            if (adjacent || (previous != 0 && previous < cc)) {
                if (auto composite = compose_pair(out[starter], cp)) {
                    out[starter] = *composite;
                    continue;
                }
            }
        }
        // A class-0 character that did not compose becomes the new starter, which ends composition
        // with the previous one.
        if (cc == 0) starter = out.size();
        out.push_back(cp);
    }
    std::string result;
    for (uint32_t cp : out) encode_utf8(cp, result);
    return result;
}

// Only ASCII letters are upper-cased, so the match ignores ASCII case alone.
std::optional<uint32_t> lookup_character_name(std::string_view raw) {
    std::string name(raw);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Names given by a rule: a prefix and the code point in hexadecimal.
    for (uint32_t i = 0; i < kAlgorithmicNames_size; ++i) {
        std::string_view prefix = kAlgorithmicNames[i].prefix;
        // The name must be strictly longer than the prefix, so a bare prefix never matches.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view hex = std::string_view(name).substr(prefix.size());
        if (hex.size() < 4 || hex.size() > 6) continue;
        uint32_t cp = 0;
        bool ok = true;
        for (char c : hex) {
            // An invalid digit clears `ok` but the loop runs on. Six hex digits fit in 24 bits, so
            // `cp` cannot overflow.
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) ok = false;
            cp = cp * 16 + static_cast<uint32_t>(v < 0 ? 0 : v);
        }
        // Any entry with the same prefix whose range holds `cp` is accepted. If none does, the
        // search moves on to the next prefix.
        for (uint32_t j = 0; ok && j < kAlgorithmicNames_size; ++j) {
            if (std::string_view(kAlgorithmicNames[j].prefix) == prefix && cp >= kAlgorithmicNames[j].lo &&
                cp <= kAlgorithmicNames[j].hi) {
                return cp;
            }
        }
    }
    static constexpr std::string_view kHangulPrefix = "HANGUL SYLLABLE ";
    // Tries all 19 * 21 * 28 = 11172 spellings. For example, "GAG" is l = 0, v = 0, t = 1, which
    // gives 0xAC01. The empty lead (index 11) and the empty tail (index 0) let vowel-initial and
    // open syllables match. A miss returns nullopt without consulting the list below.
    if (name.size() > kHangulPrefix.size() && name.compare(0, kHangulPrefix.size(), kHangulPrefix) == 0) {
        static const char* const lead[] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                           "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
        static const char* const vowel[] = {"A", "AE", "YA", "YAE", "EO", "E", "YEO", "YE", "O", "WA", "WAE",
                                            "OE", "YO", "U", "WEO", "WE", "WI", "YU", "EU", "YI", "I"};
        static const char* const tail[] = {"", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG",
                                           "LM", "LB", "LS", "LT", "LP", "LH", "M", "B", "BS", "S",
                                           "SS", "NG", "J", "C", "K", "T", "P", "H"};
        std::string_view rest = std::string_view(name).substr(kHangulPrefix.size());
        for (uint32_t l = 0; l < kJamoLCount; ++l) {
            for (uint32_t v = 0; v < kJamoVCount; ++v) {
                for (uint32_t t = 0; t < kJamoTCount; ++t) {
                    std::string s = std::string(lead[l]) + vowel[v] + tail[t];
                    if (s == rest) return kHangulBase + (l * kJamoVCount + v) * kJamoTCount + t;
                }
            }
        }
        return std::nullopt;
    }
    // The front-coded list of every other name.
    std::string current;
    uint32_t index = 0;
    // `current` and `index` persist across chunks, so prefix sharing and the position in
    // kNameCodes carry over from one chunk to the next.
    for (uint32_t chunk = 0; chunk < kNameChunks_size; ++chunk) {
        const char* p = kNameChunks[chunk];
        const char* end = p + std::strlen(p);
        while (p < end) {
            // Each line starts with a byte whose value minus 32 is the number of leading
            // characters shared with the previous name. For example, after "LATIN CAPITAL LETTER
            // A", a line of '5' (53 - 32 = 21) followed by "B" yields "LATIN CAPITAL LETTER B".
            size_t shared = static_cast<unsigned char>(*p++) - 32u;
            current.resize(shared);
            // Each line must end with '\n' inside its chunk, because the result of memchr is used
            // unchecked.
            const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            current.append(p, line_end);
            p = line_end + 1;
            if (current == name) return kNameCodes[index];
            ++index;
        }
    }
    return std::nullopt;
}

}  // namespace vorn::python
