// Helpers of the end-to-end tests of `vorn run`: a fixture project copied into
// a fresh directory, vorn run there with the interpreter that has pytest, and
// the check that nothing vorn started outlives it (every pytest process and
// warm worker works in the project directory, so any process whose current
// directory lies inside it is one left behind).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vorn::test {

// The pids of the processes whose current directory is `dir` or below it.
inline std::vector<std::string> processes_working_in(const std::string& given) {
    std::vector<std::string> found;
    std::error_code error;
    const std::string dir = std::filesystem::canonical(given, error).string();
    if (error) return found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        char target[PATH_MAX];
        ssize_t n = ::readlink(("/proc/" + name + "/cwd").c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        std::string cwd(target, static_cast<std::size_t>(n));
        if (cwd == dir || cwd.starts_with(dir + "/")) found.push_back(name);
    }
    ::closedir(proc);
    return found;
}

inline void set_mtime(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "cannot set the time of " << path;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A project in a fresh directory; run() runs `vorn run` in it.
class RunProject : public ::testing::Test {
protected:
    // Copies tests/fixtures/<name> into the directory.
    void copy_fixture(const std::string& name) { copy_tree(fixture_path(name), m_dir.path()); }

    ProgramResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        std::vector<std::string> full = {"run", "--python", test_python()};
        full.insert(full.end(), args.begin(), args.end());
        ProgramResult result = run_vorn(full, ProgramOptions{.cwd = m_dir.path(), .env = std::move(env)});
        EXPECT_EQ(processes_working_in(m_dir.path()), std::vector<std::string>{}) << "processes left behind";
        return result;
    }

    std::string path(const std::string& relative) const { return m_dir / relative; }
    std::string read(const std::string& relative) const { return read_file(m_dir / relative); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(m_dir / relative); }
    // The run order the fixture's conftest logged, emptied for the next run.
    std::vector<std::string> take_run_order() {
        std::vector<std::string> order = exists("run_order.log") ? lines_of(read("run_order.log")) : std::vector<std::string>{};
        std::filesystem::remove(m_dir / "run_order.log");
        return order;
    }

    TempDir m_dir;
};

}  // namespace vorn::test
