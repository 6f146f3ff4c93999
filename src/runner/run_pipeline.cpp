// One test run from the collected files to the rewritten cache files. The
// order of the steps matters to what a user sees and to what the next run
// finds: the cache files are read once at the start and rewritten only after
// every message, and `run_paths` is fixed before any worker starts. The
// files whose chunk gave no results (pytest did not start, died, ended before
// its count line, or a --maxfail stop kept the chunk from running) are taken
// out of it afterwards, so that they keep their recorded failures.
#include "runner/run_pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "collector/pythonpath_env.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "runner/cache_files.h"
#include "runner/pytest_verbosity.h"
#include "runner/subprocess_worker.h"
#include "warm/warm_pool.h"

namespace vorn {

namespace {

constexpr std::string_view kFragmentPrefix = ".coverage.vorn.";

std::uint64_t count_tests(const std::vector<CollectedFile>& files) {
    std::uint64_t total = 0;
    for (const CollectedFile& file : files) total += file.tests.size();
    return total;
}

// `pytest_args` are the run's texts after "--" as every chunk gets them.
RunOutcome run_worker_phase(std::vector<CollectedFile> files, const RunSettings& run_settings,
                            const std::vector<std::string>& pytest_args, WarmPool* warm_pool,
                            const std::vector<std::string>& purge) {
    const std::optional<std::string_view> coverage_prefix = run_settings.coverage_prefix;
    const FileArgs args = run_settings.whole_files ? FileArgs::WholeFiles : FileArgs::NodeIds;
    if (warm_pool) {
        return run_chunks_warm(std::move(files), *warm_pool, pytest_args, coverage_prefix, run_settings.chunk,
                               run_settings.maxfail, purge, args);
    }
    return run_chunks_subprocess(std::move(files), run_settings.python, pytest_args, coverage_prefix,
                                 run_settings.workers, run_settings.chunk, run_settings.maxfail, args);
}

std::string_view environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

ChangeScan scan_test_files(const std::vector<CollectedFile>& files, const FileHashes& previous) {
    ChangeScan scan;
    for (const CollectedFile& file : files) {
        if (file.tests.empty()) continue;
        if (auto hash = hash_file(file.abs_path)) scan.current[file.path] = std::move(*hash);
    }
    for (const auto& [path, hash] : scan.current) {
        auto before = previous.find(path);
        if (before == previous.end() || before->second != hash) scan.changed.insert(path);
    }
    return scan;
}

std::string passed_digest_key(std::string_view path) {
    std::string key(path);
    key += "::";
    return key;
}

namespace {

// One number per (path, content hash) pair; a path without a hash pairs with "-".
std::uint64_t pair_hash(std::string_view path, const std::string* hash) {
    SipHasher13 pair;
    pair.update(path);
    pair.update(std::string_view("\0", 1));
    pair.update(hash ? std::string_view(*hash) : std::string_view("-"));
    return pair.finish();
}

// What a test name pairs with, so that it never meets a path's pair.
const std::string kTestMarker = "\1test";

// The digest of a set from its pairs' numbers: their sum, which does not
// depend on the order, and their count.
std::string digest_text(std::uint64_t sum, std::uint64_t count) {
    char bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(sum >> (8 * i));
        bytes[8 + i] = static_cast<char>(count >> (8 * i));
    }
    SipHasher13 digest;
    digest.update(std::string_view(bytes, sizeof bytes));
    return hash_text(digest.finish());
}

}  // namespace

void record_passed_digests(ChangeScan& scan, const std::vector<std::string>& passed) {
    for (const std::string& path : passed) {
        if (auto digest = scan.digests.find(path); digest != scan.digests.end()) {
            scan.current.insert_or_assign(passed_digest_key(path), digest->second);
        }
    }
}

std::vector<std::string> files_that_passed(const std::vector<std::string>& run_paths,
                                           const std::vector<std::string>& pytest_paths,
                                           const std::vector<std::size_t>& test_counts,
                                           const std::vector<std::string>& passed_ids) {
    std::unordered_map<std::string_view, std::size_t> counted;
    for (const std::string& path : pytest_paths) counted.emplace(path, 0);
    // A file handed whole passed with every test pytest found in it.
    std::unordered_set<std::string_view> whole;
    for (std::string_view id : passed_ids) {
        if (counted.contains(id)) {
            whole.insert(id);
            continue;
        }
        // A test name may hold "::" too, so the file is the first prefix that names one.
        for (std::size_t at = id.find("::"); at != std::string_view::npos; at = id.find("::", at + 2)) {
            if (auto known = counted.find(id.substr(0, at)); known != counted.end()) {
                ++known->second;
                break;
            }
        }
    }
    std::vector<std::string> passed;
    for (std::size_t i = 0; i < run_paths.size(); ++i) {
        if (whole.contains(pytest_paths[i]) || (test_counts[i] != 0 && counted[pytest_paths[i]] >= test_counts[i])) {
            passed.push_back(run_paths[i]);
        }
    }
    return passed;
}

bool pytest_may_leave_tests_unrun(const std::vector<std::string>& addopts,
                                  const std::vector<std::string>& pytest_args) {
    static constexpr std::string_view kShort[] = {"-k", "-m", "-h", "-V"};
    static constexpr std::string_view kLong[] = {
        "--deselect",     "--lf",           "--last-failed", "--sw",           "--stepwise",
        "--sw-skip",      "--stepwise-skip", "--co",         "--collect-only", "--collectonly",
        "--setup-only",   "--setup-plan",   "--fixtures",
        "--funcargs",     "--fixtures-per-test", "--markers", "--help",        "--version",
    };
    auto selects = [](const std::vector<std::string>& args, bool keyword_and_marks) {
        for (const std::string& arg : args) {
            for (std::string_view option : kLong) {
                if (arg == option || (arg.starts_with(option) && arg.size() > option.size() &&
                                      arg[option.size()] == '=')) {
                    return true;
                }
            }
            if (arg.starts_with("--") || !arg.starts_with("-")) continue;
            for (std::string_view option : kShort) {
                if (!keyword_and_marks && (option == "-k" || option == "-m")) continue;
                if (arg.starts_with(option)) return true;
            }
        }
        return false;
    };
    return selects(addopts, false) || selects(pytest_args, true);
}

bool pytest_may_stop_early(const std::vector<std::string>& addopts, const std::vector<std::string>& pytest_args) {
    auto stops = [](const std::vector<std::string>& args) {
        return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            return arg == "--exitfirst" || arg == "--maxfail" || arg.starts_with("--maxfail=") ||
                   (arg.starts_with("-x") && !arg.starts_with("--"));
        });
    };
    return stops(addopts) || stops(pytest_args);
}

ChangeScan select_changed(std::vector<CollectedFile>& files, const ImpactIndex& index, const std::string& rootdir,
                          const FileHashes& previous) {
    ChangeScan scan;
    // Each dependency is hashed once, however many test files share it, and
    // its pair number is worked out once with it.
    std::vector<std::optional<std::uint64_t>> pairs(index.paths.size());
    auto pair_of = [&](std::uint32_t id) {
        if (!pairs[id]) {
            const std::string& dependency = index.paths[id];
            std::optional<std::string> hash = hash_file(platform::path_join(rootdir, dependency));
            pairs[id] = pair_hash(dependency, hash ? &*hash : nullptr);
            if (hash) scan.current.insert_or_assign(dependency, std::move(*hash));
        }
        return *pairs[id];
    };
    for (const CollectedFile& file : files) {
        auto entry = index.entries.find(file.path);
        if (index.empty() || entry == index.entries.end()) {
            scan.changed.insert(file.path);
            continue;
        }
        if (entry->second.empty()) continue;
        // Compared with what the file last passed with, not with what the
        // last run saw: a run in which the file failed or did not run
        // leaves its record as it was.
        // The tests to run count too: a record made when -k, --lf or a
        // selector ran only some of the file's tests covers those alone.
        std::uint64_t sum = 0;
        for (std::uint32_t id : entry->second) sum += pair_of(id);
        for (const std::string& test : file.tests) sum += pair_hash(test, &kTestMarker);
        std::string digest = digest_text(sum, entry->second.size() + file.tests.size());
        auto before = previous.find(passed_digest_key(file.path));
        if (before == previous.end() || before->second != digest) scan.changed.insert(file.path);
        scan.digests.insert_or_assign(file.path, std::move(digest));
    }
    if (!previous.empty()) {
        for (CollectedFile& file : files) {
            if (!scan.changed.contains(file.path)) file.tests.clear();
        }
    }
    return scan;
}

std::int64_t file_mtime_ticks(const std::string& path) {
    auto meta = platform::metadata(path);
    if (!meta) return kUnixEpochTicks;
    // Floor division, so times before 1970 keep their order too.
    std::int64_t ticks = meta->mtime_ns / 100;
    if (meta->mtime_ns % 100 < 0) --ticks;
    return kUnixEpochTicks + ticks;
}

bool has_recorded_failure(const CollectedFile& file, const std::vector<std::string>& previous_failures) {
    if (previous_failures.empty()) return false;
    std::string node_id = file.path + "::";
    const std::size_t prefix = node_id.size();
    for (const std::string& test : file.tests) {
        node_id.resize(prefix);
        node_id += test;
        for (const std::string& failure : previous_failures) {
            if (node_id_matches(node_id, failure)) return true;
        }
    }
    return false;
}

std::vector<CollectedFile> order_run_files(std::vector<CollectedFile> files,
                                           const std::vector<std::string>& previous_failures,
                                           const std::unordered_set<std::string>& changed) {
    std::vector<RunOrderEntry> entries;
    entries.reserve(files.size());
    for (CollectedFile& file : files) {
        RunOrderEntry entry;
        entry.no_failed = !has_recorded_failure(file, previous_failures);
        entry.mtime = file_mtime_ticks(file.abs_path);
        entry.unchanged = !changed.contains(file.path);
        entry.file = std::move(file);
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const RunOrderEntry& a, const RunOrderEntry& b) {
        if (a.no_failed != b.no_failed) return !a.no_failed;
        if (a.unchanged != b.unchanged) return !a.unchanged;
        return a.mtime > b.mtime;
    });
    std::vector<CollectedFile> ordered;
    ordered.reserve(entries.size());
    for (RunOrderEntry& entry : entries) ordered.push_back(std::move(entry.file));
    return ordered;
}

bool handed_to_pytest(const CollectedFile& file, bool whole_files) {
    if (file.ignored) return false;
    return whole_files || file.parse_failed || !file.tests.empty();
}

std::string not_found_warning(std::uint64_t count) {
    return "vorn: warning: pytest did not find " + std::to_string(count) + " collected test(s)\n";
}

std::vector<std::string> paths_with_results(const std::vector<std::string>& run_paths,
                                            const std::vector<std::string>& pytest_paths,
                                            const std::vector<std::string>& unreported) {
    if (unreported.empty()) return run_paths;
    std::unordered_set<std::string_view> known(pytest_paths.begin(), pytest_paths.end());
    std::unordered_set<std::string_view> without;
    for (std::string_view id : unreported) {
        if (known.contains(id)) {  // a whole file handed to pytest
            without.insert(id);
            continue;
        }
        // A test name may hold "::" too, so the file is the first prefix that names one.
        for (std::size_t at = id.find("::"); at != std::string_view::npos; at = id.find("::", at + 2)) {
            if (known.contains(id.substr(0, at))) {
                without.insert(id.substr(0, at));
                break;
            }
        }
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < run_paths.size(); ++i) {
        if (!without.contains(pytest_paths[i])) kept.push_back(run_paths[i]);
    }
    return kept;
}

std::string rootdir_relative_id(std::string_view given, std::string_view invocation_dir, std::string_view rootdir) {
    if (given.empty() || invocation_dir == rootdir) return std::string(given);
    // pytest walks up with leading ".." components only; a ".." further on
    // belongs to a test name and stays as it is.
    std::string_view id = given;
    std::string_view base = invocation_dir;
    while (id.starts_with("../")) {
        const std::size_t slash = base.rfind('/');
        if (slash == std::string_view::npos) return std::string(given);
        base = base.substr(0, slash);
        id.remove_prefix(3);
    }
    std::string full(base);
    if (full.empty() || full.back() != '/') full.push_back('/');
    full.append(id);
    // Below rootdir: the rest after it. Elsewhere it cannot be said relative to rootdir.
    std::string root(rootdir);
    if (root.empty() || root.back() != '/') root.push_back('/');
    if (!full.starts_with(root)) return std::string(given);
    return full.substr(root.size());
}

std::string run_banner(std::uint64_t total, std::uint64_t workers, bool warm) {
    return "vorn: running " + std::to_string(total) + " tests across " + std::to_string(workers) +
           (warm ? " warm" : " subprocess") + " workers\n";
}

std::string run_summary(const RunOutcome& outcome) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.2f", outcome.seconds);
    return "vorn: " + std::to_string(outcome.passed) + " passed, " + std::to_string(outcome.failed) + " failed, " +
           std::to_string(outcome.skipped) + " skipped across " + std::to_string(outcome.chunks) + " chunk(s) (" +
           std::to_string(outcome.failed_chunks) + " failed) in " + seconds + "s\n";
}

bool is_coverage_fragment_name(std::string_view name) {
    return name.starts_with(kFragmentPrefix) && platform::is_valid_utf8(name);
}

std::optional<CoverageFragments> CoverageFragments::open(const std::string& rootdir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(rootdir, error);
    if (error) return std::nullopt;
    return CoverageFragments(rootdir, std::move(entries));
}

std::optional<std::string> next_coverage_fragment(CoverageFragments& fragments) {
    auto& entries = fragments.entries();
    std::error_code error;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // The standard iterator cannot step past an entry it failed to read, so a read error ends the listing.
        if (error) break;
        const std::string name = entries->path().filename().native();
        if (!is_coverage_fragment_name(name)) continue;
        std::string path = platform::path_join(fragments.rootdir(), name);
        entries.increment(error);
        return path;
    }
    return std::nullopt;
}

std::optional<std::string> combine_coverage_fragments(const std::string& rootdir, const std::string& python) {
    auto listing = CoverageFragments::open(rootdir);
    if (!listing) return std::nullopt;
    std::vector<std::string> fragments;
    while (auto fragment = next_coverage_fragment(*listing)) fragments.push_back(std::move(*fragment));
    if (fragments.empty()) return std::nullopt;

    const std::string count = std::to_string(fragments.size());
    platform::SpawnOptions options;
    options.program = python;
    options.args = {"-m", "coverage", "combine"};
    options.args.insert(options.args.end(), std::make_move_iterator(fragments.begin()),
                        std::make_move_iterator(fragments.end()));
    options.cwd = rootdir;
    auto combined = platform::run_captured(options);
    if (combined && combined->status.code == 0) {
        return "vorn: combined " + count + " coverage fragment(s) into .coverage\n";
    }
    return "vorn: warning: " + count + " coverage fragment(s) left uncombined (is `coverage` installed?)\n";
}

RunOutcome run_tests(std::vector<CollectedFile> files, const Settings& settings, const RunSettings& run_settings,
                     WarmPool* warm_pool, const std::vector<std::string>& purge) {
    const std::string& rootdir = settings.rootdir;
    const std::vector<std::string> previous_failures = read_lastfailed(rootdir);
    const FileHashes previous_hashes = load_hashes(rootdir);

    ChangeScan scan;
    if (run_settings.changed) {
        {
            const ImpactIndex index =
                build_impact_index(settings, files, run_settings.pytest_args, environment_pythonpath());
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
    std::vector<std::string> run_paths;
    std::vector<std::string> pytest_paths;  // the same files as pytest's node IDs name them
    std::vector<std::size_t> test_counts;
    for (const CollectedFile& file : ordered) {
        if (!handed_to_pytest(file, run_settings.whole_files)) continue;
        run_paths.push_back(file.path);
        pytest_paths.push_back(platform::to_utf8_lossy(file.abs_path));
        test_counts.push_back(file.tests.size());
    }
    platform::write_stderr(run_banner(count_tests(ordered), run_settings.workers, warm_pool != nullptr));

    // Every chunk's counts come from its count line, whatever verbosity the
    // project, the environment or the arguments ask for.
    const std::vector<std::string> pytest_args = pytest_args_with_count_line(
        settings.addopts, environment_text("PYTEST_ADDOPTS"), run_settings.pytest_args);
    RunOutcome outcome = run_worker_phase(std::move(ordered), run_settings, pytest_args, warm_pool, purge);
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
    write_lastfailed(rootdir, previous_failures, paths_with_results(run_paths, pytest_paths, outcome.unreported),
                     outcome.failures);
    if (run_settings.changed && !pytest_may_leave_tests_unrun(settings.addopts, run_settings.pytest_args)) {
        std::vector<std::string> passed_ids = std::move(outcome.passed_ids);
        if (!pytest_may_stop_early(settings.addopts, run_settings.pytest_args)) {
            passed_ids.insert(passed_ids.end(), outcome.unfailed_ids.begin(), outcome.unfailed_ids.end());
        }
        record_passed_digests(scan, files_that_passed(run_paths, pytest_paths, test_counts, passed_ids));
    }
    write_hashes(rootdir, scan.current);
    return outcome;
}

}  // namespace vorn
