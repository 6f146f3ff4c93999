// Raw occurrences to typed values, and typed values to the argument records.
// The checks run in a fixed order (positional counts, repeats, conflicts,
// values), each in definition order, so a command line with several faults
// always reports the same one.
#include "main/parse_result.h"

#include <limits>
#include <utility>

#include "platform/files.h"

namespace vorn {

using platform::is_valid_utf8;
using platform::to_utf8_lossy;

namespace {

std::string quoted(const ArgDef& arg) { return "'" + arg_display(arg) + "'"; }

// Text values must be valid UTF-8 and unsigned values go through parse_unsigned; Path and Flag
// fall through to the invariant failure.
Expected<ArgValue, std::string> convert_single(const ArgDef& arg, const std::string& text) {
    switch (arg.kind) {
    case ArgKind::Text:
        if (!is_valid_utf8(text)) return unexpected("invalid UTF-8 was detected in the value of " + quoted(arg));
        return ArgValue{OptionalText{text}};
    case ArgKind::Unsigned: {
        Expected<std::uint64_t> number = parse_unsigned(text);
        if (!number) {
            return unexpected("invalid value '" + to_utf8_lossy(text) + "' for " + quoted(arg) + ": " + number.error());
        }
        return ArgValue{OptionalUnsigned{*number}};
    }
    case ArgKind::Path:
    case ArgKind::Flag:
        break;
    }
    invariant_failure("argument `" + std::string(arg.id) + "` has no single-value kind");
}

// Paths are kept as given without a UTF-8 check; texts are checked one by one, and the first
// invalid value fails the whole list.
Expected<ArgValue, std::string> convert_list(const ArgDef& arg, std::vector<std::string> values) {
    if (arg.kind == ArgKind::Path) return ArgValue{PathList{std::move(values)}};
    VORN_CHECK(arg.kind == ArgKind::Text, "list arguments hold paths or texts");
    for (const std::string& value : values) {
        if (!is_valid_utf8(value)) return unexpected("invalid UTF-8 was detected in the value of " + quoted(arg));
    }
    return ArgValue{TextList{std::move(values)}};
}

// The typed value of one argument, or nothing when the parse result holds none for it.
Expected<std::optional<ArgValue>, std::string> convert_arg(const ArgDef& arg, RawArg raw) {
    // A flag always yields a value, true once it occurred at least once and false when absent, so
    // every flag gets an entry.
    if (arg.kind == ArgKind::Flag) return std::optional<ArgValue>(OptionalBool{raw.occurrences > 0});
    const bool list = arg.shape == ArgShape::PositionalList || arg.repeatable;
    if (list) {
        // A list with no values gets no entry; a default is never applied to a list.
        if (raw.values.empty()) return std::optional<ArgValue>();
        auto value = convert_list(arg, std::move(raw.values));
        if (!value) return unexpected(std::move(value).error());
        return std::optional<ArgValue>(std::move(*value));
    }
    std::string text;
    // Only the first value is used; check_and_convert refuses repeats of non-repeatable options
    // before converting. A default is converted like given text, so an unsigned default also
    // passes parse_unsigned.
    if (!raw.values.empty()) {
        text = std::move(raw.values.front());
    } else if (arg.has_default) {
        text = std::string(arg.default_text);
    } else {
        // No value and no default leaves the argument absent; FieldReader then reads it as empty
        // or, for a required field, fails.
        return std::optional<ArgValue>();
    }
    auto value = convert_single(arg, text);
    if (!value) return unexpected(std::move(value).error());
    return std::optional<ArgValue>(std::move(*value));
}

// Hands the positional values to the positional arguments: those before "--"
// (and after it, unless a list takes only those) in definition order.
Expected<void, std::string> assign_positionals(const CommandDef& command, RawArgs& raw,
                                               std::vector<std::string> before_escape,
                                               std::vector<std::string> after_escape) {
    std::vector<std::string> stream = std::move(before_escape);
    bool escaped_taken = false;
    for (const ArgDef& arg : command.args) {
        // A positional list marked after_escape takes every value after "--", its occurrence count
        // being their number.
        if (arg.shape == ArgShape::PositionalList && arg.after_escape) {
            raw[std::string(arg.id)] = RawArg{after_escape.size(), std::move(after_escape)};
            escaped_taken = true;
        }
    }
    // When no list claims them, values after "--" join the stream behind the others, so "x -- y"
    // gives the stream x, y and "--" only ended option scanning.
    if (!escaped_taken) stream.insert(stream.end(), after_escape.begin(), after_escape.end());

    std::size_t next = 0;
    for (const ArgDef& arg : command.args) {
        // These arguments were filled above and take nothing from the stream.
        if (arg.after_escape) continue;
        if (arg.shape == ArgShape::PositionalOne) {
            if (next == stream.size()) {
                return unexpected("the following required arguments were not provided:\n  " + arg_display(arg));
            }
            raw[std::string(arg.id)] = RawArg{1, {std::move(stream[next++])}};
        } else if (arg.shape == ArgShape::PositionalList) {
            // A list takes every remaining value, possibly none, so a single positional defined
            // after it would fail as not provided.
            std::vector<std::string> rest(std::make_move_iterator(stream.begin() + static_cast<std::ptrdiff_t>(next)),
                                          std::make_move_iterator(stream.end()));
            next = stream.size();
            raw[std::string(arg.id)] = RawArg{rest.size(), std::move(rest)};
        }
    }
    // Leftovers remain only when no list absorbed them: one single positional and the stream
    // ["start", "x"] stop next at 1, and 'x' is reported.
    if (next < stream.size()) return unexpected("unexpected argument '" + to_utf8_lossy(stream[next]) + "' found");
    return {};
}

}  // namespace

std::string_view value_type_name(ValueType type) {
    switch (type) {
    case ValueType::PathList:
        return "a list of paths";
    case ValueType::TextList:
        return "a list of texts";
    case ValueType::OptionalText:
        return "an optional text";
    case ValueType::OptionalBool:
        return "an optional bool";
    case ValueType::OptionalUnsigned:
        return "an optional unsigned integer";
    }
    // Reached only for a value outside the enumerators.
    return "an unknown type";
}

// Accepts one optional '+' then decimal digits only, so "0x10", "-1", " 5", "+" and "" fail, while
// "010" reads as ten.
Expected<std::uint64_t> parse_unsigned(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return unexpected(std::string("expected decimal digits, optionally after one '+'"));
    std::uint64_t number = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') return unexpected(std::string("expected decimal digits, optionally after one '+'"));
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying that number * 10 + digit stays within kMax: for
        // "18446744073709551616" the last step has number 1844674407370955161 against (kMax - 6) /
        // 10 = 1844674407370955160 and fails, while a final 5 gives exactly kMax.
        if (number > (kMax - digit) / 10) return unexpected(std::string("the number does not fit in 64 bits"));
        number = number * 10 + digit;
    }
    return number;
}

namespace {

Expected<ParseResult, UsageError> check_and_convert(const CommandDef& command, RawArgs raw) {
    const std::string name(command.name);
    // An id missing from raw counts as zero occurrences.
    const auto occurrences = [&raw](std::string_view id) {
        auto it = raw.find(id);
        return it == raw.end() ? std::size_t{0} : it->second.occurrences;
    };
    for (const ArgDef& arg : command.args) {
        // Only non-repeatable options are counted here; positional counts were settled by
        // assign_positionals.
        if (arg.shape == ArgShape::Option && !arg.repeatable && occurrences(arg.id) > 1) {
            return unexpected(UsageError{name, "the argument " + quoted(arg) + " cannot be used multiple times"});
        }
    }
    for (const ArgDef& arg : command.args) {
        // The first argument in definition order whose named partner is also present triggers the
        // error, so the message quotes the pair in that order.
        if (arg.conflicts_with.empty() || occurrences(arg.id) == 0) continue;
        const ArgDef* other = find_arg(command, arg.conflicts_with);
        VORN_CHECK(other != nullptr, "a conflict names an argument of the same command");
        if (occurrences(other->id) > 0) {
            return unexpected(
                UsageError{name, "the argument " + quoted(arg) + " cannot be used with " + quoted(*other)});
        }
    }

    ParseResult result;
    result.subcommand = name;
    for (const ArgDef& arg : command.args) {
        // extract takes each argument's entry out of raw; an argument without one converts from an
        // empty RawArg, and ids no argument has are ignored.
        auto node = raw.extract(std::string(arg.id));
        auto value = convert_arg(arg, node.empty() ? RawArg{} : std::move(node.mapped()));
        if (!value) return unexpected(UsageError{name, std::move(value).error()});
        if (*value) result.args.emplace(std::string(arg.id), std::move(**value));
    }
    return result;
}

}  // namespace

Expected<ParseResult, UsageError> convert_args(const CommandDef& command, RawArgs options,
                                               std::vector<std::string> before_escape,
                                               std::vector<std::string> after_escape) {
    // Positionals join the option occurrences in one map first, so a positional count error is
    // reported before repeats, conflicts or bad values.
    auto assigned = assign_positionals(command, options, std::move(before_escape), std::move(after_escape));
    if (!assigned) return unexpected(UsageError{std::string(command.name), assigned.error()});
    return check_and_convert(command, std::move(options));
}

namespace {

// Reads the fields of one record in order; remembers the first safeguard error.
class FieldReader {
public:
    FieldReader(ParseResult& result, std::string command) : m_result(result), m_command(std::move(command)) {}

    std::vector<std::string> paths(std::string_view id) { return extract_arg<PathList>(m_result, id); }
    std::vector<std::string> texts(std::string_view id) { return extract_arg<TextList>(m_result, id); }
    std::optional<std::string> optional_text(std::string_view id) { return extract_arg<OptionalText>(m_result, id); }
    std::optional<std::uint64_t> optional_unsigned(std::string_view id) {
        return extract_arg<OptionalUnsigned>(m_result, id);
    }
    bool flag(std::string_view id) { return required(extract_arg<OptionalBool>(m_result, id), id); }
    std::string text(std::string_view id) { return required(extract_arg<OptionalText>(m_result, id), id); }
    std::uint64_t number(std::string_view id) { return required(extract_arg<OptionalUnsigned>(m_result, id), id); }

    std::optional<UsageError> take_error() { return std::move(m_error); }

private:
    template <typename T>
    T required(std::optional<T> value, std::string_view id) {
        // A missing value records an error only if none is held yet and returns T{}, so reading
        // goes on and the first missing field is the one reported.
        if (value) return std::move(*value);
        if (!m_error) {
            m_error = UsageError{m_command, "the following required argument was not provided: " + std::string(id)};
        }
        return T{};
    }

    // A reference: the ParseResult must outlive the reader, as it does in map_parse_result.
    ParseResult& m_result;
    std::string m_command;
    std::optional<UsageError> m_error;
};

}  // namespace

// Each field is read in order from the converted arguments; errors from required fields wait in
// the reader and are returned only after the whole record is built.
Expected<Cli, UsageError> map_parse_result(ParseResult result) {
    if (!result.subcommand) {
        return unexpected(UsageError{"", "a subcommand is required but one was not provided"});
    }
    const std::string name = *result.subcommand;
    FieldReader read(result, name);
    Cli cli;
    if (name == "collect") {
        Collect c;
        c.paths = read.paths("paths");
        c.json = read.flag("json");
        c.count = read.flag("count");
        c.python = read.optional_text("python");
        c.keyword = read.optional_text("keyword");
        c.marker = read.optional_text("marker");
        c.ignore = read.paths("ignore");
        cli.command = std::move(c);
    } else if (name == "run") {
        Run r;
        r.paths = read.paths("paths");
        r.workers = read.optional_unsigned("workers");
        // chunk and maxfail are read as required, so they need a given value or a default from the
        // argument table.
        r.chunk = read.number("chunk");
        r.python = read.text("python");
        r.warm = read.flag("warm");
        r.lf = read.flag("lf");
        r.watch = read.flag("watch");
        r.maxfail = read.number("maxfail");
        r.fail_fast = read.flag("fail_fast");
        r.keyword = read.optional_text("keyword");
        r.json = read.flag("json");
        r.marker = read.optional_text("marker");
        r.ignore = read.paths("ignore");
        r.changed = read.flag("changed");
        r.daemon = read.flag("daemon");
        r.pytest_args = read.texts("pytest_args");
        cli.command = std::move(r);
    } else if (name == "daemon") {
        cli.command = Daemon{read.text("action")};
    } else {
        // A name outside these three is refused against the top-level usage.
        return unexpected(UsageError{"", "the subcommand '" + name + "' wasn't recognized"});
    }
    if (auto error = read.take_error()) return unexpected(std::move(*error));
    return cli;
}

}  // namespace vorn
