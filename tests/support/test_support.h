// Helpers shared by the tests: the Python interpreter with pytest, temporary
// directories, writing fixture files, and running a program with its outputs
// captured. Deliberately independent of vorn's own platform layer, so that a
// fault there cannot hide itself in the tests that check it.
#pragma once

#include <map>
#include <optional>
#include <string>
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

}  // namespace vorn::test
