// Module test discovery: which tests pytest would collect from one parsed
// test module, in a fixed order (the module's definitions in source order,
// then runTest tests, then imported tests by local name). The gates run in
// order, cheapest first, and the first that fires leaves the module empty:
// a false __test__, then, with a probe interpreter only, module-level skips
// and importorskip modules. Conftests' ignore lists are the caller's to
// apply first (ignore_lists.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/collect_context.h"
#include "collector/lookups.h"
#include "keyword/selection_expr.h"

namespace vorn {

std::vector<std::string> collect_module_tests(CollectContext& context, const SharedModule& module,
                                              const SelectionExpr* mark_expr);

// The importorskip names of every module, in list order.
std::vector<std::string> chain_importorskip_names(const ScopeList& modules);

struct ImportedTest {
    std::string local_name;   // the name bound in the test module
    SharedModule module;      // where the binding's source resolved to
    std::string source_name;  // the name as written in that module
};

// Stable, by local name, byte by byte.
void sort_imported_names(std::vector<ImportedTest>& tests);

}  // namespace vorn
