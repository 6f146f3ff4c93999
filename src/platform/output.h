// Writing to standard output and standard error. Each call is one write of the
// whole text (looping only on short writes), so a line written from one
// thread never interleaves with another's. Nothing is buffered in between.
#pragma once

#include <string_view>

namespace vorn::platform {

// Both return false when the stream cannot be written (for example a closed pipe).
bool write_stdout(std::string_view text);
bool write_stderr(std::string_view text);

}  // namespace vorn::platform
