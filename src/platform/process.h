// Child processes: spawning through posix_spawn with PATH lookup, pipes for the
// standard streams, complete and concurrent capture of both outputs, waiting,
// killing and reaping. Every child started here is reaped: a Child that goes
// out of scope while its process still runs kills it with SIGKILL and waits.
// Live children are also recorded in a process-wide registry so that an
// interrupt (SIGINT/SIGTERM) kills them before vorn itself ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/expected.h"

namespace vorn::platform {

enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
    std::string program;  // a name without '/' is looked up along PATH
    std::vector<std::string> args;  // the arguments after the program name
    std::vector<std::pair<std::string, std::string>> env_overrides;  // set on top of the inherited environment
    std::optional<std::string> cwd;  // working directory; inherited when absent
    Stdio stdin_mode = Stdio::Null;
    Stdio stdout_mode = Stdio::Pipe;
    Stdio stderr_mode = Stdio::Pipe;
};

struct ExitStatus {
    std::optional<int> code;  // absent when the process was ended by a signal
    int signal = 0;           // the terminating signal, or 0
    bool success() const { return code && *code == 0; }
};

struct CapturedOutput {
    ExitStatus status;
    std::string out;  // raw bytes of standard output
    std::string err;  // raw bytes of standard error
};

// Runs a program to its end with an empty standard input and both outputs
// captured (SpawnOptions' stdio fields are ignored). Errors carry the system's
// message followed by " (os error N)".
Expected<CapturedOutput> run_captured(const SpawnOptions& options);

class Child {
public:
    static Expected<Child> spawn(const SpawnOptions& options);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();  // kills and reaps a process that still runs

    pid_t pid() const { return m_pid; }

    // Writes all bytes to the child's standard input (Stdio::Pipe, and not
    // yet closed; otherwise an error). A closed pipe is an error, never a
    // SIGPIPE, even where start-up has not set SIGPIPE to be ignored.
    Expected<void> write_stdin(std::string_view bytes);
    void close_stdin();

    // Reads the child's standard output (Stdio::Pipe only) through a buffer of
    // 8,192 bytes kept across calls: the bytes up to and including the next
    // "\n", or up to the end of the stream. An empty result means end of stream.
    // The stream ends when the child has ended and the pipe is empty, even if
    // a process the child left behind still holds the pipe open.
    Expected<std::string> read_stdout_line();

    // Closes standard input, reads standard output and standard error (those
    // that are piped) to their ends concurrently, then waits for the process.
    // Bytes that read_stdout_line had read ahead come first in `out`.
    Expected<CapturedOutput> capture_and_wait();

    void kill();         // SIGKILL; errors (an already ended process) are ignored
    // Closes standard input, then waits and reaps; later calls return the same
    // status. Neither code nor signal is set when the status cannot be learned.
    ExitStatus wait();
    // Waits and reaps as wait() does, but only until `deadline`: none when
    // the process still runs then. Standard input is left as it is.
    std::optional<ExitStatus> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    Child() = default;
    void release();

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    // Becomes readable when the child ends. A child's pipes stay open as long
    // as anything it started still holds them, so reads poll this as well and
    // take the end of the child as the end of its output.
    int m_pidfd = -1;
    bool m_exited = false;  // the pidfd fired: pipes are drained without blocking
    std::optional<ExitStatus> m_status;
    std::string m_stdout_buffer;  // 8,192 bytes once the first line is read
    size_t m_stdout_pos = 0;      // unread bytes are [m_stdout_pos, m_stdout_end)
    size_t m_stdout_end = 0;
};

// Where a start of `program` would run from: a name without '/' looked up
// along PATH as a start looks it up, a path checked to be an executable file
// that is not a directory. Errors carry the message a start would give. Asks
// the file system only; nothing is started.
Expected<std::string> find_executable(const std::string& program);

// "{strerror(errnum)} (os error {errnum})".
std::string os_error_text(int errnum);

// Makes every child started from now on begin with the default action for
// `sig`, for a signal that vorn ignores for itself (an ignored signal would
// survive exec). SIGPIPE is always among them. Call before threads start.
void restore_default_in_children(int sig);

// Sends SIGKILL to every child started here that has not been reaped yet.
// Async-signal-safe.
void kill_live_children();

// For the interrupt handler installed at start-up, on the way out: from now
// on no child starts (a start fails), a child that another thread is starting
// right now is waited for, and then every live child is killed.
// Async-signal-safe.
void kill_children_for_interrupt();

}  // namespace vorn::platform
