// Parsing the process command line into the argument records. The result is a
// value: either the records, or what the parser would print and the exit code
// it would end with (help and version on standard output with 0, usage errors
// on standard error with 2). The entry point prints it; nothing here writes to
// a stream or exits, so every outcome can be checked in-process.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "commands/cli_args.h"

namespace vorn {

struct ParseExit {
    int code = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error

    bool operator==(const ParseExit&) const = default;
};

using ParseOutcome = std::variant<Cli, ParseExit>;

// `argv` is the whole command line; its first element names the program, and
// usage lines show that element's file name.
ParseOutcome parse_command_line(const std::vector<std::string>& argv);

}  // namespace vorn
