// The run subcommand. It settles everything a run needs before the first
// chunk starts (the keyword filter, --lf, the worker count, the run records)
// and, after the run, owns the warm workers until they are killed on the way
// out. The --daemon refusal comes after collection and the filters on
// purpose: their messages still tell the user what would have run.
#include "commands/run_command.h"

#include <utility>

#include "collector/project_collection.h"
#include "commands/result_output.h"
#include "commands/watch_loop.h"
#include "keyword/selection_expr.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "platform/thread_pool.h"
#include "runner/cache_files.h"
#include "runner/run_pipeline.h"
#include "warm/warm_pool.h"

namespace vorn {

namespace {

constexpr std::string_view kXdistWarning =
    "vorn: warning: addopts contains pytest-xdist options (-n/--dist); each vorn chunk will nest its own xdist "
    "workers \u2014 consider removing them for vorn runs\n";

std::uint64_t count_tests(const std::vector<CollectedFile>& files) {
    std::uint64_t total = 0;
    for (const CollectedFile& file : files) total += file.tests.size();
    return total;
}

}  // namespace

bool addopts_has_xdist_options(const std::vector<std::string>& addopts) {
    for (const std::string& entry : addopts) {
        if (entry == "-n" || entry == "--dist" || entry.starts_with("--numprocesses")) return true;
    }
    return false;
}

void keep_recorded_failures(std::vector<CollectedFile>& files, const std::vector<std::string>& recorded) {
    for (CollectedFile& file : files) {
        std::vector<std::string> kept;
        std::vector<bool> matched(recorded.size(), false);
        for (std::string& test : file.tests) {
            const std::string node_id = file.path + "::" + test;
            bool keep = false;
            for (std::size_t i = 0; i < recorded.size(); ++i) {
                if (node_id_matches(node_id, recorded[i])) keep = matched[i] = true;
            }
            if (keep) kept.push_back(std::move(test));
        }
        // A failure of this file that no static test stands for is a test
        // pytest made at run time (or one that is gone): pytest is handed
        // its ID and decides.
        const std::string prefix = file.path + "::";
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            if (!matched[i] && recorded[i].size() > prefix.size() && recorded[i].starts_with(prefix)) {
                kept.push_back(recorded[i].substr(prefix.size()));
            }
        }
        file.tests = std::move(kept);
    }
}

std::string run_json_summary(const RunOutcome& outcome, std::uint64_t collected) {
    // The writer turns a duration that is not finite into null.
    const json::Object summary = {
        {"chunks", outcome.chunks},
        {"collected", collected},
        {"failed", std::uint64_t{outcome.failed}},
        {"failed_chunks", outcome.failed_chunks},
        {"failed_ids", json::Array(outcome.failures.begin(), outcome.failures.end())},
        {"passed", std::uint64_t{outcome.passed}},
        {"seconds", outcome.seconds},
        {"skipped", std::uint64_t{outcome.skipped}},
        {"skipped_chunks", outcome.skipped_chunks},
    };
    return json::dump_compact(summary) + "\n";
}

bool kept_outputs_end_mid_line(const std::vector<std::string>& outputs) {
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
        if (!it->empty()) return it->back() != '\n';
    }
    return false;
}

int run_exit_code(const RunOutcome& outcome, std::uint64_t collected) {
    // Files without static tests still reach pytest in a run that nothing
    // narrows: a collection error there fails the run, and tests made at
    // import time count as collected.
    if (outcome.failed_chunks != 0) return 1;
    return collected == 0 && !outcome.ran_tests ? 5 : 0;
}

bool has_selector_argument(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::size_t at = path.find("::");
        if (at != std::string::npos && at + 2 < path.size()) return true;
    }
    return false;
}

int run_command(std::vector<std::string> paths, std::optional<std::uint64_t> workers, std::uint64_t chunk,
                std::string python, bool warm, bool lf, bool watch, std::uint64_t maxfail,
                std::optional<std::string> keyword, bool json, std::vector<std::string> pytest_args,
                std::optional<std::string> marker, std::vector<std::string> ignore, bool changed, bool daemon) {
    bool narrowed = has_selector_argument(paths);
    Expected<CollectionResult> collected = collect_project(std::move(paths), python, marker, ignore);
    if (!collected) {
        platform::write_stderr("vorn: " + collected.error() + "\n");
        return 1;
    }
    CollectionResult& collection = collected.value();
    for (const std::string& warning : collection.warnings) platform::write_stderr("vorn: warning: " + warning + "\n");
    const Settings& settings = collection.settings;

    if (!keyword) keyword = last_option_value(settings.addopts, "-k");
    std::optional<SelectionExpr> keyword_expr;
    if (keyword) {
        Expected<SelectionExpr> parsed = parse_selection_expr(*keyword);
        if (!parsed) {
            platform::write_stderr("vorn: invalid -k expression: " + parsed.error() + "\n");
            return 1;
        }
        keyword_expr.emplace(std::move(parsed).value());
    }

    if (addopts_has_xdist_options(settings.addopts)) platform::write_stderr(kXdistWarning);
    if (keyword_expr) filter_by_keyword(collection.files, *keyword_expr);

    if (lf) {
        const std::vector<std::string> recorded = read_lastfailed(settings.rootdir);
        if (recorded.empty()) {
            platform::write_stderr("vorn: no previously failed tests recorded; running everything\n");
        } else {
            keep_recorded_failures(collection.files, recorded);
            narrowed = true;
        }
    }

    if (daemon) {
        platform::write_stderr("vorn: --daemon is not available in this version\n");
        return 1;
    }

    RunSettings run_settings;
    run_settings.python = std::move(python);
    run_settings.pytest_args = std::move(pytest_args);
    run_settings.coverage_prefix =
        platform::to_utf8_lossy(platform::path_join(settings.rootdir, ".coverage.vorn"));
    run_settings.workers = workers ? *workers : platform::available_cpus();
    run_settings.chunk = chunk;
    run_settings.maxfail = maxfail;
    run_settings.daemon = false;
    run_settings.changed = changed;
    run_settings.whole_files = !narrowed && !keyword_expr && !collection.mark_expr;

    std::optional<WarmPool> warm_pool;
    if (warm) warm_pool.emplace(run_settings.python, run_settings.workers);

    const std::uint64_t collected_count = count_tests(collection.files);
    int exit_code = 0;
    {
        const RunOutcome outcome = run_tests(std::move(collection.files), settings, run_settings,
                                             warm_pool ? &*warm_pool : nullptr, {});
        exit_code = run_exit_code(outcome, collected_count);
        if (json) {
            // The summary is a line of its own, whatever the chunks printed before it.
            std::string summary = run_json_summary(outcome, collected_count);
            if (kept_outputs_end_mid_line(outcome.outputs)) summary.insert(0, 1, '\n');
            if (!write_result(summary) && exit_code == 0) exit_code = 1;
        }
        if (watch) {
            exit_code = watch_and_rerun(collection.roots, settings, collection.mark_expr, run_settings.python,
                                        keyword_expr, run_settings, warm_pool ? &*warm_pool : nullptr);
        }
    }
    // Every warm worker is killed and reaped before the command returns.
    drop_warm_pool(std::move(warm_pool));
    return exit_code;
}

}  // namespace vorn
