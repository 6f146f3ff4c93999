// Helpers of the end-to-end tests that feed vorn hostile projects and break
// things under it while it runs: starting vorn without waiting for it (so a
// test can signal it mid-run), with a file-size limit, or as an unprivileged
// user when the tests run as root (where permission bits stop nothing), and
// finding every process vorn left behind, even one whose parent died first:
// the test process makes itself a subreaper, so such orphans become its own
// children instead of init's.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run_support.h"
#include "support/test_support.h"

extern "C" char** environ;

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
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
        std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == self && state != 'Z' && state != 'X') found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    ::closedir(proc);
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

struct LaunchOptions {
    std::string cwd;
    std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE for vorn and its children
    std::vector<std::string> prefix;        // run through this (setpriv), if any
    std::vector<std::pair<std::string, std::string>> env;  // set on top of the inherited environment
};

// A vorn process started in the background. Its outputs go to pipes that
// threads of the test drain (files would fall under a file-size limit too).
class LaunchedVorn {
public:
    LaunchedVorn(const std::vector<std::string>& args, const LaunchOptions& options) {
        become_subreaper();
        int out_pipe[2], err_pipe[2];
        if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> argv = options.prefix;
        argv.push_back(vorn_executable());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool overridden = false;
            for (const auto& [key, value] : options.env) overridden = overridden || entry.starts_with(key + "=");
            if (!overridden) env_strings.push_back(std::move(entry));
        }
        for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : env_strings) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string cwd = options.cwd;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            int null_in = ::open("/dev/null", O_RDONLY);
            ::dup2(null_in, 0);
            ::dup2(out_pipe[1], 1);
            ::dup2(err_pipe[1], 2);
            ::setpgid(0, 0);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int sig : {SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) ::sigaction(sig, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (options.file_size_limit) {
                rlimit limit{*options.file_size_limit, *options.file_size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::execve(raw[0], raw.data(), envp.data());
            ::_exit(127);
        }
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        m_out_reader = std::thread(drain, out_pipe[0], &m_out, &m_drained);
        m_err_reader = std::thread(drain, err_pipe[0], &m_err, &m_drained);
    }
    ~LaunchedVorn() {
        if (m_pid > 0 && !m_status) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        join_readers();
    }
    LaunchedVorn(const LaunchedVorn&) = delete;
    LaunchedVorn& operator=(const LaunchedVorn&) = delete;

    pid_t pid() const { return m_pid; }

    // Waits for the end; kills the whole process group after the time limit.
    ProgramResult wait(std::chrono::seconds limit = std::chrono::seconds(300)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        ProgramResult result;
        while (!m_status) {
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_status = status;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_status = status;
                result.err = "timed out\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(*m_status)) result.exit_code = WEXITSTATUS(*m_status);
        if (WIFSIGNALED(*m_status)) result.signal = WTERMSIG(*m_status);
        // A child that outlives vorn keeps the pipes open; it is reported, then killed.
        auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_drained < 2 && std::chrono::steady_clock::now() < grace) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (m_drained < 2) {
            result.err += "a process vorn started still held its outputs after it ended\n";
            ::kill(-m_pid, SIGKILL);
        }
        join_readers();
        result.out = m_out;
        result.err += m_err;
        return result;
    }

private:
    static void drain(int fd, std::string* sink, std::atomic<int>* drained) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            sink->append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        ++*drained;
    }
    void join_readers() {
        if (m_readers_joined) return;
        m_readers_joined = true;
        if (m_out_reader.joinable()) m_out_reader.join();
        if (m_err_reader.joinable()) m_err_reader.join();
    }

    pid_t m_pid = -1;
    std::string m_out;
    std::string m_err;
    std::thread m_out_reader;
    std::thread m_err_reader;
    std::atomic<int> m_drained{0};
    bool m_readers_joined = false;
    std::optional<int> m_status;
};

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
