// A small JSON value with a reader and two writers. Objects keep their
// members in the order given (and keep repeated names, so a reader can reject
// them); writers emit them in that order. The reader accepts exactly one
// document, surrounded by optional white space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/expected.h"

namespace vorn::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data;

    Value() : data(nullptr) {}
    Value(std::nullptr_t) : data(nullptr) {}
    Value(bool b) : data(b) {}
    Value(int i) : data(std::int64_t{i}) {}
    Value(std::int64_t i) : data(i) {}
    Value(std::uint64_t u) : data(u) {}
    Value(double d) : data(d) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(std::string_view s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    template <typename T>
    bool is() const { return std::holds_alternative<T>(data); }
    template <typename T>
    const T* get() const { return std::get_if<T>(&data); }
};

// One line, no white space between tokens.
std::string dump_compact(const Value& value);
// Two-space indentation, one member or element per line.
std::string dump_pretty(const Value& value);
// Strings: the escapes for '"', '\\' and control characters; every other
// character unchanged. Doubles: the shortest text that reads back the same,
// always with a fraction or an exponent ("3.0"); NaN and infinities as null.

// Integers that fit in 64 signed bits read as std::int64_t, larger ones as
// std::uint64_t. Errors name the problem with its line and column.
Expected<Value> parse(std::string_view text);

}  // namespace vorn::json
