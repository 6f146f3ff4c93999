// What pytest makes of its command line. pytest takes its options from three
// places, in this order: the configuration's addopts, the PYTEST_ADDOPTS
// environment variable, then its own arguments (for vorn, the texts after
// "--"). This is the one reader of them: it follows the grammar of pytest's
// argument parser (Python's argparse without abbreviations: grouped short
// flags, values attached or separate, "--" ending the options) over pytest's
// own options and those of the plugins vorn meets in practice, and answers
// every question vorn asks of them.
//
// An option the table lacks (a plugin's) is passed over as one text: its value,
// if it takes one, then reads as a path, which is also what argparse makes of
// an option it does not know. What comes after a grouped unknown short option
// is never read as flags, since it may be that option's value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct PytestOptions {
    int verbosity = 0;        // -v, -q, --verbose, --quiet, --verbosity=N
    std::int64_t maxfail = 0;  // the last of -x (1) and --maxfail=N; 0: never stops
    std::optional<std::string> keyword;  // the last -k
    std::optional<std::string> marker;   // the last -m
    // The plugins `-p NAME` loads, in the order pytest imports them, and the
    // names `-p no:NAME` blocks (a later `-p NAME` unblocks, a later
    // `-p no:NAME` drops one loaded before).
    std::vector<std::string> plugins;
    std::vector<std::string> blocked_plugins;
    std::vector<std::string> ignore;       // --ignore, in order
    std::vector<std::string> ignore_glob;  // --ignore-glob
    std::vector<std::string> deselect;     // --deselect
    std::string report_chars = "fE";       // the last -r
    bool disable_warnings = false;         // --disable-warnings
    bool no_summary = false;               // --no-summary
    bool last_failed = false;              // --lf
    bool stepwise = false;                 // --sw, --sw-skip
    std::string import_mode = "prepend";   // the last --import-mode
    // An option that makes pytest run no test at all (--collect-only,
    // --setup-only, --setup-plan, --fixtures, --fixtures-per-test, --markers,
    // --cache-show, --help, --version).
    bool runs_no_tests = false;
    // pytest-xdist options in addopts or PYTEST_ADDOPTS (-n, --numprocesses,
    // --maxprocesses, --dist, -d, --tx), which would make every chunk start
    // workers of its own.
    bool xdist_in_config = false;
    // A "--" in addopts or PYTEST_ADDOPTS: everything after it, vorn's own
    // arguments included, is a path to pytest.
    bool config_ends_options = false;
    // The texts pytest takes as paths.
    std::vector<std::string> positional;
    // Something pytest's parser refuses (an option without its value, a
    // value where none is taken, a number that is none); pytest then stops
    // with a usage error.
    bool usage_error = false;

    // Whether pytest may stop after a failure and leave the rest of a chunk unrun.
    bool may_stop_early() const { return maxfail != 0 || stepwise; }

    // Whether pytest may leave tests it is handed unrun and still exit 0,
    // given the -k and -m expressions vorn applied itself before handing them
    // over: a -k or -m of pytest's other than those, --lf, --sw, or an option
    // that runs nothing. (--deselect, --ignore and --ignore-glob vorn applies
    // to collection itself.)
    bool may_leave_tests_unrun(const std::optional<std::string>& applied_keyword,
                               const std::optional<std::string>& applied_marker) const;

    // The report characters pytest ends up with, as its terminal reporter
    // works them out from -r and --disable-warnings ("a", "A" and "N"
    // expanded, "F" and "S" lower-cased, each character once).
    std::string effective_report_chars() const;

    // Whether the short test summary lists failed tests ("FAILED ...") and
    // errors ("ERROR ...").
    bool reports_failures() const;
    bool reports_errors() const;
};

// Reads the three sources in pytest's order. `env_addopts` is split as a shell
// would (as pytest splits it).
PytestOptions read_pytest_options(std::span<const std::string> addopts, std::string_view env_addopts,
                                  std::span<const std::string> args);

// The value of PYTEST_ADDOPTS in this process's environment, or "".
std::string_view environment_addopts();

}  // namespace vorn
