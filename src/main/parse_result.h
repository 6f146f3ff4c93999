// The parse result between the argument parser and the argument records:
// every argument's values, typed by its definition, under its id. Raw
// occurrences from the parser become typed values here (unsigned integers,
// the UTF-8 check, defaults, repeats, conflicts), and the typed values become
// the records `Cli`, `Collect`, `Run` and `Daemon`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/cli_args.h"
#include "main/arg_table.h"
#include "platform/expected.h"

namespace vorn {

// One value type per kind of field; extract_arg is instantiated once for each.
enum class ValueType { PathList, TextList, OptionalText, OptionalBool, OptionalUnsigned };

// "a list of paths", ..., for the type-mismatch message.
std::string_view value_type_name(ValueType type);

template <ValueType Type, typename V>
struct TypedValue {
    using Value = V;
    static constexpr ValueType kType = Type;
    Value value;
};

using PathList = TypedValue<ValueType::PathList, std::vector<std::string>>;
using TextList = TypedValue<ValueType::TextList, std::vector<std::string>>;
using OptionalText = TypedValue<ValueType::OptionalText, std::optional<std::string>>;
using OptionalBool = TypedValue<ValueType::OptionalBool, std::optional<bool>>;
using OptionalUnsigned = TypedValue<ValueType::OptionalUnsigned, std::optional<std::uint64_t>>;

using ArgValue = std::variant<PathList, TextList, OptionalText, OptionalBool, OptionalUnsigned>;

struct ParseResult {
    std::optional<std::string> subcommand;  // absent when none was named
    std::map<std::string, ArgValue, std::less<>> args;
};

// A usage error and the command whose usage line goes with it ("" = top level).
struct UsageError {
    std::string command;
    std::string message;
};

// What the parser saw of one argument: how often it was given and its value
// texts in command-line order (flags have none).
struct RawArg {
    std::size_t occurrences = 0;
    std::vector<std::string> values;
};
using RawArgs = std::map<std::string, RawArg, std::less<>>;

// The number an unsigned argument holds, or why the text is not one.
Expected<std::uint64_t> parse_unsigned(std::string_view text);

// Checks and converts the arguments of one subcommand: `options` holds the
// parser's occurrences of its options by id, the two lists the positional
// values before and after "--". Reports extra or missing positional values, a
// second occurrence of a non-repeatable argument, conflicting arguments, texts
// that are not UTF-8 and invalid unsigned values; fills in flags and defaults.
Expected<ParseResult, UsageError> convert_args(const CommandDef& command, RawArgs options,
                                               std::vector<std::string> before_escape,
                                               std::vector<std::string> after_escape);

// Takes the value of `id` out of the result, typed as the caller expects. A
// second read of the same id finds nothing. Reading with another type than the
// stored one is a broken invariant (exit 101).
template <typename T>
typename T::Value extract_arg(ParseResult& result, std::string_view id) {
    auto it = result.args.find(id);
    if (it == result.args.end()) return {};
    ArgValue stored = std::move(it->second);
    result.args.erase(it);
    if (T* value = std::get_if<T>(&stored)) return std::move(value->value);
    const ValueType stored_type = std::visit([](const auto& v) { return v.kType; }, stored);
    invariant_failure("Mismatch between definition and access of `" + std::string(id) + "`. Could not downcast to " +
                      std::string(value_type_name(T::kType)) + ", need to downcast to " +
                      std::string(value_type_name(stored_type)));
}

// Builds the records from the parse result, with the safeguard usage errors
// for a missing subcommand or a field the parser should always have supplied.
Expected<Cli, UsageError> map_parse_result(ParseResult result);

}  // namespace vorn
