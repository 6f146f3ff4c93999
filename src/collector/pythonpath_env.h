// The directories of the PYTHONPATH environment variable, which Python puts
// on sys.path of every pytest vorn starts (the children inherit vorn's
// environment and working directory): module resolution looks for project
// modules there as it does in the pythonpath setting's directories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The directories of a PYTHONPATH value as Python reads them: split at ":",
// an empty entry stands for `cwd` and a relative one is joined to it (and
// normalised, as os.path.abspath does); an empty value names none.
std::vector<std::string> pythonpath_directories(std::string_view value, std::string_view cwd);

// Those of this process's PYTHONPATH; none when it is unset or empty.
std::vector<std::string> environment_pythonpath();

}  // namespace vorn
