// Watch mode: after the first run, `run --watch` watches the collection roots
// and reruns the test files that change, with the same Settings, RunSettings
// and WarmPool, so warm workers stay alive across reruns.
//
// The loop itself (`watch_loop`) sees the file watcher and the rerun only
// through the hooks below, so that tests can drive it with a scripted
// watcher and record the reruns; `watch_and_rerun` plugs in the inotify
// watcher and the run pipeline.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/watch_batch.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"
#include "platform/expected.h"
#include "platform/file_watcher.h"
#include "runner/run_types.h"
#include "runner/worker_pool.h"

namespace vorn {

// Changes collapse into one batch until this long passes without an event.
inline constexpr std::chrono::milliseconds kQuietPeriod{250};

// The loop's view of a file watcher: trees to watch, and the events they give.
class Watcher {
public:
    virtual ~Watcher() = default;
    // Watches a directory tree (or a single file), the directories below it
    // as `filter` allows; the error is the watcher's own text.
    virtual Expected<void> watch(const std::string& dir, const platform::WatchDirFilter& filter) = 0;
    // Watches one file by its name, across replacements.
    virtual Expected<void> watch_file(const std::string& file) = 0;
    // The next event, waiting as long as it takes; none once events have ended.
    virtual std::optional<platform::WatchEvent> receive() = 0;
    // The next event if one comes within `timeout`; none otherwise, or once
    // events have ended.
    virtual std::optional<platform::WatchEvent> receive_for(std::chrono::milliseconds timeout) = 0;
};

// The inotify watcher, with the channel its thread sends into.
Expected<std::unique_ptr<Watcher>> start_file_watcher();

struct WatchLoopHooks {
    std::function<Expected<std::unique_ptr<Watcher>>()> start_watcher;
    // Reruns the test files of a batch, handing the warm workers the purge list.
    std::function<void(const std::vector<std::string>& test_files, const std::vector<std::string>& purge)> rerun;
    // vorn's own messages, whole lines (standard error in the command).
    std::function<void(std::string_view)> message;
    std::chrono::milliseconds quiet_period = kQuietPeriod;
};

// Gathers one batch into `changes`: waits without limit for a first event,
// then takes events until `quiet` passes without one. Error events restart
// the wait too and go to `on_error`. False when events ended before any came.
bool gather_batch(Watcher& watcher, ChangeSet& changes, std::chrono::milliseconds quiet,
                  const std::function<void(const std::string&)>& on_error);

// Watches the roots (and the configuration file, whose changes it reports
// without applying them) and reruns until the watcher's events end (0), or
// returns 1 when no watcher can be started.
int watch_loop(const std::vector<std::string>& roots, const Settings& settings, const WatchLoopHooks& hooks);

// Entered by the run command after its first run; returns the command's exit
// code. `roots`, `settings` and `mark_expr` come from the first collection
// (reruns apply neither --ignore nor the selectors again); `warm_workers` is
// absent in subprocess mode. In practice it ends with the process, by Ctrl-C,
// whose handler kills every child vorn started.
int watch_and_rerun(const std::vector<std::string>& roots, const Settings& settings,
                    const std::optional<SelectionExpr>& mark_expr, const std::string& python,
                    const std::optional<SelectionExpr>& keyword_expr, const RunSettings& run_settings,
                    WorkerPool* warm_workers);

}  // namespace vorn
