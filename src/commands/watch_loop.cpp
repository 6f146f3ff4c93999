// The watch loop of `run --watch`. Everything runs on the main thread; the
// watcher's thread only queues events, and a rerun's worker threads live and
// end inside run_tests. While a rerun runs, the events it causes itself (the
// cache in ".vorn", "__pycache__", coverage fragments) queue up and make a
// batch of their own, which the relevance test then drops.
//
// Ctrl-C needs no part of the loop: the interrupt handler installed at
// start-up kills every child vorn started (warm workers, pytest runs, probes)
// and ends the process by the signal, in the middle of a rerun as well as
// while the loop waits, so nothing more is printed.
#include "commands/watch_loop.h"

#include <utility>

#include "collector/collection_driver.h"
#include "collector/keyword_filter.h"
#include "platform/channel.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "runner/run_pipeline.h"

namespace vorn {

namespace {

constexpr std::string_view kWatchingMessage = "vorn: watching for changes (Ctrl-C to stop)\n";

class InotifyWatcher final : public Watcher {
public:
    // The channel is a member declared before the watcher, so it outlives the
    // watcher's thread, and the object is never moved once that thread runs.
    static Expected<std::unique_ptr<Watcher>> start() {
        auto self = std::unique_ptr<InotifyWatcher>(new InotifyWatcher());
        Expected<platform::FileWatcher> watcher = platform::FileWatcher::create(self->m_events);
        if (!watcher) return unexpected(watcher.error());
        self->m_watcher.emplace(std::move(watcher).value());
        return std::unique_ptr<Watcher>(std::move(self));
    }

    Expected<void> watch(const std::string& dir, const platform::WatchDirFilter& filter) override {
        return m_watcher->watch(dir, filter);
    }
    Expected<void> watch_file(const std::string& file) override { return m_watcher->watch_file(file); }
    std::optional<platform::WatchEvent> receive() override { return m_events.receive(); }
    std::optional<platform::WatchEvent> receive_for(std::chrono::milliseconds timeout) override {
        return m_events.receive_for(timeout);
    }

private:
    InotifyWatcher() = default;
    platform::Channel<platform::WatchEvent> m_events;
    std::optional<platform::FileWatcher> m_watcher;
};

}  // namespace

Expected<std::unique_ptr<Watcher>> start_file_watcher() { return InotifyWatcher::start(); }

bool gather_batch(Watcher& watcher, ChangeSet& changes, std::chrono::milliseconds quiet,
                  const std::function<void(const std::string&)>& on_error) {
    auto take = [&](const platform::WatchEvent& event) {
        if (event.is_error()) on_error(event.error);
        collect_watch_event(event, changes);
    };
    std::optional<platform::WatchEvent> event = watcher.receive();
    if (!event) return false;
    take(*event);
    // Each event restarts the quiet period. The end of events also ends the
    // batch, and the next wait sees it.
    while ((event = watcher.receive_for(quiet))) take(*event);
    return true;
}

int watch_loop(const std::vector<std::string>& roots, const Settings& settings, const WatchLoopHooks& hooks) {
    Expected<std::unique_ptr<Watcher>> started = hooks.start_watcher();
    if (!started) {
        hooks.message("vorn: failed to start watcher: " + started.error() + "\n");
        return 1;
    }
    Watcher& watcher = **started;
    // Absolute as the walk makes its roots absolute (links kept, ".." taken
    // away by the text), so that the changed paths the watcher reports from
    // them name the files as the first run did.
    const std::string cwd = platform::current_dir();
    // The watcher's thread asks this while the loop runs; the Settings never change.
    const platform::WatchDirFilter filter = [&settings](std::string_view dir) { return is_watched_dir(settings, dir); };
    std::vector<std::string> watched_dirs;
    for (const std::string& root : roots) {
        const std::string dir = watch_dir_for_root(root);
        watched_dirs.push_back(platform::path_absolute(cwd, dir));
        if (Expected<void> watched = watcher.watch(watched_dirs.back(), filter); !watched) {
            hooks.message("vorn: cannot watch " + dir + ": " + watched.error() + "\n");
        }
    }
    // The Settings were read once: a changed configuration file is only
    // reported. It is watched by its name, since it usually lies above the roots.
    std::optional<std::string> config_file;
    if (settings.inifile) {
        config_file = platform::path_absolute(cwd, *settings.inifile);
        if (Expected<void> watched = watcher.watch_file(*config_file); !watched) {
            hooks.message("vorn: cannot watch " + *settings.inifile + ": " + watched.error() + "\n");
        }
    }
    hooks.message(kWatchingMessage);

    // A watcher error (a tree it could not follow, events it could not read)
    // is not the end of watching, but changes may go unseen: say so.
    auto on_error = [&](const std::string& error) { hooks.message("vorn: warning: " + error + "\n"); };
    std::vector<std::string> purge;
    ChangeSet changes;
    while (gather_batch(watcher, changes, hooks.quiet_period, on_error)) {
        if (config_file && changes.count(*config_file)) {
            hooks.message("vorn: warning: " + *settings.inifile + " changed; restart vorn to apply it\n");
        }
        std::vector<std::string> kept;
        while (std::optional<std::string> path = next_relevant_change(changes, watched_dirs, settings)) {
            kept.push_back(std::move(*path));
        }
        if (kept.empty()) continue;
        add_to_purge_list(purge, kept);
        const std::vector<std::string> test_files = affected_test_files(kept, settings);
        // A changed module without a test file of its own waits in the purge
        // list for the next rerun.
        if (test_files.empty()) continue;
        hooks.message("vorn: change detected in " + std::to_string(test_files.size()) +
                      " test file(s); rerunning\n");
        hooks.rerun(test_files, purge);
        purge.clear();
        hooks.message(kWatchingMessage);
    }
    return 0;
}

int watch_and_rerun(const std::vector<std::string>& roots, const Settings& settings,
                    const std::optional<SelectionExpr>& mark_expr, const std::string& python,
                    const std::optional<SelectionExpr>& keyword_expr, const RunSettings& run_settings,
                    WorkerPool* warm_workers) {
    const std::optional<std::string> interpreter = python;
    WatchLoopHooks hooks;
    hooks.start_watcher = start_file_watcher;
    hooks.message = [](std::string_view text) { platform::write_stderr(text); };
    // The mark expression, the discovery rules and the keyword expression
    // apply again; --ignore, the selectors and --lf belonged to the first
    // collection. The outcome is only what run_tests printed: no JSON
    // summary, no exit code.
    // Only -m and -k still narrow the files of a rerun.
    RunSettings rerun_settings = run_settings;
    rerun_settings.whole_files = !mark_expr && !keyword_expr;
    hooks.rerun = [&](const std::vector<std::string>& test_files, const std::vector<std::string>& purge) {
        std::vector<CollectedFile> files =
            collect_tests(test_files, settings, interpreter, mark_expr ? &*mark_expr : nullptr,
                          run_settings.pytest_options.plugins);
        if (keyword_expr) filter_by_keyword(files, *keyword_expr);
        run_tests(std::move(files), settings, rerun_settings, warm_workers, purge);
    };
    return watch_loop(roots, settings, hooks);
}

}  // namespace vorn
