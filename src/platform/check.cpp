// Implementation of the invariant check: one write of one whole line, then
// _exit(101) so that no destructor or atexit handler of a broken state runs.
#include "platform/check.h"

#include <unistd.h>

#include <string>

namespace vorn {

void invariant_failure(std::string_view message) {
    std::string line = "vorn: internal error: ";
    line.append(message);
    line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::_exit(101);
}

}  // namespace vorn
