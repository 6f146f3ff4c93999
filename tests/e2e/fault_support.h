// Helpers of the end-to-end tests that feed vorn hostile projects and break
// things under it while it runs: running vorn as an unprivileged user when the
// tests run as root (where permission bits stop nothing), and finding every
// process vorn left behind, even one whose parent died first and that left
// vorn's process group: the test process makes itself a subreaper, so such
// orphans become its own children instead of init's.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run_support.h"
#include "support/test_support.h"

namespace vorn::test {

inline constexpr uid_t kNobody = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

// The prefix that runs a program as nobody when the tests run as root, else
// nothing. Empty optional: root without setpriv, so the case cannot be made.
inline std::optional<std::vector<std::string>> unprivileged_prefix() {
    if (!running_as_root()) return std::vector<std::string>{};
    if (::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
    return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                    "--regid=" + std::to_string(kNobody), "--clear-groups", "--"};
}

// Hands a tree to nobody (when root) so that its permission bits apply to the
// unprivileged vorn; the directories above it must let nobody pass.
inline void give_to_unprivileged_user(const std::string& top, const std::string& tree) {
    if (!running_as_root()) return;
    ::chmod(top.c_str(), 0755);
    std::error_code error;
    ::lchown(tree.c_str(), kNobody, kNobody);
    for (auto it = std::filesystem::recursive_directory_iterator(tree, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        ::lchown(it->path().c_str(), kNobody, kNobody);
    }
}

// Makes the test process the reaper of every orphan among its descendants.
inline void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// The pids of the test process's own children that still run (orphans of
// vorn's children included, once subreaping is on), from /proc. Zombies, which
// have ended and only wait to be reaped, are not listed.
inline std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> found;
    const pid_t self = ::getpid();
    for (pid_t pid : listed_processes()) {
        std::optional<std::string> text = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
        if (!text) continue;
        // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
        std::size_t close = text->rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(text->c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == self && state != 'Z' && state != 'X') found.push_back(pid);
    }
    return found;
}

// Gives children that are ending a few seconds to do so, then kills and reaps
// whatever still runs, and reaps every zombie. Returns how many had to be
// killed (a test expects 0: vorn must not leave anything behind).
inline std::size_t reap_leftover_children(std::chrono::seconds grace = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + grace;
    std::vector<pid_t> left = children_of_this_process();
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = children_of_this_process();
    }
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    for (pid_t pid : left) ::waitpid(pid, nullptr, 0);
    return left.size();
}

// Waits until `path` exists; false after the limit.
inline bool wait_for_file(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(120)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Every line of `text`, sorted (warnings of files parsed in parallel come in any order).
inline std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The configuration of the projects these tests build: tests below tests/,
// and no pytest cache written into them.
inline constexpr const char* kTestsIni = "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider\n";

}  // namespace vorn::test
