// Whole-text writes to the standard streams, retried on EINTR and short writes.
#include "platform/output.h"

#include <unistd.h>

#include <cerrno>

namespace vorn::platform {

namespace {

bool write_all(int fd, std::string_view text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool write_stdout(std::string_view text) { return write_all(STDOUT_FILENO, text); }

bool write_stderr(std::string_view text) { return write_all(STDERR_FILENO, text); }

}  // namespace vorn::platform
