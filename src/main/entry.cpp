// Placeholder entry point until the command line lands.
#include "main/entry.h"

namespace vorn {

int vorn_main(int, char**) { return 0; }

}  // namespace vorn
