// The argument records of the subcommands, which the commands take and the
// entry point builds from a parsed command line: one record per subcommand,
// with the fields named after the argument ids and in the order the mapping
// reads them. Paths are byte strings taken from the
// command line unchecked; texts are valid UTF-8 (the parser refuses others).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn {

struct Collect {
    std::vector<std::string> paths;
    bool json = false;
    bool count = false;
    std::optional<std::string> python;
    std::optional<std::string> keyword;
    std::optional<std::string> marker;
    std::vector<std::string> ignore;

    bool operator==(const Collect&) const = default;
};

struct Run {
    std::vector<std::string> paths;
    std::optional<std::uint64_t> workers;
    std::uint64_t chunk = 256;
    std::string python = "python3";
    bool warm = false;
    bool lf = false;
    bool watch = false;
    std::uint64_t maxfail = 0;
    bool fail_fast = false;
    std::optional<std::string> keyword;
    bool json = false;
    std::optional<std::string> marker;
    std::vector<std::string> ignore;
    bool changed = false;
    bool daemon = false;
    std::vector<std::string> pytest_args;

    bool operator==(const Run&) const = default;
};

struct Daemon {
    std::string action;

    bool operator==(const Daemon&) const = default;
};

using CliCommand = std::variant<Collect, Run, Daemon>;

struct Cli {
    CliCommand command;

    bool operator==(const Cli&) const = default;
};

}  // namespace vorn
