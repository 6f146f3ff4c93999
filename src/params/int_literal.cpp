// Integer literals to decimal text. Decimal literals only lose their
// underscores and leading zeros. Hexadecimal, octal and binary ones are
// accumulated into base-10^18 limbs, several source digits per step, which
// keeps even literals of thousands of digits cheap.
#include "params/int_literal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorn {

namespace {

// __extension__ keeps -Wpedantic quiet about the compiler's 128-bit integer.
__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t kLimbBase = 1'000'000'000'000'000'000ull;  // 10^18
constexpr int kLimbDigits = 18;

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The digits without underscores, each checked against the base.
std::optional<std::string> clean_digits(std::string_view digits, int base) {
    std::string out;
    out.reserve(digits.size());
    for (char c : digits) {
        if (c == '_') continue;
        if (digit_value(c) >= base) return std::nullopt;
        out += c;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Little-endian limbs of base 10^18: limbs = limbs * 2^shift + add, where
// add < 2^shift and shift <= 60, so a limb times 2^shift plus the carry fits
// in 128 bits.
void shift_add(std::vector<uint64_t>& limbs, int shift, uint64_t add) {
    Wide carry = add;
    for (uint64_t& limb : limbs) {
        Wide value = (static_cast<Wide>(limb) << shift) + carry;
        limb = static_cast<uint64_t>(value % kLimbBase);
        carry = value / kLimbBase;
    }
    while (carry != 0) {
        limbs.push_back(static_cast<uint64_t>(carry % kLimbBase));
        carry /= kLimbBase;
    }
}

std::string limbs_to_text(const std::vector<uint64_t>& limbs) {
    if (limbs.empty()) return "0";
    std::string text = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        text.append(kLimbDigits - part.size(), '0');
        text += part;
    }
    return text;
}

// Digits of a power-of-two base, `bits` bits each, most significant first.
std::string power_of_two_to_decimal(std::string_view digits, int bits) {
    // As many whole digits per step as fit in 60 bits.
    const int per_step = 60 / bits;
    std::vector<uint64_t> limbs;
    size_t i = 0;
    while (i < digits.size() && digits[i] == '0') ++i;
    while (i < digits.size()) {
        size_t take = std::min<size_t>(per_step, digits.size() - i);
        uint64_t chunk = 0;
        for (size_t k = 0; k < take; ++k) chunk = (chunk << bits) | static_cast<uint64_t>(digit_value(digits[i + k]));
        shift_add(limbs, static_cast<int>(take) * bits, chunk);
        i += take;
    }
    return limbs_to_text(limbs);
}

}  // namespace

std::optional<std::string> integer_literal_decimal(std::string_view literal) {
    int bits = 0;
    if (literal.size() >= 2 && literal[0] == '0') {
        switch (literal[1]) {
            case 'x': case 'X': bits = 4; break;
            case 'o': case 'O': bits = 3; break;
            case 'b': case 'B': bits = 1; break;
            default: break;
        }
    }
    if (bits == 0) {
        auto digits = clean_digits(literal, 10);
        if (!digits) return std::nullopt;
        size_t first = digits->find_first_not_of('0');
        return first == std::string::npos ? std::string("0") : digits->substr(first);
    }
    auto digits = clean_digits(literal.substr(2), 1 << bits);
    if (!digits) return std::nullopt;
    return power_of_two_to_decimal(*digits, bits);
}

}  // namespace vorn
