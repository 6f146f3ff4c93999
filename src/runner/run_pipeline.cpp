// One test run from the collected files to the rewritten cache files. The
// order of the steps matters to what a user sees and to what the next run
// finds: the cache files are read once at the start and rewritten only after
// every message, and `run_paths` is fixed before any worker starts. The
// files whose chunk gave no results (pytest did not start, died, ended before
// its count line, or a --maxfail stop kept the chunk from running) are taken
// out of it afterwards, so that they keep their recorded failures.
#include "runner/run_pipeline.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "collector/impact_index.h"
#include "collector/pythonpath_env.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "runner/cache_files.h"
#include "runner/change_selection.h"
#include "runner/coverage_fragments.h"
#include "runner/failure_records.h"
#include "runner/module_clash.h"
#include "runner/pytest_verbosity.h"
#include "runner/run_order.h"
#include "runner/run_texts.h"
#include "runner/subprocess_worker.h"

namespace vorn {

namespace {

// `pytest_args` are the run's texts after "--" as every chunk gets them.
RunOutcome run_worker_phase(std::vector<CollectedFile> files, const RunSettings& run_settings,
                            const std::vector<std::string>& pytest_args, WorkerPool* warm_workers,
                            const std::vector<std::string>& purge) {
    const std::optional<std::string_view> coverage_prefix = run_settings.coverage_prefix;
    const FileArgs args = run_settings.whole_files ? FileArgs::WholeFiles : FileArgs::NodeIds;
    if (warm_workers) {
        return warm_workers->run_chunks(std::move(files), pytest_args, coverage_prefix, run_settings.chunk,
                                        run_settings.maxfail, purge, args);
    }
    return run_chunks_subprocess(std::move(files), run_settings.python, pytest_args, coverage_prefix,
                                 run_settings.workers, run_settings.chunk, run_settings.maxfail, args);
}

}  // namespace

RunOutcome run_tests(std::vector<CollectedFile> files, const Settings& settings, const RunSettings& run_settings,
                     WorkerPool* warm_workers, const std::vector<std::string>& purge) {
    const std::string& rootdir = settings.rootdir;
    const std::vector<std::string> previous_failures = read_lastfailed(rootdir);
    const FileHashes previous_hashes = load_hashes(rootdir);

    ChangeScan scan;
    if (run_settings.changed) {
        {
            const ImpactIndex index =
                build_impact_index(settings, files, run_settings.pytest_options.plugins, environment_pythonpath());
            scan = select_changed(files, index, rootdir, previous_hashes);
        }
        if (previous_hashes.empty()) {
            platform::write_stderr("vorn: no previous run recorded; running everything\n");
        } else {
            // The files left without tests include those without static
            // tests, which pytest would still be handed; they must stay out.
            std::erase_if(files, [&](const CollectedFile& file) { return !scan.changed.contains(file.path); });
        }
    } else {
        scan = scan_test_files(files, previous_hashes);
    }

    std::vector<CollectedFile> ordered = order_run_files(std::move(files), previous_failures, scan.changed);
    group_module_clashes(ordered, run_settings.pytest_options.import_mode, !run_settings.whole_files);
    std::vector<std::string> run_paths;
    std::vector<std::string> pytest_paths;  // the same files as pytest's node IDs name them
    std::vector<std::size_t> test_counts;
    const FileArgs file_args = run_settings.whole_files ? FileArgs::WholeFiles : FileArgs::NodeIds;
    for (const CollectedFile& file : ordered) {
        if (!handed_to_pytest(file, run_settings.whole_files)) continue;
        run_paths.push_back(file.path);
        // A file handed in its directory has the results of that argument.
        const std::optional<std::string_view> dir = handed_directory(file, file_args);
        pytest_paths.push_back(platform::to_utf8_lossy(dir ? *dir : std::string_view(file.abs_path)));
        test_counts.push_back(file.tests.size());
    }
    platform::write_stderr(run_banner(count_tests(ordered), run_settings.workers, warm_workers != nullptr));

    // Every chunk's counts come from its count line, whatever verbosity the
    // project, the environment or the arguments ask for.
    const std::vector<std::string> pytest_args = pytest_args_with_count_line(
        settings.addopts, environment_addopts(), run_settings.pytest_args);
    RunOutcome outcome = run_worker_phase(std::move(ordered), run_settings, pytest_args, warm_workers, purge);
    // pytest names the failures relative to the directory it was started in,
    // which is ours; the cache and the summary name every test from rootdir.
    {
        const std::string invocation_dir = platform::current_dir();
        const std::string canonical_rootdir = platform::canonicalize(rootdir);
        if (!invocation_dir.empty() && invocation_dir != canonical_rootdir) {
            for (std::string& failure : outcome.failures) {
                failure = rootdir_relative_id(failure, invocation_dir, canonical_rootdir);
            }
        }
    }

    for (const std::string& output : outcome.outputs) platform::write_stdout(output);
    if (outcome.not_found != 0) platform::write_stderr(not_found_warning(outcome.not_found));
    platform::write_stderr(run_summary(outcome));
    if (auto message = combine_coverage_fragments(rootdir, run_settings.python)) platform::write_stderr(*message);
    if (outcome.skipped_chunks != 0) {
        platform::write_stderr("vorn: stopped early (--maxfail): " + std::to_string(outcome.skipped_chunks) +
                               " chunk(s) not run\n");
    }
    // A chunk that failed without naming its failures leaves each of its
    // files recorded as failed whole: a bare path, which --lf reruns and
    // --changed never takes for a pass.
    std::vector<std::string> records = outcome.failures;
    for (std::string& path : files_of_ids(run_paths, pytest_paths, outcome.unnamed)) {
        records.push_back(std::move(path));
    }
    write_lastfailed(rootdir, records_of_existing_files(rootdir, previous_failures),
                     paths_with_results(run_paths, pytest_paths, outcome.unreported), records);
    if (run_settings.changed && !run_settings.pytest_may_leave_tests_unrun) {
        std::vector<std::string> passed_ids = std::move(outcome.passed_ids);
        if (!run_settings.pytest_options.may_stop_early()) {
            passed_ids.insert(passed_ids.end(), outcome.unfailed_ids.begin(), outcome.unfailed_ids.end());
        }
        record_passed_digests(scan, files_that_passed(run_paths, pytest_paths, test_counts, passed_ids));
    }
    write_hashes(rootdir, scan.current);
    return outcome;
}

}  // namespace vorn
