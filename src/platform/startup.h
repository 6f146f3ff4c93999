// Process start-up: names the main thread "main" (for vorn's own reports; the
// kernel's name stays the program's, so ps and pkill still find "vorn"),
// installs the handler that reports a stack overflow instead of dying
// silently (on SIGSEGV/SIGBUS), ignores SIGPIPE (a dead child's pipe must be
// an error value, not the end of vorn) and SIGXFSZ (a write past the file-size
// limit likewise), arranges for live children to be
// killed on SIGINT/SIGTERM, and then calls the entry point.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::platform {

int run_with_startup(int argc, char** argv, int (*entry)(int, char**));

// Held by every thread vorn starts, for the thread's whole life: gives the
// thread an alternate signal stack (a fault on an exhausted stack cannot run
// its handler on that same stack) and records where the thread's guard region
// lies, so that an overflow is reported as
//   vorn: fatal error: thread '{name}' has overflowed its stack
// before the process ends on the signal. Keeps an alternate stack that is
// already installed (a sanitizer's) and restores the previous state when
// destroyed.
class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* m_memory = nullptr;  // our mapping, when we installed one
    std::size_t m_size = 0;
};

// Names the calling thread in the kernel (ps, gdb) and in the overflow report.
// The kernel keeps at most 15 bytes.
void set_thread_name(std::string_view name);

}  // namespace vorn::platform
