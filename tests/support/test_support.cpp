// Test helpers: temporary trees and a small program runner that sends the
// child's outputs to temporary files (no pipe can fill up) and kills it after
// a time limit so that a hung child fails its test instead of the suite.
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vorn::test {

namespace fs = std::filesystem;

std::string test_python() {
    if (const char* env = std::getenv("VORN_TEST_PYTHON"); env && *env) return env;
    return VORN_TEST_PYTHON_DEFAULT;
}

std::string fixture_path(const std::string& relative) { return std::string(VORN_FIXTURES_DIR) + "/" + relative; }

std::string vorn_executable() {
    if (const char* env = std::getenv("VORN_EXECUTABLE"); env && *env) return env;
    return std::string(VORN_BINARY_DIR) + "/vorn";
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorn-test-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Resolve links (a /tmp that is a link) so that paths compare with what vorn prints.
    m_path = fs::canonical(tmpl).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave unreadable directories behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(m_path.c_str(), 0755);
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
    std::string path = m_path + "/" + relative;
    write_file(path, contents);
    return path;
}

void make_dirs(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::string& path, const std::string& contents) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void copy_tree(const std::string& from, const std::string& dest) {
    fs::create_directories(dest);
    fs::copy(from, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

std::string slurp_fd(int fd) {
    std::string out;
    ::lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

int temp_fd() {
    char tmpl[] = "/tmp/vorn-test-out-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(tmpl);
    return fd;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
    int out_fd = temp_fd();
    int err_fd = temp_fd();
    int in_fd = temp_fd();
    if (options.stdin_text) {
        if (::write(in_fd, options.stdin_text->data(), options.stdin_text->size()) < 0) {
            throw std::runtime_error("cannot write stdin");
        }
        ::lseek(in_fd, 0, SEEK_SET);
    }

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos && options.env.count(entry.substr(0, eq))) continue;
        env_strings.push_back(std::move(entry));
    }
    for (const auto& [k, v] : options.env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a timeout can end the child and everything it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ProgramResult result;
    if (rc != 0) {
        result.err = std::string("spawn failed: ") + std::strerror(rc);
        ::close(out_fd);
        ::close(err_fd);
        ::close(in_fd);
        return result;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    int status = 0;
    while (true) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.err = "timed out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = slurp_fd(out_fd);
    result.err += slurp_fd(err_fd);
    ::close(out_fd);
    ::close(err_fd);
    ::close(in_fd);
    return result;
}

ProgramResult run_vorn(const std::vector<std::string>& args, const ProgramOptions& options) {
    std::vector<std::string> argv{vorn_executable()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, options);
}

}  // namespace vorn::test
