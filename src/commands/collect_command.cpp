// The collect subcommand.
#include "commands/collect_command.h"

namespace vorn {

int collect_command(Collect collect) {
    // Placeholder until collection exists: accepts the record and succeeds
    // without collecting or printing anything.
    (void)collect;
    return 0;
}

}  // namespace vorn
