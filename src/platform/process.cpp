// Child processes on Linux: posix_spawn with our own PATH lookup, pipes that
// are close-on-exec from birth, poll()-driven capture, and reaping that never
// races the registry of live children used by the interrupt handler.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vorn::platform {

namespace {

constexpr size_t kLineBufferSize = 8192;
constexpr size_t kCaptureChunk = 65536;

// ---- The registry of live children ------------------------------------------
// A fixed table of atomics, because the interrupt handler reads it from signal
// context where neither locks nor allocation are allowed. A child is entered
// before its spawning thread can be interrupted and removed only once it has
// ended but before it is reaped, so a pid in the table is never a recycled one.
constexpr size_t kRegistrySlots = 1024;
static_assert(std::atomic<pid_t>::is_always_lock_free);
std::atomic<pid_t> g_live_children[kRegistrySlots];

void register_child(pid_t pid) {
    for (auto& slot : g_live_children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
    // A full table only means that an interrupt would miss this child; it is
    // still waited for like every other.
}

// Ending for an interrupt races the threads that start children: a child
// being started is not in the table yet, and one started after the table was
// read outlives vorn. So a start counts itself in before it looks at the
// flag, and the handler raises the flag before it looks at the count: either
// the start sees the flag and starts nothing, or the handler waits until the
// new child is in the table.
std::atomic<int> g_starts_in_progress{0};
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void unregister_child(pid_t pid) {
    for (auto& slot : g_live_children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

// Signals whose default action children get back; written only at start-up.
struct ChildDefaults {
    sigset_t set;
    ChildDefaults() {
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
    }
};
ChildDefaults& child_defaults() {
    static ChildDefaults defaults;
    return defaults;
}

// ---- Small helpers ----------------------------------------------------------

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pidfd for `pid`, or -1 where the kernel has none (before Linux 5.3): the
// reads then fall back to waiting for the pipe's end alone.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    return -1;
}

void set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Owns an fd until it is handed over; closes it otherwise.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close_fd(fd); }
    int release() { return std::exchange(fd, -1); }
};

// A pipe whose ends are both close-on-exec from the start, so that no child
// (ours or one spawned by another thread at the same moment) inherits an end
// it was not given: a warm worker holding another's pipe would keep it alive.
// Ends below 3 are moved up, so dup2 onto 0-2 in the child never meets itself.
Expected<void, int> make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(errno);
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    for (Fd* end : {&read_end, &write_end}) {
        if (end->fd < 3) {
            int moved = ::fcntl(end->fd, F_DUPFD_CLOEXEC, 3);
            if (moved < 0) return unexpected(errno);
            close_fd(end->fd);
            end->fd = moved;
        }
    }
    return {};
}

// The PATH search of execvp, done here so that a PATH given in the overrides
// is the one searched (as the child will see it) and so that a missing
// program is reported before anything is started.
Expected<std::string, int> find_program(const SpawnOptions& options) {
    const std::string& name = options.program;
    if (name.empty()) return unexpected(ENOENT);
    if (name.find('/') != std::string::npos) return name;
    const char* path_env = nullptr;
    for (const auto& [key, value] : options.env_overrides) {
        if (key == "PATH") path_env = value.c_str();
    }
    if (!path_env) path_env = std::getenv("PATH");
    std::string_view search = path_env ? path_env : "/bin:/usr/bin";
    int error = ENOENT;
    while (true) {
        size_t colon = search.find(':');
        std::string_view dir = search.substr(0, colon);
        std::string candidate = dir.empty() ? name : std::string(dir) + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            error = EACCES;  // like execvp: keep looking, report this if nothing else is found
        }
        if (colon == std::string_view::npos) break;
        search.remove_prefix(colon + 1);
    }
    return unexpected(error);
}

// The inherited environment with the overrides set on top (a later override
// of the same name wins).
std::vector<std::string> build_environment(const SpawnOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        std::string_view key = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const auto& [k, v] : options.env_overrides) overridden = overridden || k == key;
        if (!overridden) env.emplace_back(entry);
    }
    for (const auto& [key, value] : options.env_overrides) {
        std::string entry = key + "=" + value;
        bool replaced = false;
        for (size_t i = env.size(); i-- > 0 && !replaced;) {
            if (env[i].compare(0, key.size() + 1, key + "=") == 0) {
                env[i] = entry;
                replaced = true;
            }
        }
        if (!replaced) env.push_back(std::move(entry));
    }
    return env;
}

std::vector<char*> as_argv(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

ExitStatus decode_status(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Blocks SIGPIPE on this thread for the scope of a write and swallows the one
// a failed write raised, so that a closed pipe is an error value even where
// the process-wide SIGPIPE ignore of start-up is not in place (tests, tools).
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_was_pending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeBlock() {
        if (m_raised && !m_was_pending) {
            timespec zero{};
            while (sigtimedwait(&m_set, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    void raised() { m_raised = true; }

private:
    sigset_t m_set;
    sigset_t m_old;
    bool m_was_pending = false;
    bool m_raised = false;
};

}  // namespace

std::string os_error_text(int errnum) {
    char buffer[256];
    const char* text = ::strerror_r(errnum, buffer, sizeof buffer);  // the GNU variant
    return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

Expected<std::string> find_executable(const std::string& program) {
    SpawnOptions options;
    options.program = program;
    Expected<std::string, int> found = find_program(options);
    if (!found) return unexpected(os_error_text(found.error()));
    struct stat st;
    if (::stat(found->c_str(), &st) != 0) return unexpected(os_error_text(errno));
    // What exec answers for a directory or a file without the execute bit.
    if (S_ISDIR(st.st_mode) || ::access(found->c_str(), X_OK) != 0) return unexpected(os_error_text(EACCES));
    return std::move(found).value();
}

void restore_default_in_children(int sig) { sigaddset(&child_defaults().set, sig); }

void kill_live_children() {
    for (auto& slot : g_live_children) {
        pid_t pid = slot.load(std::memory_order_relaxed);
        if (pid > 0) ::kill(pid, SIGKILL);
    }
}

void kill_children_for_interrupt() {
    g_interrupted.store(true);
    // A start holds its thread's interrupts blocked, so it never waits on this
    // handler: it finishes in a moment.
    while (g_starts_in_progress.load() != 0) ::sched_yield();
    kill_live_children();
}

Expected<Child> Child::spawn(const SpawnOptions& options) {
    auto program = find_program(options);
    if (!program) return unexpected(os_error_text(program.error()));

    std::vector<std::string> arg_strings;
    arg_strings.reserve(options.args.size() + 1);
    arg_strings.push_back(options.program);
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = as_argv(arg_strings);
    std::vector<std::string> env_strings;
    std::vector<char*> envp;
    if (!options.env_overrides.empty()) {
        env_strings = build_environment(options);
        envp = as_argv(env_strings);
    }

    // Parent ends are kept, child ends are closed when this function returns.
    Fd parent_in, child_in, parent_out, child_out, parent_err, child_err;
    if (options.stdin_mode == Stdio::Pipe) {
        if (auto r = make_pipe(child_in, parent_in); !r) return unexpected(os_error_text(r.error()));
    }
    if (options.stdout_mode == Stdio::Pipe) {
        if (auto r = make_pipe(parent_out, child_out); !r) return unexpected(os_error_text(r.error()));
    }
    if (options.stderr_mode == Stdio::Pipe) {
        if (auto r = make_pipe(parent_err, child_err); !r) return unexpected(os_error_text(r.error()));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto connect = [&](Stdio mode, const Fd& child_end, int target, int null_flags) {
        if (mode == Stdio::Pipe) posix_spawn_file_actions_adddup2(&actions, child_end.fd, target);
        if (mode == Stdio::Null) posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_flags, 0);
    };
    connect(options.stdin_mode, child_in, STDIN_FILENO, O_RDONLY);
    connect(options.stdout_mode, child_out, STDOUT_FILENO, O_WRONLY);
    connect(options.stderr_mode, child_err, STDERR_FILENO, O_WRONLY);
    if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

    // vorn ignores SIGPIPE (and SIGXFSZ, unless its parent already did),
    // and an ignored signal survives exec: give the child the default back.
    // Other dispositions are the user's and stay.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    posix_spawnattr_setsigdefault(&attr, &child_defaults().set);
    posix_spawnattr_setsigmask(&attr, &empty_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // No interrupt between the start and the registry entry, or the handler
    // would miss this child.
    sigset_t interrupts, old_mask;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, &old_mask);
    pid_t pid = -1;
    int rc = EINTR;  // what a start refused during an interrupt reports
    g_starts_in_progress.fetch_add(1);
    if (!g_interrupted.load()) {
        rc = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(),
                           envp.empty() ? environ : envp.data());
        if (rc == 0) register_child(pid);
    }
    g_starts_in_progress.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return unexpected(os_error_text(rc));

    Child child;
    child.m_pid = pid;
    child.m_stdin = parent_in.release();
    child.m_stdout = parent_out.release();
    child.m_stderr = parent_err.release();
    if (child.m_stdout >= 0 || child.m_stderr >= 0) child.m_pidfd = open_pidfd(pid);
    return child;
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_stdin = std::exchange(other.m_stdin, -1);
        m_stdout = std::exchange(other.m_stdout, -1);
        m_stderr = std::exchange(other.m_stderr, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
        m_exited = std::exchange(other.m_exited, false);
        m_status = std::exchange(other.m_status, std::nullopt);
        m_stdout_buffer = std::move(other.m_stdout_buffer);
        m_stdout_pos = std::exchange(other.m_stdout_pos, 0);
        m_stdout_end = std::exchange(other.m_stdout_end, 0);
    }
    return *this;
}

Child::~Child() { release(); }

void Child::release() {
    if (m_pid > 0 && !m_status) {
        kill();
        wait();
    }
    close_fd(m_stdin);
    close_fd(m_stdout);
    close_fd(m_stderr);
    close_fd(m_pidfd);
    m_pid = -1;
}

Expected<void> Child::write_stdin(std::string_view bytes) {
    if (m_stdin < 0) return unexpected(os_error_text(EBADF));
    SigpipeBlock block;
    while (!bytes.empty()) {
        ssize_t n = ::write(m_stdin, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            if (error == EPIPE) block.raised();
            return unexpected(os_error_text(error));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

void Child::close_stdin() { close_fd(m_stdin); }

Expected<std::string> Child::read_stdout_line() {
    VORN_CHECK(m_stdout >= 0, "read_stdout_line needs a piped standard output");
    if (m_stdout_buffer.empty()) m_stdout_buffer.resize(kLineBufferSize);
    std::string line;
    while (true) {
        const char* begin = m_stdout_buffer.data() + m_stdout_pos;
        size_t available = m_stdout_end - m_stdout_pos;
        if (const void* newline = std::memchr(begin, '\n', available)) {
            size_t length = static_cast<size_t>(static_cast<const char*>(newline) - begin) + 1;
            line.append(begin, length);
            m_stdout_pos += length;
            return line;
        }
        line.append(begin, available);
        m_stdout_pos = m_stdout_end = 0;
        if (!m_exited && m_pidfd >= 0) {
            pollfd fds[2] = {{m_stdout, POLLIN, 0}, {m_pidfd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return unexpected(os_error_text(errno));
            }
            if (fds[0].revents == 0) {
                m_exited = true;
                set_nonblocking(m_stdout);
            }
        }
        ssize_t n = ::read(m_stdout, m_stdout_buffer.data(), kLineBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The child has ended and its pipe is empty; whoever still holds
            // the write end is not the child.
            if (errno == EAGAIN && m_exited) return line;
            return unexpected(os_error_text(errno));
        }
        if (n == 0) return line;  // every writer is gone: the child has ended or closed it
        m_stdout_end = static_cast<size_t>(n);
    }
}

Expected<CapturedOutput> Child::capture_and_wait() {
    close_stdin();  // a child waiting for more input would never end
    CapturedOutput result;
    result.out.assign(m_stdout_buffer, m_stdout_pos, m_stdout_end - m_stdout_pos);
    m_stdout_pos = m_stdout_end = 0;

    // Both pipes are drained together: reading one to its end first would
    // deadlock against a child blocked on a full other pipe.
    struct Stream {
        int* fd;
        std::string* sink;
    } streams[2] = {{&m_stdout, &result.out}, {&m_stderr, &result.err}};
    while (m_stdout >= 0 || m_stderr >= 0) {
        pollfd fds[3];
        Stream* owners[3];
        nfds_t count = 0;
        for (auto& s : streams) {
            if (*s.fd < 0) continue;
            fds[count] = {*s.fd, POLLIN, 0};
            owners[count++] = &s;
        }
        nfds_t pipes = count;
        if (!m_exited && m_pidfd >= 0) fds[count++] = {m_pidfd, POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            kill();
            wait();
            return unexpected(os_error_text(error));
        }
        if (count > pipes && fds[pipes].revents != 0) {
            // The child has ended: what it wrote is all in the pipes now, so
            // drain them without waiting for other holders of the write ends.
            m_exited = true;
            for (nfds_t i = 0; i < pipes; ++i) {
                set_nonblocking(fds[i].fd);
                fds[i].revents = POLLIN;
            }
        }
        for (nfds_t i = 0; i < pipes; ++i) {
            if (fds[i].revents == 0) continue;
            std::string& sink = *owners[i]->sink;
            size_t old_size = sink.size();
            sink.resize(old_size + kCaptureChunk);
            ssize_t n = ::read(fds[i].fd, sink.data() + old_size, kCaptureChunk);
            sink.resize(old_size + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n == 0 || (n < 0 && errno == EAGAIN && m_exited)) {
                close_fd(*owners[i]->fd);
                continue;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                int error = errno;
                kill();
                wait();
                return unexpected(os_error_text(error));
            }
        }
    }
    result.status = wait();
    return result;
}

void Child::kill() {
    // Until it is reaped the pid cannot be reused, so this never hits a stranger.
    if (m_pid > 0 && !m_status) ::kill(m_pid, SIGKILL);
}

ExitStatus Child::wait() {
    if (m_status) return *m_status;
    VORN_CHECK(m_pid > 0, "wait() on a child that was never started");
    close_stdin();
    // Wait without reaping, leave the registry, then reap: the interrupt
    // handler may still kill this pid in between, but it cannot be recycled.
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    unregister_child(m_pid);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_status = r == m_pid ? decode_status(status) : ExitStatus{};
    return *m_status;
}

std::optional<ExitStatus> Child::wait_until(std::chrono::steady_clock::time_point deadline) {
    if (m_status) return *m_status;
    VORN_CHECK(m_pid > 0, "wait_until() on a child that was never started");
    while (true) {
        // Looked at without reaping: wait() does that, leaving the registry first.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return wait();  // nothing left to wait for; wait() settles the status
        }
        if (info.si_pid == m_pid) return wait();
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
        // Rounded up, so the last wait does not end just short of the deadline.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        if (m_pidfd >= 0) {
            pollfd fd = {m_pidfd, POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
        } else {
            // No pidfd on this kernel: look again every few milliseconds.
            ::usleep(static_cast<useconds_t>(std::min<long long>(ms, 5) * 1000));
        }
    }
}

Expected<CapturedOutput> run_captured(const SpawnOptions& options) {
    SpawnOptions captured = options;
    captured.stdin_mode = Stdio::Null;
    captured.stdout_mode = Stdio::Pipe;
    captured.stderr_mode = Stdio::Pipe;
    auto child = Child::spawn(captured);
    if (!child) return unexpected(std::move(child).error());
    return child->capture_and_wait();
}

}  // namespace vorn::platform
