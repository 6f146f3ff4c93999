// Process start-up: names the main thread "main", installs the handler that
// reports a stack overflow instead of dying silently, ignores SIGPIPE (a dead
// child's pipe must be an error value, not the end of vorn), arranges for
// live children to be killed on SIGINT/SIGTERM, and then calls the entry point.
#pragma once

namespace vorn::platform {

int run_with_startup(int argc, char** argv, int (*entry)(int, char**));

}  // namespace vorn::platform
