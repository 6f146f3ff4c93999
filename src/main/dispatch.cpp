// Dispatch: Collect to collect_command, Run to run_command with -x folded
// into maxfail, Daemon to the refusal.
#include "main/dispatch.h"

#include <utility>
#include <variant>

#include "platform/output.h"

namespace vorn {

namespace {

struct Dispatcher {
    const CommandFunctions& commands;

    int operator()(Collect& collect) const { return commands.collect(std::move(collect)); }

    int operator()(Run& run) const {
        // -x and --maxfail never meet (the parser refuses both), so -x simply means 1.
        if (run.fail_fast) {
            run.maxfail = 1;
            run.fail_fast = false;
        }
        return commands.run(std::move(run));
    }

    int operator()(Daemon&) const {
        platform::write_stderr(kDaemonRefusal);
        return 1;
    }
};

}  // namespace

int dispatch(Cli cli, const CommandFunctions& commands) { return std::visit(Dispatcher{commands}, cli.command); }

}  // namespace vorn
