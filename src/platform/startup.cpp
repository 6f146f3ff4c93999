// Placeholder start-up until the platform layer lands.
#include "platform/startup.h"

namespace vorn::platform {

int run_with_startup(int argc, char** argv, int (*entry)(int, char**)) { return entry(argc, argv); }

}  // namespace vorn::platform
