// The option checks. Each text is read on its own: a long option by its name,
// alone or before "=", a short one only at the start of its text.
#include "runner/pytest_option_checks.h"

#include <algorithm>
#include <string_view>

namespace vorn {

// Answers true as soon as one text in either list matches. Long options are checked before short
// ones, so any text that starts with "--" can only match as a long option.
bool pytest_may_leave_tests_unrun(const std::vector<std::string>& addopts,
                                  const std::vector<std::string>& pytest_args) {
    // A short option matches any text that begins with it, so "-kslow" and "-m" followed by its
    // own value text both match.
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
                // A long option matches only alone or directly before "=": "--deselect=a.py::t"
                // matches, but "--lfnf" does not match "--lf", because the byte after "--lf" is
                // 'n', not '='.
                if (arg == option || (arg.starts_with(option) && arg.size() > option.size() &&
                                      arg[option.size()] == '=')) {
                    return true;
                }
            }
            // Texts that start with "--" but matched no long option, and texts that do not start
            // with "-" (values, paths), are passed over here.
            if (arg.starts_with("--") || !arg.starts_with("-")) continue;
            for (std::string_view option : kShort) {
                // `keyword_and_marks` is false only for addopts, so "-k" and "-m" are ignored
                // there but still count after "--".
                if (!keyword_and_marks && (option == "-k" || option == "-m")) continue;
                if (arg.starts_with(option)) return true;
            }
        }
        return false;
    };
    // Addopts are checked first, and the result short-circuits.
    return selects(addopts, false) || selects(pytest_args, true);
}

bool pytest_may_stop_early(const std::vector<std::string>& addopts, const std::vector<std::string>& pytest_args) {
    auto stops = [](const std::vector<std::string>& args) {
        return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            // "--maxfail" alone counts as well as "--maxfail=N". Any single-dash text that starts
            // with "-x" counts, e.g. "-xv".
            return arg == "--exitfirst" || arg == "--maxfail" || arg.starts_with("--maxfail=") ||
                   (arg.starts_with("-x") && !arg.starts_with("--"));
        });
    };
    return stops(addopts) || stops(pytest_args);
}

}  // namespace vorn
