// The JSON document of `vorn collect --json`: one object per collected file
// with the members "path", "abs_path" and "tests", in two-space layout,
// ended by a line feed.
#pragma once

#include <string>
#include <vector>

#include "collector/collected_file.h"

namespace vorn {

// An abs_path that is not valid UTF-8 is written lossily (U+FFFD).
std::string collect_json_document(const std::vector<CollectedFile>& files);

}  // namespace vorn
