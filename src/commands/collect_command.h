// The collect subcommand: collects the project's tests without running them,
// narrows them with the keyword expression and prints node IDs, their number
// or a JSON document grouped by file.
#pragma once

#include "commands/cli_args.h"

namespace vorn {

// Returns the exit code: 0 on success, 1 on a collection error or an invalid
// keyword expression. Takes the record over.
int collect_command(Collect collect);

}  // namespace vorn
