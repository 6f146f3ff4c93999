// The run subcommand.
#include "commands/run_command.h"

namespace vorn {

int run_command(std::vector<std::string> paths, std::optional<std::uint64_t> workers, std::uint64_t chunk,
                std::string python, bool warm, bool lf, bool watch, std::uint64_t maxfail,
                std::optional<std::string> keyword, bool json, std::vector<std::string> pytest_args,
                std::optional<std::string> marker, std::vector<std::string> ignore, bool changed, bool daemon) {
    // Placeholder until the run pipeline exists: accepts the arguments and
    // succeeds without collecting or running anything.
    (void)paths, (void)workers, (void)chunk, (void)python, (void)warm, (void)lf, (void)watch, (void)maxfail;
    (void)keyword, (void)json, (void)pytest_args, (void)marker, (void)ignore, (void)changed, (void)daemon;
    return 0;
}

}  // namespace vorn
