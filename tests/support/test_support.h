// Helpers shared by the tests: the Python interpreter with pytest, temporary
// directories, writing fixture files, and running a program with its outputs
// captured, or left running and talked to. Deliberately independent of vorn's
// own platform layer, so that a fault there cannot hide itself in the tests
// that check it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

// The interpreter with pytest, pytest-xdist and coverage: $VORN_TEST_PYTHON,
// else the one found when the build was configured (Debian's /usr/bin/python3).
std::string test_python();

// Path of a file or folder under tests/fixtures.
std::string fixture_path(const std::string& relative);

// The built vorn executable (for end-to-end tests).
std::string vorn_executable();

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    // Path of `relative` inside the directory.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }
    // Writes a file (creating parent directories) and returns its path.
    std::string write(const std::string& relative, const std::string& contents) const;

private:
    std::string m_path;
};

void write_file(const std::string& path, const std::string& contents);
std::string read_file(const std::string& path);
void make_dirs(const std::string& path);
// The names in a directory, sorted, without "." and ".."; empty when it cannot be listed.
std::vector<std::string> list_dir(const std::string& path);
// A file under /proc, read with plain system calls. None when the process or
// thread it belongs to is gone: one that ends between the listing, the open and
// the read makes them fail with ENOENT or ESRCH (which a stream turns into an
// exception, or into a short text without a word). Any other failure throws.
std::optional<std::string> read_proc_file(const std::string& path);
// The processes listed in /proc, by ID; some may have ended since.
std::vector<pid_t> listed_processes();
// Copies a fixture tree (tests/fixtures/<name>) into `dest`.
void copy_tree(const std::string& from, const std::string& dest);

struct ProgramResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::optional<std::string> cwd;
    std::map<std::string, std::string> env;  // set on top of the inherited environment
    std::optional<std::string> stdin_text;
    int timeout_seconds = 300;  // the child is killed after this long
};

// Runs argv[0] (looked up along PATH) with the rest as arguments.
ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Runs the built vorn executable.
ProgramResult run_vorn(const std::vector<std::string>& args, const ProgramOptions& options = {});

// A program left running while the test talks to it: its outputs are read as
// they come, and it can be signalled like a terminal's Ctrl-C signals a job.
// It runs in a process group of its own, and the test process becomes a
// subreaper, so whatever the program leaves behind when it ends is reparented
// here, where it can be found and ended. Every wait is bounded. The
// destructor kills the whole group and reaps it. Takes `cwd` and `env` of the
// options; standard input is empty.
class LiveProgram {
public:
    enum class Stream { Out, Err };

    explicit LiveProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    pid_t pid() const { return m_pid; }

    // Reads until `text` appears in the stream after its cursor, and returns
    // what lies from the cursor to the end of `text`, moving the cursor past
    // it. None when the time runs out or the program's outputs end first.
    std::optional<std::string> read_until(Stream stream, std::string_view text, std::chrono::milliseconds timeout);
    // Reads for the whole of `duration` (to see that nothing comes), then
    // returns what arrived after the stream's cursor and moves it to the end.
    std::string read_for(Stream stream, std::chrono::milliseconds duration);
    // Everything read from the stream so far.
    const std::string& text(Stream stream) const { return stream == Stream::Out ? m_out : m_err; }

    // The processes below the program (children, their children, ...).
    std::vector<pid_t> descendants() const;

    // Sends `sig` to every process of the group.
    void signal_group(int sig);
    // Waits for the program to end, reading the rest of its outputs; the
    // exit code (-1 after a signal) and signal land in the result, with all
    // output read. None when it is still running after `timeout`.
    std::optional<ProgramResult> wait(std::chrono::milliseconds timeout);
    // Waits until no process of the group is left (reaping those reparented
    // here); returns the ones still there after `timeout`.
    std::vector<pid_t> wait_for_group_end(std::chrono::milliseconds timeout);

private:
    // Reads what is there within `timeout`; false once both outputs ended.
    bool pump(std::chrono::milliseconds timeout);
    void reap_group();

    pid_t m_pid = -1;
    int m_out_fd = -1;
    int m_err_fd = -1;
    std::string m_out;
    std::string m_err;
    std::size_t m_out_cursor = 0;
    std::size_t m_err_cursor = 0;
    std::optional<int> m_status;  // the waitpid status once reaped
};

}  // namespace vorn::test
