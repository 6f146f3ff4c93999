// Writing a command's result to standard output. The result is what the user
// asked for, so losing it (a full disk, a closed descriptor, an I/O error)
// fails the command instead of passing for success; a reader that has gone
// away on purpose (a closed pipe, as with `| head`) is not an error.
#pragma once

#include <string_view>

namespace vorn {

// False after "vorn: cannot write to standard output: {error}" has been
// written to standard error.
bool write_result(std::string_view text);

}  // namespace vorn
