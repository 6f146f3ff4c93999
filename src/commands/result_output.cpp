// See result_output.h. The error is read from errno right after the failed
// write, before anything else can change it.
#include "commands/result_output.h"

#include <cerrno>
#include <string>

#include "platform/output.h"
#include "platform/process.h"

namespace vorn {

bool write_result(std::string_view text) {
    errno = 0;
    if (platform::write_stdout(text)) return true;
    const int error = errno;
    if (error == EPIPE) return true;
    platform::write_stderr("vorn: cannot write to standard output: " + platform::os_error_text(error) + "\n");
    return false;
}

}  // namespace vorn
