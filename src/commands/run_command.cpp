// The run subcommand. It settles everything a run needs before the first
// chunk starts (the keyword filter, --lf, the worker count, the run records)
// and, after the run, owns the warm workers until they are killed on the way
// out. The --daemon refusal comes after collection and the filters on
// purpose: their messages still tell the user what would have run.
#include "commands/run_command.h"

#include <algorithm>
#include <utility>

#include "collector/keyword_filter.h"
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
#include "runner/failure_index.h"
#include "runner/run_pipeline.h"
#include "warm/warm_pool.h"

namespace vorn {

namespace {

constexpr std::string_view kXdistWarning =
    "vorn: warning: addopts contains pytest-xdist options (-n/--dist); each vorn chunk will nest its own xdist "
    "workers \u2014 consider removing them for vorn runs\n";

}  // namespace

bool keep_recorded_failures(std::vector<CollectedFile>& files, const std::vector<std::string>& recorded) {
    const FailureIndex index(recorded);
    std::vector<bool> matched(recorded.size(), false);
    std::vector<std::size_t> touched;
    // Nothing changes until some record is known to stand among the files:
    // pytest then keeps every selected test.
    std::vector<std::vector<std::string>> kept_per_file(files.size());
    std::vector<bool> missing_falls_back(files.size(), false);
    bool any_kept = false;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const CollectedFile& file = files[f];
        std::vector<std::string>& kept = kept_per_file[f];
        std::string node_id = file.path + "::";
        const std::size_t prefix = node_id.size();
        for (const std::string& test : file.tests) {
            node_id.resize(prefix);
            node_id += test;
            bool keep = false;
            index.for_each_match(node_id, [&](std::size_t i) {
                keep = true;
                if (!matched[i]) touched.push_back(i);
                matched[i] = true;
            });
            if (keep) kept.push_back(test);
        }
        // A failure of this file that no static test stands for is a test
        // pytest made at run time, or one that is gone: pytest is handed its
        // ID, and the whole file when it does not find it.
        for (std::size_t i : index.records_of_file(file.path)) {
            if (!matched[i] && recorded[i].size() > prefix) {
                kept.push_back(recorded[i].substr(prefix));
                missing_falls_back[f] = true;
            }
        }
        for (std::size_t i : touched) matched[i] = false;
        touched.clear();
        any_kept = any_kept || !kept.empty();
    }
    if (!any_kept) return false;
    for (std::size_t f = 0; f < files.size(); ++f) {
        files[f].tests = std::move(kept_per_file[f]);
        if (missing_falls_back[f]) files[f].whole_when_missing = true;
    }
    return true;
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
    // A run in which pytest found none of the tests it was handed ran none.
    if (!outcome.ran_tests && (collected == 0 || outcome.not_found != 0)) return 5;
    return 0;
}

void hand_hook_arguments(const std::vector<CollectedFile>& files, const std::optional<std::string>& keyword,
                         const std::optional<std::string>& marker, const std::vector<std::string>& ignore,
                         std::vector<std::string>& pytest_args) {
    const bool handed = std::any_of(files.begin(), files.end(), [](const CollectedFile& file) {
        return !file.pytest_decides.empty() && file.tests.empty();
    });
    if (!handed) return;
    // What vorn narrows by itself, pytest must narrow in a directory it is
    // handed whole; what comes from addopts pytest reads itself.
    if (keyword) pytest_args.insert(pytest_args.end(), {"-k", *keyword});
    if (marker) pytest_args.insert(pytest_args.end(), {"-m", *marker});
    for (const std::string& path : ignore) pytest_args.push_back("--ignore=" + path);
}

bool has_selector_argument(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::size_t at = path.find("::");
        if (at != std::string::npos && at + 2 < path.size()) return true;
    }
    return false;
}

int run_command(Run run) {
    bool narrowed = has_selector_argument(run.paths);
    const std::optional<std::string> command_line_keyword = run.keyword;
    Expected<CollectionResult> collected = collect_project(std::move(run.paths), run.python, run.marker, run.ignore,
                                                           environment_addopts(), run.pytest_args);
    if (!collected) {
        platform::write_stderr("vorn: " + collected.error() + "\n");
        return 1;
    }
    CollectionResult& collection = collected.value();
    for (const std::string& warning : collection.warnings) platform::write_stderr("vorn: warning: " + warning + "\n");
    const Settings& settings = collection.settings;

    std::optional<std::string>& keyword = run.keyword;
    if (!keyword) keyword = collection.pytest_options.keyword;
    std::optional<SelectionExpr> keyword_expr;
    if (keyword) {
        Expected<SelectionExpr> parsed = parse_selection_expr(*keyword);
        if (!parsed) {
            platform::write_stderr("vorn: invalid -k expression: " + parsed.error() + "\n");
            return 1;
        }
        keyword_expr.emplace(std::move(parsed).value());
    }

    if (collection.pytest_options.xdist_in_config) platform::write_stderr(kXdistWarning);
    if (keyword_expr) filter_by_keyword(collection.files, *keyword_expr);

    if (run.lf) {
        const std::vector<std::string> recorded = read_lastfailed(settings.rootdir);
        if (recorded.empty()) {
            platform::write_stderr("vorn: no previously failed tests recorded; running everything\n");
        } else if (!keep_recorded_failures(collection.files, recorded)) {
            // pytest's own --lf runs every selected test when none of them
            // has a recorded failure (their files gone, or outside the paths).
            platform::write_stderr("vorn: none of the " + std::to_string(recorded.size()) +
                                   " recorded failure(s) is among the selected tests; running them all\n");
        } else {
            narrowed = true;
            // Of the files a conftest's hook decides on, only recorded failures run.
            std::erase_if(collection.files,
                          [](const CollectedFile& file) { return !file.pytest_decides.empty() && file.tests.empty(); });
        }
    }

    if (run.daemon) {
        platform::write_stderr("vorn: --daemon is not available in this version\n");
        return 1;
    }

    RunSettings run_settings;
    run_settings.python = std::move(run.python);
    run_settings.pytest_args = std::move(run.pytest_args);
    run_settings.coverage_prefix =
        platform::to_utf8_lossy(platform::path_join(settings.rootdir, ".coverage.vorn"));
    run_settings.workers = run.workers ? *run.workers : platform::available_cpus();
    run_settings.chunk = run.chunk;
    run_settings.maxfail = run.maxfail;
    run_settings.daemon = false;
    run_settings.changed = run.changed;
    run_settings.whole_files = !narrowed && !keyword_expr && !collection.mark_expr;
    run_settings.pytest_options = collection.pytest_options;
    run_settings.pytest_may_leave_tests_unrun = collection.pytest_options.may_leave_tests_unrun(
        keyword, run.marker ? run.marker : collection.pytest_options.marker);
    hand_hook_arguments(collection.files, command_line_keyword, run.marker, run.ignore, run_settings.pytest_args);

    std::optional<WarmPool> warm_pool;
    if (run.warm) warm_pool.emplace(run_settings.python, run_settings.workers);

    const std::uint64_t collected_count = count_tests(collection.files);
    int exit_code = 0;
    {
        const RunOutcome outcome = run_tests(std::move(collection.files), settings, run_settings,
                                             warm_pool ? &*warm_pool : nullptr, {});
        exit_code = run_exit_code(outcome, collected_count);
        if (run.json) {
            // The summary is a line of its own, whatever the chunks printed before it.
            std::string summary = run_json_summary(outcome, collected_count);
            if (kept_outputs_end_mid_line(outcome.outputs)) summary.insert(0, 1, '\n');
            if (!write_result(summary) && exit_code == 0) exit_code = 1;
        }
        if (run.watch) {
            exit_code = watch_and_rerun(collection.roots, settings, collection.mark_expr, run_settings.python,
                                        keyword_expr, run_settings, warm_pool ? &*warm_pool : nullptr);
        }
    }
    // Every warm worker is killed and reaped before the command returns.
    drop_warm_pool(std::move(warm_pool));
    return exit_code;
}

}  // namespace vorn
