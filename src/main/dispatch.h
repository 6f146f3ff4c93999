// Dispatch of the parsed command line to the subcommands. The command
// functions can be replaced, so that what each one is handed can be checked.
#pragma once

#include <functional>
#include <string_view>

#include "commands/cli_args.h"
#include "commands/collect_command.h"
#include "commands/run_command.h"

namespace vorn {

inline constexpr std::string_view kDaemonRefusal = "vorn: the daemon is not available in this version\n";

struct CommandFunctions {
    std::function<int(Collect)> collect = collect_command;
    std::function<int(Run)> run = run_command;
};

// Runs the chosen subcommand and returns its exit code. `daemon` has no
// implementation: every action prints the refusal and returns 1.
int dispatch(Cli cli, const CommandFunctions& commands = {});

}  // namespace vorn
