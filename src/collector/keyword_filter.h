// The -k filter on collected files: pytest's keyword expression applied to
// the names pytest knows each test by (keyword/test_keywords.h), after
// collection and before a run or a listing.
#pragma once

#include <vector>

#include "collector/collected_file.h"
#include "keyword/selection_expr.h"

namespace vorn {

// Keeps, in every file, the tests whose names as pytest's -k sees them (the
// file's keywords, the test's node names and its noted keywords) satisfy the
// keyword expression. Files are never removed.
void filter_by_keyword(std::vector<CollectedFile>& files, const SelectionExpr& expr);

}  // namespace vorn
