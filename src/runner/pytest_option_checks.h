// Two questions a run asks of pytest's options before it trusts an exit code
// for the tests no failure names: whether pytest may leave tests unrun, and
// whether it may stop after a failure. They read the project's addopts and
// the texts after "--".
#pragma once

#include <string>
#include <vector>

namespace vorn {

// Whether pytest may leave tests it is handed unrun and still exit 0, so
// that an exit code 0 says nothing about them: options that select or
// deselect (-k, -m, --deselect, --lf, --sw), that collect or plan
// without running (--co, --setup-plan), or that run nothing at all (--help,
// --fixtures, --markers, --version). `addopts` is checked without -k and -m,
// which vorn applies itself before pytest sees the node IDs. (--ignore never
// drops a path pytest is given.)
bool pytest_may_leave_tests_unrun(const std::vector<std::string>& addopts,
                                  const std::vector<std::string>& pytest_args);

// Whether pytest may stop after a failure and leave the rest of its chunk
// unrun (-x, --exitfirst, --maxfail), so that a chunk with a failure says
// nothing of the tests no failure names.
bool pytest_may_stop_early(const std::vector<std::string>& addopts, const std::vector<std::string>& pytest_args);

}  // namespace vorn
