// The one always-on invariant check. A broken invariant is a bug in vorn, not a
// problem with the user's project: it prints what was expected and ends the
// process with exit code 101, in every build type.
#pragma once

#include <string_view>

namespace vorn {

// Prints "vorn: internal error: {message}" on standard error and exits with 101.
[[noreturn]] void invariant_failure(std::string_view message);

}  // namespace vorn

#define VORN_CHECK(condition, message)            \
    do {                                          \
        if (!(condition)) [[unlikely]] {          \
            ::vorn::invariant_failure(message);   \
        }                                         \
    } while (false)
