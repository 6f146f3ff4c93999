// Helpers of the run pipeline's tests: capturing what a call writes to the
// standard streams (the pipeline prints its banner, summary and messages
// itself), and giving a file a chosen last-write time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vorn::test {

// Sends one standard stream (1 or 2) into a temporary file until text() is
// called, which restores the stream and returns what was written.
class CapturedStream {
public:
    explicit CapturedStream(int fd) : m_fd(fd), m_path(m_dir / "stream") {
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_saved < 0 || file < 0 || ::dup2(file, fd) < 0) ADD_FAILURE() << "cannot capture fd " << fd;
        if (file >= 0) ::close(file);
    }
    ~CapturedStream() { restore(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::string text() {
        restore();
        return read_file(m_path);
    }

private:
    void restore() {
        if (m_saved < 0) return;
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    TempDir m_dir;
    int m_fd;
    std::string m_path;
    int m_saved = -1;
};

// Sets a file's last-write time to `seconds` after 1970-01-01.
inline void set_mtime(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "cannot set the time of " << path;
}

}  // namespace vorn::test
