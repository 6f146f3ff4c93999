// Test helpers: temporary trees and a small program runner that sends the
// child's outputs to temporary files (no pipe can fill up) and kills it after
// a time limit so that a hung child fails its test instead of the suite.
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A non-empty VORN_TEST_PYTHON wins; an unset or empty one falls back to the interpreter fixed
// when the tests were built.
std::string test_python() {
    if (const char* env = std::getenv("VORN_TEST_PYTHON"); env && *env) return env;
    return VORN_TEST_PYTHON_DEFAULT;
}

// Joins the name onto the fixtures directory with a slash, so "proj" gives <fixtures>/proj;
// whether it exists is not checked here.
std::string fixture_path(const std::string& relative) { return std::string(VORN_FIXTURES_DIR) + "/" + relative; }

// A non-empty VORN_EXECUTABLE overrides the vorn binary in the build directory.
std::string vorn_executable() {
    if (const char* env = std::getenv("VORN_EXECUTABLE"); env && *env) return env;
    return std::string(VORN_BINARY_DIR) + "/vorn";
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // A non-empty TMPDIR picks the base directory, else /tmp.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorn-test-XXXXXX";
    // mkdtemp replaces the trailing X's inside tmpl's own buffer, which is why data() is passed
    // and tmpl then holds the created path.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Resolve links (a /tmp that is a link) so that paths compare with what vorn prints.
    m_path = fs::canonical(tmpl).string();
}

TempDir::~TempDir() {
    // Every step reports into ec instead of throwing, since a destructor must not throw; removal
    // is best effort.
    std::error_code ec;
    // Tests may leave unreadable directories behind; make them removable first.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped because chmod follows them and would change a directory outside the
        // tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(m_path.c_str(), 0755);
    fs::remove_all(m_path, ec);
}

// Returns the full path written; write_file creates the parents, so a nested name like
// "tests/a/test_x.py" needs no make_dirs first.
std::string TempDir::write(const std::string& relative, const std::string& contents) const {
    std::string path = m_path + "/" + relative;
    write_file(path, contents);
    return path;
}

// An existing directory is not an error; any other failure throws filesystem_error.
void make_dirs(const std::string& path) { fs::create_directories(path); }

// Names come back sorted; a missing or unreadable directory gives an empty list instead of
// throwing, so a process that ends mid-walk in descendants or group_members just contributes
// nothing.
std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// nullopt means the file or its process is gone (ENOENT or ESRCH), an ordinary race with exiting
// processes; any other error throws.
std::optional<std::string> read_proc_file(const std::string& path) {
    const auto gone = [] { return errno == ENOENT || errno == ESRCH; };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (gone()) return std::nullopt;
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // close may change errno, so the read's error is saved and restored before gone()
            // inspects it.
            const int error = errno;
            ::close(fd);
            errno = error;
            if (gone()) return std::nullopt;
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
        }
    }
    ::close(fd);
    return text;
}

std::vector<pid_t> listed_processes() {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) throw std::runtime_error(std::string("cannot list /proc: ") + std::strerror(errno));
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        // Only all-digit entries of /proc are processes; "self", "sys" and the like are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        pids.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    ::closedir(proc);
    return pids;
}

void write_file(const std::string& path, const std::string& contents) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    // trunc replaces any earlier contents, so a rewritten test file never keeps a longer old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // The stream state is checked after writing, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Nothing is checked: a missing file reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void copy_tree(const std::string& from, const std::string& dest) {
    fs::create_directories(dest);
    // overwrite_existing lets the copy merge into a tree that already has files;
    // create_directories first makes dest a directory so the contents land inside it.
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

// Starts argv[0] (looked up along PATH) in a process group of its own, so
// that it can be ended with everything it started, with the given descriptors
// as its standard streams. Returns posix_spawn's error number.
int spawn_in_own_group(pid_t& pid, const std::vector<std::string>& argv, const ProgramOptions& options, int in_fd,
                       int out_fd, int err_fd) {
    // An inherited variable is dropped when options.env names it, so the child sees one value:
    // PATH in env replaces the inherited PATH rather than adding a second.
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
    // Copied because the spawn calls take non-const char pointers into the strings.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The three given descriptors become the child's standard input, output and error.
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    // The child changes to cwd after the dup2s and before exec.
    if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Interrupts start with their default action, as under a terminal: the
    // tests run as a shell's background job have them ignored, and vorn keeps
    // an ignored interrupt ignored, so a test's Ctrl-C would reach nothing.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 with SETPGROUP makes the child the leader of a new group whose id is its own pid,
    // which is what every kill(-pid, ...) here targets.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    // Returns the error number itself rather than setting errno, hence the strerror(rc) in
    // callers.
    int rc = ::posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
    int out_fd = temp_fd();
    int err_fd = temp_fd();
    int in_fd = temp_fd();
    // Standard input is always a temporary file, empty unless stdin_text is given, so a child
    // reading it meets end of file instead of the test's terminal.
    if (options.stdin_text) {
        if (::write(in_fd, options.stdin_text->data(), options.stdin_text->size()) < 0) {
            throw std::runtime_error("cannot write stdin");
        }
        ::lseek(in_fd, 0, SEEK_SET);
    }

    pid_t pid = -1;
    int rc = spawn_in_own_group(pid, argv, options, in_fd, out_fd, err_fd);
    ProgramResult result;
    if (rc != 0) {
        result.err = std::string("spawn failed: ") + std::strerror(rc);
        ::close(out_fd);
        ::close(err_fd);
        ::close(in_fd);
        return result;
    }

    // The wait polls every 2 ms rather than blocking, so the deadline is checked between polls.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    int status = 0;
    while (true) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) break;
        // On timeout the whole group is killed through the negative pid, so grandchildren die too;
        // the reap then yields a SIGKILL signal and err begins with "timed out" before the
        // captured stderr.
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
    // Outputs are read only after the child has ended, from the files rather than pipes, so a
    // chatty child never blocks.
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

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so poll never receives a negative timeout, which would make it wait without
// limit.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// Whether any process of group `pgid` still exists (a zombie included).
bool group_exists(pid_t pgid) { return ::kill(-pgid, 0) == 0 || errno == EPERM; }

std::vector<pid_t> group_members(pid_t pgid) {
    std::vector<pid_t> members;
    for (const std::string& name : list_dir("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = std::stoi(name);
        // getpgid fails with -1 for a process that ended meanwhile, which never equals a real
        // group id.
        if (::getpgid(pid) == pgid) members.push_back(pid);
    }
    return members;
}

}  // namespace

LiveProgram::LiveProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    // Orphans of the program come to this process instead of init, which
    // makes "nothing was left behind" checkable and their reaping ours.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Standard input is /dev/null, so a program that reads it sees end of file at once.
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int rc = spawn_in_own_group(m_pid, argv, options, null_fd, out[1], err[1]);
    ::close(null_fd);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends were closed above so that end of file arrives once the program and its
    // descendants close theirs.
    m_out_fd = out[0];
    m_err_fd = err[0];
    if (rc != 0) {
        ::close(m_out_fd);
        ::close(m_err_fd);
        throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
    }
}

LiveProgram::~LiveProgram() {
    ::kill(-m_pid, SIGKILL);
    // Skipped when wait or reap_group already collected the leader, whose pid can no longer be
    // waited for.
    if (!m_status) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // Killed members that were reparented here become our zombies.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // Bounded to five seconds so a group that will not die cannot hang the test's teardown.
    while (group_exists(m_pid) && Clock::now() < deadline) {
        reap_group();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_out_fd >= 0) ::close(m_out_fd);
    if (m_err_fd >= 0) ::close(m_err_fd);
}

// Reads at most one chunk per stream per call; returns false only once both pipes have closed, and
// true on timeout, meaning more may still come.
bool LiveProgram::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{m_out_fd, POLLIN, 0}, {m_err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&m_out, &m_err};
    int* owners[2] = {&m_out_fd, &m_err_fd};
    if (fds[0].fd < 0 && fds[1].fd < 0) return false;
    int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
    if (ready <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        // A hang-up also sets revents; the read then returns 0 and the pipe is closed and marked
        // -1.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buf[65536];
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            sinks[i]->append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(*owners[i]);
            *owners[i] = -1;
        }
    }
    return m_out_fd >= 0 || m_err_fd >= 0;
}

// Returns the text from the stream's cursor through the first match and moves the cursor past it:
// with "a\nwatching\nb" buffered and text "watching\n", it returns "a\nwatching\n" and leaves "b"
// for the next read.
std::optional<std::string> LiveProgram::read_until(Stream stream, std::string_view text,
                                                   std::chrono::milliseconds timeout) {
    const std::string& buffer = stream == Stream::Out ? m_out : m_err;
    std::size_t& cursor = stream == Stream::Out ? m_out_cursor : m_err_cursor;
    auto deadline = Clock::now() + timeout;
    while (true) {
        std::size_t found = buffer.find(text, cursor);
        if (found != std::string::npos) {
            std::string part = buffer.substr(cursor, found + text.size() - cursor);
            cursor = found + text.size();
            return part;
        }
        // nullopt when the deadline passes or both pipes close without the text appearing; what
        // was read stays buffered.
        if (Clock::now() >= deadline || !pump(left_until(deadline))) return std::nullopt;
    }
}

// Always waits the full duration, then returns everything past the cursor, which is how tests
// check that nothing was written.
std::string LiveProgram::read_for(Stream stream, std::chrono::milliseconds duration) {
    auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) {
        // With both pipes closed, sleeping out the rest keeps the wait its fixed length.
        if (!pump(left_until(deadline))) std::this_thread::sleep_for(left_until(deadline));
    }
    const std::string& buffer = stream == Stream::Out ? m_out : m_err;
    std::size_t& cursor = stream == Stream::Out ? m_out_cursor : m_err_cursor;
    std::string part = buffer.substr(cursor);
    cursor = buffer.size();
    return part;
}

std::vector<pid_t> LiveProgram::descendants() const {
    std::vector<pid_t> found;
    std::vector<pid_t> todo = {m_pid};
    while (!todo.empty()) {
        pid_t parent = todo.back();
        todo.pop_back();
        const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
        // Each thread keeps its own children file, so every task of a process is read; a process
        // that ended reads as no children.
        for (const std::string& task : list_dir(tasks)) {
            std::istringstream children(read_file(tasks + "/" + task + "/children"));
            for (pid_t child; children >> child;) {
                found.push_back(child);
                todo.push_back(child);
            }
        }
    }
    // Sorted so two snapshots compare equal with == whatever order /proc listed them in.
    std::sort(found.begin(), found.end());
    return found;
}

void LiveProgram::signal_group(int sig) { ::kill(-m_pid, sig); }

std::optional<ProgramResult> LiveProgram::wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!m_status) {
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Kept so the destructor and later calls do not wait for the reaped pid again.
            m_status = status;
            break;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        // Keeps the pipes drained, so a chatty ending cannot block the program.
        if (!pump(std::min(left_until(deadline), std::chrono::milliseconds(5)))) {
            // Once both pipes are closed, pump returns at once, so this sleep keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The outputs end once every process holding them has ended. Whatever
    // outlives the program holds them longer: that is the caller's finding
    // (wait_for_group_end), so the wait for it is short.
    auto drained = std::min(deadline, Clock::now() + std::chrono::seconds(2));
    // Drains for at most two seconds after the exit, never past the caller's deadline.
    while (Clock::now() < drained && pump(std::min(left_until(drained), std::chrono::milliseconds(50)))) {
    }
    ProgramResult result;
    if (WIFEXITED(*m_status)) result.exit_code = WEXITSTATUS(*m_status);
    if (WIFSIGNALED(*m_status)) result.signal = WTERMSIG(*m_status);
    // Returns everything captured since the start, not only what follows the read cursors.
    result.out = m_out;
    result.err = m_err;
    return result;
}

void LiveProgram::reap_group() {
    int status = 0;
    pid_t r;
    // Waiting on the negative pid reaps any child in the group, including orphans reparented here
    // by the subreaper setting; the leader's status is kept if it turns up.
    while ((r = ::waitpid(-m_pid, &status, WNOHANG)) > 0) {
        if (r == m_pid) m_status = status;
    }
}

// Returns an empty list once the group is gone, else the pids still in it at the deadline, for the
// caller to report.
std::vector<pid_t> LiveProgram::wait_for_group_end(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        reap_group();
        // group_exists counts zombies, so reaping first keeps ended orphans from counting as
        // alive.
        if (!group_exists(m_pid)) return {};
        if (Clock::now() >= deadline) return group_members(m_pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace vorn::test
