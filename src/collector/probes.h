// The questions collection asks a Python interpreter, one child process each:
// its module search path and version (together), whether one module
// imports, and, in one batch, which of a list of modules import. The scripts are text constants here.
// Every run has an empty standard input and inherits the working directory
// and the environment; its exit status and outputs are read only as below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collector/static_conditions.h"
#include "config/discovery.h"

namespace vorn {

// Prints one JSON object: "path", the search path (sys.path without its
// empty entries), and "version", the first three fields of sys.version_info.
// Another fact is one more key here and one more field of InterpreterFacts.
inline constexpr std::string_view kInterpreterQuery =
    "import json, sys; print(json.dumps({'path': [p for p in sys.path if p], 'version': list(sys.version_info[:3])}))";

// What the interpreter query tells. Both are none when the interpreter cannot
// be started or prints anything else, so that nothing rests on a guess.
struct InterpreterFacts {
    std::optional<std::vector<std::string>> sys_path;
    std::optional<PythonVersion> version;
};

// Prints the version of the pytest that "python -m pytest" runs: that of the
// _pytest package, which imports none of pytest itself.
inline constexpr std::string_view kPytestVersionQuery = "import _pytest; print(_pytest.__version__)";

// Imports each name of the JSON list in argv[1] and prints a JSON object
// mapping it to whether that worked (any exception at all counts as no). A
// name "X:Y" stands for `from X import Y`: X must import and hold Y, or have
// a submodule Y.
extern const std::string_view kImportorskipProbe;

// `text` as a double-quoted Python string literal: '"' and '\' escaped, tab,
// carriage return, line feed and NUL as \t \r \n \0, characters that are not
// printable or are combining marks as \u{hex}; everything else as it is.
std::string python_string_literal(std::string_view text);

// The import check for one module (or "X:Y", as above); exits non-zero when
// the import fails.
std::string import_check_script(std::string_view module_name);

InterpreterFacts query_interpreter(const std::string& python);
InterpreterFacts parse_interpreter_facts(std::string_view output);

// The version pytest reports, for the configuration rules that changed with
// it; none when the interpreter cannot be started, has no pytest, or prints
// anything else.
std::optional<PytestVersion> query_pytest_version(const std::string& python);
// The leading "major.minor[.micro]" of the printed version ("8.1.0.dev3+g1" is
// 8.1.0, "9.0" is 9.0.0); none without one.
std::optional<PytestVersion> parse_pytest_version(std::string_view output);

// Whether the module imports: the check's exit code is 0. True when the
// interpreter cannot be started at all.
bool check_import(const std::string& python, std::string_view module_name);

// The compact JSON array of the names, in order.
std::string importorskip_probe_argument(const std::vector<std::string>& names);

// The probe's answers, in the order printed (a repeated name appears twice;
// the later answer wins when stored). None when the interpreter cannot be
// started or its output is not one JSON object of booleans.
std::optional<std::vector<std::pair<std::string, bool>>> run_importorskip_probe(const std::string& python,
                                                                               const std::vector<std::string>& names);

// The same reading of a probe's output, for the tests.
std::optional<std::vector<std::pair<std::string, bool>>> parse_importorskip_answers(std::string_view output);

}  // namespace vorn
