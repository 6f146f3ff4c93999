// The body of one test run, `run_tests`: the --changed selection, the run
// order, the banner, the worker phase in subprocess or warm mode, the kept
// outputs of failed chunks on standard output, the summary, the combination
// of coverage fragments, the --maxfail stop message, and the rewrite of the
// two cache files. The run command calls it once; the watch loop calls it
// again for every batch of changed test files. Each step that decides
// something has a file of its own (change_selection, run_order,
// failure_records, coverage_fragments, run_texts), so
// that it can be checked without running pytest.
#pragma once

#include <string>
#include <vector>

#include "collector/collected_file.h"
#include "config/settings.h"
#include "runner/run_types.h"
#include "runner/worker_pool.h"

namespace vorn {

// One run. Takes the files over (in collection order, already filtered by the
// caller); `warm_workers` present means warm mode, absent subprocess mode;
// `purge` goes to the warm workers. Everything but the worker phase runs on
// the calling thread.
RunOutcome run_tests(std::vector<CollectedFile> files, const Settings& settings, const RunSettings& run_settings,
                     WorkerPool* warm_workers, const std::vector<std::string>& purge);

}  // namespace vorn
