// The entry point: parses the process command line and dispatches the chosen
// subcommand. What the parser decided instead (help, version, a usage error)
// is printed here, on the stream it belongs to.
#include "main/entry.h"

#include <string>
#include <variant>
#include <vector>

#include "main/command_line.h"
#include "main/dispatch.h"
#include "platform/output.h"

namespace vorn {

int vorn_main(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);

    ParseOutcome outcome = parse_command_line(args);
    if (auto* exit = std::get_if<ParseExit>(&outcome)) {
        if (!exit->out.empty()) platform::write_stdout(exit->out);
        if (!exit->err.empty()) platform::write_stderr(exit->err);
        return exit->code;
    }
    return dispatch(std::get<Cli>(std::move(outcome)));
}

}  // namespace vorn
