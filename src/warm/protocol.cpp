// Request writing and reply reading for the warm workers.
#include "warm/protocol.h"

#include <limits>

#include "platform/json.h"

namespace vorn {

namespace {

// Builds a JSON array holding the texts in their given order; an empty vector gives an empty
// array, so "args" or "purge" is written as [] rather than left out.
json::Array string_array(const std::vector<std::string>& texts) {
    json::Array array;
    array.reserve(texts.size());
    for (const auto& text : texts) array.emplace_back(text);
    return array;
}

// Names a value's JSON kind for error texts; any value that matches none of the kinds checked here
// is reported as an object.
const char* kind_name(const json::Value& value) {
    if (value.is<std::nullptr_t>()) return "null";
    if (value.is<bool>()) return "a boolean";
    if (value.is<std::int64_t>() || value.is<std::uint64_t>()) return "an integer";
    if (value.is<double>()) return "a floating-point number";
    if (value.is<std::string>()) return "a string";
    if (value.is<json::Array>()) return "an array";
    return "an object";
}

// A signed value is kept only inside int32's range, so 2147483647 is read but 2147483648 is an
// error. A value held as unsigned is refused whatever its size. Any other kind is reported by its
// name, for example "\"code\" is a string, expected an integer".
Expected<std::int32_t> read_code(const json::Value& value) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (const auto* i = value.get<std::int64_t>()) {
        if (*i >= kMin && *i <= kMax) return static_cast<std::int32_t>(*i);
        return unexpected("\"code\" " + std::to_string(*i) + " is outside the signed 32-bit range");
    }
    if (const auto* u = value.get<std::uint64_t>()) {
        return unexpected("\"code\" " + std::to_string(*u) + " is outside the signed 32-bit range");
    }
    return unexpected(std::string("\"code\" is ") + kind_name(value) + ", expected an integer");
}

Expected<std::string> read_output(const json::Value& value) {
    if (const auto* s = value.get<std::string>()) return *s;
    return unexpected(std::string("\"output\" is ") + kind_name(value) + ", expected a string");
}

// The code's error is checked first, so a reply whose code and output are both wrong reports only
// the code.
Expected<Reply> reply_from(Expected<std::int32_t> code, Expected<std::string> output) {
    if (!code) return unexpected(code.error());
    if (!output) return unexpected(output.error());
    return Reply{*code, std::move(*output)};
}

}  // namespace

// "env" stays null unless a coverage file is given, and then it holds the single member
// COVERAGE_FILE. For args {"-q"} with no coverage file and no purge list, the result is
// {"args":["-q"],"env":null,"purge":[]} followed by "\n". The newline ends the request line the
// worker reads.
std::string request_line(const WorkerRequest& request) {
    json::Value env = nullptr;
    if (request.coverage_file) env = json::Object{{"COVERAGE_FILE", *request.coverage_file}};
    json::Value value = json::Object{
        {"args", string_array(request.args)},
        {"env", std::move(env)},
        {"purge", string_array(request.purge)},
    };
    std::string line = json::dump_compact(value);
    line.push_back('\n');
    return line;
}

Expected<Reply> parse_reply(std::string_view line) {
    auto parsed = json::parse(line);
    // A parse failure's text is passed on unchanged.
    if (!parsed) return unexpected(std::move(parsed).error());
    const json::Value& value = *parsed;

    // In the array form, element 0 is the code and element 1 the output: [0,"ok"] gives
    // Reply{0,"ok"}, while [0] fails with "got 1".
    if (const auto* array = value.get<json::Array>()) {
        if (array->size() != 2) {
            return unexpected("an array reply needs 2 elements (code, output), got " + std::to_string(array->size()));
        }
        return reply_from(read_code((*array)[0]), read_output((*array)[1]));
    }
    const auto* object = value.get<json::Object>();
    if (!object) return unexpected(std::string("the reply is ") + kind_name(value) + ", expected an object");

    const json::Value* code = nullptr;
    const json::Value* output = nullptr;
    // Members with other names are skipped. A second "code" or "output" entry is an error instead
    // of replacing the first.
    for (const auto& [name, member] : *object) {
        const json::Value** slot = name == "code" ? &code : name == "output" ? &output : nullptr;
        if (!slot) continue;
        if (*slot) return unexpected("member \"" + name + "\" is given twice");
        *slot = &member;
    }
    // "code" is checked before "output", so a reply missing both reports the missing code.
    if (!code) return unexpected(std::string("missing member \"code\""));
    if (!output) return unexpected(std::string("missing member \"output\""));
    return reply_from(read_code(*code), read_output(*output));
}

}  // namespace vorn
