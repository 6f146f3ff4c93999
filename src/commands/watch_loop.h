// Watch mode: after the first run, `run --watch` watches the collection roots
// and reruns the test files that change, with the same Settings, RunSettings
// and WarmPool, so warm workers stay alive across reruns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "keyword/selection_expr.h"
#include "runner/run_types.h"

namespace vorn {

class WarmPool;

// Entered by the run command after its first run; returns the command's exit
// code. `roots`, `settings` and `mark_expr` come from the first collection
// (reruns apply neither --ignore nor the selectors again); `warm_pool` is
// absent in subprocess mode. `first_run_exit_code` is what the command would
// have returned without --watch.
int watch_and_rerun(const std::vector<std::string>& roots, const Settings& settings,
                    const std::optional<SelectionExpr>& mark_expr, const std::string& python,
                    const std::optional<SelectionExpr>& keyword_expr, const RunSettings& run_settings,
                    WarmPool* warm_pool, int first_run_exit_code);

}  // namespace vorn
