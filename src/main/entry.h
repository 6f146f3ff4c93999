// The program's entry point behind the start-up wrapper: parses the command
// line and dispatches the chosen subcommand. Returns the process exit code.
#pragma once

namespace vorn {

int vorn_main(int argc, char** argv);

}  // namespace vorn
