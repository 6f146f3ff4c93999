// The -k filter on collected files: pytest's keyword expression applied to
// each test's short node ID, after collection and before a run or a listing.
#pragma once

#include <vector>

#include "collector/collected_file.h"
#include "keyword/selection_expr.h"

namespace vorn {

// Keeps, in every file, the tests whose "{base name}::{test name}", lower-cased,
// satisfies the keyword expression. Files are never removed.
void filter_by_keyword(std::vector<CollectedFile>& files, const SelectionExpr& expr);

}  // namespace vorn
