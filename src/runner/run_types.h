// The records that pass between the run command and the run pipeline: what to
// run with (RunSettings) and what came of it (RunOutcome), plus the test counts
// of one chunk or of a whole run (RunTotals).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/pytest_options.h"

namespace vorn {

struct RunSettings {
    std::string python;                    // the interpreter program
    std::vector<std::string> pytest_args;  // the texts given after "--"
    std::string coverage_prefix;           // rootdir joined with ".coverage.vorn"
    std::uint64_t workers = 0;             // 0 allowed: one worker thread
    std::uint64_t chunk = 256;             // node IDs per pytest invocation (a file is never split)
    std::uint64_t maxfail = 0;             // 0 = unlimited
    bool daemon = false;                   // always false here
    bool changed = false;
    // Nothing narrows the run within a file (no -k, -m, --lf or "path::name"):
    // each test file goes to pytest as its path.
    bool whole_files = false;
    // What pytest makes of addopts, PYTEST_ADDOPTS and `pytest_args`.
    PytestOptions pytest_options;
    // Whether pytest may leave tests it is handed unrun and still exit 0,
    // beyond the -k and -m expressions vorn applied itself.
    bool pytest_may_leave_tests_unrun = false;
};

// Test counts. Failures and errors both count as failed. Additions wrap modulo
// 2^32 on purpose: a count line is outside input and needs no overflow check.
struct RunTotals {
    std::uint32_t passed = 0;
    std::uint32_t failed = 0;
    std::uint32_t skipped = 0;

    void add(const RunTotals& other) {
        passed += other.passed;
        failed += other.failed;
        skipped += other.skipped;
    }
    bool operator==(const RunTotals&) const = default;
};

struct RunOutcome {
    std::vector<std::string> failures;  // node IDs reported failed or errored
    std::vector<std::string> outputs;   // kept outputs of failed chunks
    std::uint64_t chunks = 0;
    std::uint64_t failed_chunks = 0;
    std::uint64_t skipped_chunks = 0;
    double seconds = 0.0;  // duration of the worker phase
    std::uint32_t passed = 0;
    std::uint32_t failed = 0;
    std::uint32_t skipped = 0;
    // The node IDs (as handed to pytest) of the chunks that gave no test
    // results: not started, ended by a signal or a dead worker, stopped by
    // pytest before running tests (an exit code other than 0, 1 and 5), cut
    // off before pytest's count line (os._exit in a test, a timeout plugin
    // ending the process), or removed from the queue by a --maxfail stop.
    // Their files keep their recorded failures.
    std::vector<std::string> unreported;
    // Collected tests that pytest did not find (their chunks ran without them).
    std::uint64_t not_found = 0;
    // Whether some chunk's pytest collected and ran tests.
    bool ran_tests = false;
    // The node IDs (as handed to pytest) of the chunks whose pytest ended
    // with exit code 0: every test it was given ran, and none failed.
    std::vector<std::string> passed_ids;
    // The node IDs of the chunks whose pytest ended with exit code 1 that no
    // reported failure names, when every reported failure of the chunk names
    // one of its node IDs: passed, unless an option stopped pytest early.
    std::vector<std::string> unfailed_ids;
    // The node IDs (as handed to pytest) of the failed chunks that did not
    // name every failure they had: no count line, no failure line, or fewer
    // failure lines than the count line counts (the user's -rN, -r s or
    // --no-summary; a test that ended the process or crashed it). The failure
    // may be in any of their files, which are recorded as failed whole.
    std::vector<std::string> unnamed;
};

}  // namespace vorn
