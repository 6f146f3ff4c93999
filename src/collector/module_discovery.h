// Module test discovery: which tests pytest would collect from one parsed
// test module, in a fixed order (the module's definitions in source order,
// then runTest tests, then imported tests by local name). The gates run in
// order, cheapest first, and the first that fires leaves the module empty:
// collect_ignore(_glob) of conftests and plugins, then, with a probe
// interpreter only, module-level skips and importorskip modules.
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

// Whether the collect_ignore(_glob) of a conftest or plugin in the module's
// scope names it: pytest then never collects it from a directory.
bool ignored_by_conftests(CollectContext& context, const SharedModule& module);

// The directory below which pytest's hooks decide what a walked file in
// `dir` yields: that of the outermost conftest up to rootdir with a
// pytest_ignore_collect hook or a collect_ignore that is not plain literals,
// or rootdir when a plugin those conftests name has such a hook. None when
// no such hook applies.
std::optional<std::string> ignore_hook_directory(CollectContext& context, std::string_view dir);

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
