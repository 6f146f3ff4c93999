// ConfigMap: the settings read from one section or table of a pytest
// configuration file, every value already a list of texts. A key with an
// empty list is present (and overrides a default); a missing key is not.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace vorn {

using ConfigMap = std::unordered_map<std::string, std::vector<std::string>>;

}  // namespace vorn
