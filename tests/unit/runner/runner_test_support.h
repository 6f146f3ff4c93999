// Helpers of the runner's and the warm workers' tests: the check that a test
// left no child process behind (running or unreaped: every process in /proc
// whose parent is this test process counts), fake interpreters, and the
// collected-file records of a fixture project; readable test counts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collector/collected_file.h"
#include "runner/run_types.h"
#include "support/test_support.h"

namespace vorn {

inline void PrintTo(const RunTotals& t, std::ostream* os) {
    *os << t.passed << " passed, " << t.failed << " failed, " << t.skipped << " skipped";
}

}  // namespace vorn

namespace vorn::test {

// "pid (state)" of every child of this process, zombies included.
inline std::vector<std::string> live_children() {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    for (pid_t pid : listed_processes()) {
        const std::string name = std::to_string(pid);
        std::optional<std::string> text = read_proc_file("/proc/" + name + "/stat");
        if (!text) continue;
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        size_t close = text->rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text->substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) found.push_back(name + " (" + state + ")");
    }
    return found;
}

// A fixture whose every test must end without children left.
class NoChildrenLeft : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(live_children(), std::vector<std::string>{}) << "child processes left behind";
    }
};

// Writes an executable script (a fake interpreter) and returns its path.
inline std::string write_executable(const TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir.write(name, text);
    ::chmod(path.c_str(), 0755);
    return path;
}

// An interpreter that runs Debian's python3 without site-packages, so that
// pytest cannot be imported (the pyenv python3 on PATH may also lack it, but
// where it is and what it has differ between machines).
inline std::string python_without_pytest(const TempDir& dir) {
    return write_executable(dir, "nopytest-python", "#!/bin/sh\nexec " + test_python() + " -S -I \"$@\"\n");
}

// A CollectedFile for `relative` inside `root`, with the given test names.
inline CollectedFile collected(const std::string& root, const std::string& relative, std::vector<std::string> tests) {
    return CollectedFile{relative, root + "/" + relative, std::move(tests)};
}

// Runs the test from inside a directory, as vorn is run from a project: pytest
// reports node IDs relative to the directory it was started in.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : m_old(::getcwd(nullptr, 0)) {
        if (::chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
    }
    ~ScopedCwd() {
        if (m_old && ::chdir(m_old) != 0) ADD_FAILURE() << "cannot go back to " << m_old;
        std::free(m_old);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    char* m_old;
};

// Keeps pytest from writing a cache folder into the fixture copies.
inline const std::vector<std::string> kQuietPytestArgs = {"-p", "no:cacheprovider"};

}  // namespace vorn::test

namespace vorn::test {

// The fixture project tests/fixtures/runner_mixed copied into `dir`, as
// collected files in a fixed order: 3 passing tests; 1 passing and 1 failing;
// 1 error in a fixture; 2 skipped.
inline std::vector<CollectedFile> mixed_project(const TempDir& dir) {
    copy_tree(fixture_path("runner_mixed"), dir.path());
    return {
        collected(dir.path(), "test_pass.py", {"test_one", "test_two", "test_three"}),
        collected(dir.path(), "test_fail.py", {"test_fine", "test_wrong"}),
        collected(dir.path(), "test_error.py", {"test_needs_broken"}),
        collected(dir.path(), "test_skip.py", {"test_later", "test_skipped_inside"}),
    };
}

}  // namespace vorn::test
