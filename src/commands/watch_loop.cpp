// The watch loop of `run --watch`.
#include "commands/watch_loop.h"

namespace vorn {

int watch_and_rerun(const std::vector<std::string>& roots, const Settings& settings,
                    const std::optional<SelectionExpr>& mark_expr, const std::string& python,
                    const std::optional<SelectionExpr>& keyword_expr, const RunSettings& run_settings,
                    WarmPool* warm_pool, int first_run_exit_code) {
    // Placeholder until the file watcher is wired in: no watching and no
    // reruns yet; the command ends as a run without --watch would.
    (void)roots, (void)settings, (void)mark_expr, (void)python, (void)keyword_expr, (void)run_settings;
    (void)warm_pool;
    return first_run_exit_code;
}

}  // namespace vorn
