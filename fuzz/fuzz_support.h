// What the fuzz targets share: a check that names the property it guards
// before it aborts, and a reader that turns the fuzzer's bytes into the
// choices and texts a target builds its input from. Plain C++, so that the
// regression tests under tests/unit/fuzz_regressions compile the targets with
// the normal compilers and run the same checks on inputs that once failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vorn::fuzz {

// A property that does not hold is a finding: say which, then abort so that
// libFuzzer (or the regression test) records the input.
[[noreturn]] inline void check_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define VORN_FUZZ_CHECK(cond, what)                                     \
    do {                                                                \
        if (!(cond)) ::vorn::fuzz::check_failed(what, __FILE__, __LINE__); \
    } while (0)

// Reads an input front to back. Once the bytes run out every choice is 0 and
// every text empty, so a target never needs to test for the end itself.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}
    explicit ByteReader(std::string_view text) : m_rest(text) {}

    bool empty() const { return m_rest.empty(); }
    std::string_view rest() const { return m_rest; }

    std::uint8_t byte() {
        if (m_rest.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }

    // A choice in [0, n); n must be at least 1.
    std::size_t choice(std::size_t n) { return byte() % n; }

    bool flag() { return (byte() & 1) != 0; }

    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return value;
    }

    // Up to `max` bytes (at most 255), the length taken from the next byte.
    std::string_view bytes(std::size_t max) {
        const std::size_t wanted = choice(max + 1);
        const std::size_t n = wanted < m_rest.size() ? wanted : m_rest.size();
        const std::string_view out = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return out;
    }

    // The bytes up to the next `delimiter` (dropped), or all that is left.
    std::string_view until(char delimiter) {
        const std::size_t at = m_rest.find(delimiter);
        const std::string_view out = m_rest.substr(0, at);
        m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 1);
        return out;
    }

private:
    std::string_view m_rest;
};

}  // namespace vorn::fuzz
