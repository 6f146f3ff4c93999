// The first pass over the command line, before CLI11 sees it. It does what
// CLI11 2.1 gets wrong for this command line: it finds the subcommand itself
// (so "run" or "help" can be a path after "collect"), cuts the list at the
// first "--" that is not an option value (everything after it is positional,
// also texts beginning with "-"), keeps positional values away from CLI11
// (which would split "[a,b]" and hand "--" to the parent command), and brings
// every option occurrence into one form: "--name" or "-c", then the value as
// its own element. It also reports what CLI11 would misread: an unknown
// argument or subcommand, an option without its value (CLI11 would take the
// next element, even "--json", and take the one after an empty "--opt="), and
// a value given to a flag (CLI11 would read "--json=false" as false).
#pragma once

#include <string>
#include <vector>

#include "main/arg_table.h"
#include "main/parse_result.h"
#include "platform/expected.h"

namespace vorn {

struct ScannedCommandLine {
    // What CLI11 parses: the subcommand name and the normalized options. Help
    // and version requests end the list, since they win over anything after them.
    std::vector<std::string> parser_tokens;
    const CommandDef* subcommand = nullptr;   // the named subcommand, if any
    bool stopped_for_help = false;            // -h/--help or -V/--version ended the scan
    std::vector<std::string> before_escape;   // positional values of the subcommand
    std::vector<std::string> after_escape;    // everything after its first "--"
};

// `args` excludes the program name.
Expected<ScannedCommandLine, UsageError> scan_command_line(const std::vector<std::string>& args);

}  // namespace vorn
