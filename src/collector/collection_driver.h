// The collection driver: roots to collected files in four phases. It walks,
// parses every walked file in parallel on the process-wide pool (results in
// walk order), asks the probe interpreter once about every importorskip
// module, then runs discovery file by file on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collector/collect_context.h"
#include "collector/collected_file.h"
#include "collector/static_conditions.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"

namespace vorn {

// One record per walked file, in walk order; a file that failed to parse has
// no tests. Without `python` no interpreter is ever started. `plugins` are
// the names pytest's `-p` options load.
std::vector<CollectedFile> collect_tests(const std::vector<std::string>& roots, const Settings& settings,
                                         const std::optional<std::string>& python, const SelectionExpr* mark_expr,
                                         const std::vector<std::string>& plugins = {});

// Element i is the analysis of paths[i] (null after a warning).
std::vector<SharedModule> parallel_parse(const std::vector<std::string>& paths, const PythonVersion* version = nullptr);

// The names of `names` (sorted, distinct) that the cache does not answer, in order.
std::vector<std::string> unprobed_names(const std::vector<std::string>& names, const TextMap<bool>& import_cache);

// Gathers the importorskip names of the walked modules and their conftests
// and, when some are not answered yet, runs the batch probe and stores its
// answers in the import cache.
void probe_importorskip_modules(CollectContext& context, const std::vector<std::string>& paths);

}  // namespace vorn
