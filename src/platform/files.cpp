// Files and paths on Linux. Reads go through one loop that works for regular
// files, pipes and procfs alike; the UTF-8 decoder is shared by the check and
// the lossy conversion so both agree on what is invalid.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/process.h"

namespace vorn::platform {

namespace {

// ---- UTF-8 ------------------------------------------------------------------

// Length of the valid sequence starting at p[0], or 0 when it is invalid; then
// `bad` is the length of its maximal subpart: the longest prefix of a valid
// sequence (at least 1). The ranges for the second byte reject overlongs
// (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
size_t decode_one(const unsigned char* p, size_t n, size_t& bad) {
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) {
            bad = i;
            return 0;
        }
        unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (p[i] < lo || p[i] > hi) {
            bad = i;
            return 0;
        }
    }
    return length;
}

// Length of the leading run of ASCII bytes, eight at a time.
size_t ascii_prefix(const unsigned char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// ---- Paths --------------------------------------------------------------------

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Expected<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

namespace {

Expected<std::string> read_whole_file(const std::string& path, bool regular_only) {
    // O_NONBLOCK only for the open itself: opening a FIFO that nobody writes
    // would otherwise wait forever. Reads are blocking again below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return unexpected(os_error_text(errno));
    struct stat st;
    const bool have_stat = ::fstat(fd, &st) == 0;
    // Checked on the opened file, so a name swapped for a device or a FIFO
    // after an earlier check cannot feed an endless stream.
    if (regular_only && (!have_stat || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return unexpected(kNotRegularMessage);
    }
    if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The size only sizes the buffer (one byte more, so that the read that
    // meets the end needs no growth): pipes and procfs files report 0 or a
    // guess, so the loop reads until the end whatever fstat said.
    size_t initial = 65536;
    if (have_stat && S_ISREG(st.st_mode) && st.st_size > 0) initial = static_cast<size_t>(st.st_size) + 1;
    std::string data(initial, '\0');
    size_t used = 0;
    while (true) {
        if (used == data.size()) data.resize(data.size() * 2);
        ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return unexpected(os_error_text(error));
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(used);
    return data;
}

}  // namespace

Expected<std::string> read_file(const std::string& path) { return read_whole_file(path, false); }

Expected<std::string> read_regular_file(const std::string& path) { return read_whole_file(path, true); }

bool is_valid_utf8(std::string_view bytes) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    while (i < n) {
        i += ascii_prefix(p + i, n - i);
        if (i == n) break;
        size_t bad = 0;
        size_t length = decode_one(p + i, n - i, bad);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    std::string out;
    out.reserve(n + 16);
    while (i < n) {
        size_t run = ascii_prefix(p + i, n - i);
        size_t bad = 0;
        while (i + run < n) {
            size_t length = decode_one(p + i + run, n - i - run, bad);
            if (length == 0) break;
            run += length;
        }
        out.append(bytes.data() + i, run);
        i += run;
        if (i < n) {
            out.append("\xEF\xBF\xBD");  // U+FFFD
            i += bad;
        }
    }
    return out;
}

std::optional<FileMetadata> metadata(const std::string& path) {
    Expected<FileMetadata> meta = metadata_or_error(path);
    if (!meta) return std::nullopt;
    return std::move(meta).value();
}

Expected<FileMetadata> metadata_or_error(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return unexpected(os_error_text(errno));
    FileMetadata m;
    m.is_directory = S_ISDIR(st.st_mode);
    // Only a real file counts: a FIFO or a device named like a test file
    // would block the reader that opens it, and has no source to parse.
    m.is_regular = S_ISREG(st.st_mode);
    m.size = static_cast<std::uint64_t>(st.st_size);
    m.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m.device = st.st_dev;
    m.inode = st.st_ino;
    return m;
}

std::string current_dir() {
    std::string buffer(PATH_MAX, '\0');
    while (true) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string canonicalize(const std::string& path) {
    std::string joined = path_join(current_dir(), path);
    char* resolved = ::realpath(joined.c_str(), nullptr);
    if (!resolved) return joined;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

Expected<void> write_file_atomic(const std::string& path, std::string_view contents, bool durable) {
    // The temporary name is unique per process, per call and per attempt, and
    // hidden, so a crash leaves at worst a dot-file beside the target.
    static std::atomic<unsigned> counter{0};
    std::string dir = parent_of(path);
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = path_join(dir, "." + base + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) return unexpected(os_error_text(errno));
    }
    auto written = write_all(fd, contents);
    if (written && durable && ::fsync(fd) != 0) written = unexpected(os_error_text(errno));
    if (::close(fd) != 0 && written) written = unexpected(os_error_text(errno));
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = unexpected(os_error_text(errno));
    if (!written) ::unlink(temp.c_str());
    return written;
}

Expected<void> create_dirs(const std::string& path) {
    if (path.empty()) return unexpected(os_error_text(ENOENT));
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == EEXIST) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return unexpected(os_error_text(EEXIST));
    }
    if (error != ENOENT) return unexpected(os_error_text(error));
    std::string parent = parent_of(path);
    if (parent == path || parent == ".") return unexpected(os_error_text(error));
    if (auto made = create_dirs(parent); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return {};  // EEXIST: a racing creator
    return unexpected(os_error_text(errno));
}

}  // namespace vorn::platform
