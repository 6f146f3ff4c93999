// Interpreter probes: the scripts, how module names are written into them,
// and the reading of what the interpreter prints.
#include "collector/probes.h"

#include <cstdio>

#include "platform/json.h"
#include "platform/process.h"
#include "platform/unicode.h"

namespace vorn {

const std::string_view kImportorskipProbe =
    "\n"
    "import importlib, json, sys\n"
    "result = {}\n"
    "for name in json.loads(sys.argv[1]):\n"
    "    try:\n"
    "        module, _, attr = name.partition(':')\n"
    "        imported = importlib.import_module(module)\n"
    "        if attr and not hasattr(imported, attr):\n"
    "            importlib.import_module(module + '.' + attr)\n"
    "        result[name] = True\n"
    "    except BaseException:\n"
    "        result[name] = False\n"
    "print(json.dumps(result))\n";

// The two quote characters are reserved for; escapes can grow the result beyond the reservation.
// Each pass reads one character at pos and then moves pos past it by c.length.
std::string python_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const platform::Utf8Char c = platform::decode_utf8(text, pos);
        switch (c.code) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                // A printable, non-combining, validly decoded character is copied as its own
                // c.length UTF-8 bytes from the input, so multi-byte text keeps its encoding.
                if (c.valid && platform::is_printable(c.code) && !platform::is_combining_mark(c.code)) {
                    out.append(text, pos, c.length);
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c.code));
                    out += hex;
                }
        }
        pos += c.length;
    }
    out.push_back('"');
    return out;
}

// The module name reaches the script only as a literal built by python_string_literal, so a quote
// or backslash in it cannot end the string early. partition(':') splits at the first colon only.
std::string import_check_script(std::string_view module_name) {
    return "import importlib, sys\nmodule, _, attr = " + python_string_literal(module_name) +
           ".partition(':')\ntry:\n    imported = importlib.import_module(module)\n"
           "    if attr and not hasattr(imported, attr):\n        importlib.import_module(module + '.' + attr)\n"
           "except BaseException:\n    sys.exit(1)";
}

namespace {

// The argument list is moved into the spawn options; only a failure to start the process comes
// back as an error, and the exit status is left to the caller.
Expected<platform::CapturedOutput> run_python(const std::string& python, std::vector<std::string> args) {
    platform::SpawnOptions options;
    options.program = python;
    options.args = std::move(args);
    return platform::run_captured(options);
}

// One non-string element, or a value that is not an array, rejects the whole path: the result is
// none, never a partial list.
std::optional<std::vector<std::string>> read_sys_path(const json::Value& value) {
    const json::Array* array = value.get<json::Array>();
    if (!array) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(array->size());
    for (const json::Value& element : *array) {
        const std::string* text = element.get<std::string>();
        if (!text) return std::nullopt;
        paths.push_back(*text);
    }
    return paths;
}

}  // namespace

// Keys may come in any order and unknown keys are ignored. A malformed version returns empty facts
// at once, and a malformed path leaves paths none, which the final check also turns into empty
// facts. For example, {"path": ["/lib"], "version": [3, 12]} has only two version fields, so both
// facts are none.
InterpreterFacts parse_interpreter_facts(std::string_view output) {
    Expected<json::Value> doc = json::parse(output);
    if (!doc) return {};
    const json::Object* object = doc.value().get<json::Object>();
    if (!object) return {};
    std::optional<std::vector<std::string>> paths;
    std::optional<PythonVersion> version;
    for (const auto& [key, value] : *object) {
        if (key == "path") {
            paths = read_sys_path(value);
        } else if (key == "version") {
            const json::Array* fields = value.get<json::Array>();
            if (!fields || fields->size() != 3) return {};
            PythonVersion read{};
            for (std::size_t i = 0; i < 3; ++i) {
                const std::int64_t* field = (*fields)[i].get<std::int64_t>();
                // Negative fields are rejected before the cast so that they cannot wrap to huge
                // unsigned values.
                if (!field || *field < 0) return {};
                read[i] = static_cast<uint64_t>(*field);
            }
            version = read;
        }
    }
    if (!paths || !version) return {};
    return InterpreterFacts{std::move(paths), version};
}

InterpreterFacts query_interpreter(const std::string& python) {
    Expected<platform::CapturedOutput> run = run_python(python, {"-c", std::string(kInterpreterQuery)});
    // A non-zero exit gives empty facts without reading the output.
    if (!run || !run.value().status.success()) return {};
    return parse_interpreter_facts(run.value().out);
}

// Trace for "9.0\n": the first field reads 9 and stops at '.', the second reads 0 and stops at the
// newline, which is not '.'. That leaves two fields, so later fields stay 0. "8" alone gives one
// field and so none.
std::optional<PytestVersion> parse_pytest_version(std::string_view output) {
    PytestVersion version{};
    std::size_t pos = 0;
    std::size_t fields = 0;
    while (fields < version.size()) {
        const std::size_t start = pos;
        std::uint64_t value = 0;
        // Each field stops after nine digits, so value stays below 10^9 and cannot overflow; a
        // tenth digit is not '.', so parsing ends with the fields read so far.
        while (pos < output.size() && output[pos] >= '0' && output[pos] <= '9' && pos - start < 9) {
            value = value * 10 + static_cast<std::uint64_t>(output[pos++] - '0');
        }
        if (pos == start) break;
        version[fields++] = value;
        if (pos >= output.size() || output[pos] != '.') break;
        ++pos;
    }
    if (fields < 2) return std::nullopt;
    return version;
}

std::optional<PytestVersion> query_pytest_version(const std::string& python) {
    Expected<platform::CapturedOutput> run = run_python(python, {"-c", std::string(kPytestVersionQuery)});
    if (!run || !run.value().status.success()) return std::nullopt;
    return parse_pytest_version(run.value().out);
}

bool check_import(const std::string& python, std::string_view module_name) {
    Expected<platform::CapturedOutput> run = run_python(python, {"-c", import_check_script(module_name)});
    // A spawn failure counts as importable; only the exit status of a started process can say no.
    if (!run) return true;
    return run.value().status.success();
}

std::string importorskip_probe_argument(const std::vector<std::string>& names) {
    json::Array array;
    array.reserve(names.size());
    // Each name becomes a JSON string, which the script reads back with json.loads.
    for (const std::string& name : names) array.emplace_back(name);
    return json::dump_compact(json::Value(std::move(array)));
}

std::optional<std::vector<std::pair<std::string, bool>>> parse_importorskip_answers(std::string_view output) {
    Expected<json::Value> doc = json::parse(output);
    if (!doc) return std::nullopt;
    const json::Object* object = doc.value().get<json::Object>();
    if (!object) return std::nullopt;
    std::vector<std::pair<std::string, bool>> answers;
    answers.reserve(object->size());
    // Answers follow the parsed object's iteration order. A single non-boolean value rejects every
    // answer.
    for (const auto& [name, value] : *object) {
        const bool* importable = value.get<bool>();
        if (!importable) return std::nullopt;
        answers.emplace_back(name, *importable);
    }
    return answers;
}

std::optional<std::vector<std::pair<std::string, bool>>> run_importorskip_probe(const std::string& python,
                                                                               const std::vector<std::string>& names) {
    Expected<platform::CapturedOutput> run =
        run_python(python, {"-c", std::string(kImportorskipProbe), importorskip_probe_argument(names)});
    // The exit status is not checked here: whatever the process printed is parsed.
    if (!run) return std::nullopt;
    return parse_importorskip_answers(run.value().out);
}

}  // namespace vorn
