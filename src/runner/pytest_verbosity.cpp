// The count line's one extra option, worked out from what pytest's reader of
// its command line makes of the options in pytest's order.
#include "runner/pytest_verbosity.h"

#include <algorithm>

#include "config/pytest_options.h"

namespace vorn {

std::vector<std::string> pytest_args_with_count_line(const std::vector<std::string>& addopts,
                                                     std::string_view env_addopts,
                                                     const std::vector<std::string>& pytest_args) {
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), pytest_args.begin(), pytest_args.end());
    const PytestOptions options = read_pytest_options(addopts, env_addopts, args);
    // After a "--" in the project's options even vorn's own texts are paths.
    args.erase(args.begin());
    if (options.config_ends_options || options.verbosity >= -1) return args;
    auto end_of_options = std::find(args.begin(), args.end(), "--");
    args.insert(end_of_options, "--verbosity=-1");
    return args;
}

}  // namespace vorn
