// Files and paths: whole-file reads, UTF-8 checks and lossy conversion,
// metadata that follows symbolic links, canonical paths, the current
// directory, and writes that never leave a half-written file behind.
// Paths are byte strings, as the kernel sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace vorn::platform {

inline constexpr std::string_view kInvalidUtf8Message = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNotRegularMessage = "not a regular file";

// The whole file as bytes (also for pipes and procfs files, whose size is not
// known up front). Errors read "{system message} (os error N)".
Expected<std::string> read_file(const std::string& path);
// The same for a regular file only (after links are followed): a device, a
// FIFO or a directory gives the error kNotRegularMessage without being read,
// so a name that leads to /dev/zero cannot make a reader wait or grow forever.
Expected<std::string> read_regular_file(const std::string& path);

bool is_valid_utf8(std::string_view bytes);
// Each maximal invalid subpart becomes one U+FFFD, as Python's
// errors="replace" does.
std::string to_utf8_lossy(std::string_view bytes);

struct FileMetadata {
    bool is_regular = false;    // after links are followed: a regular file (not a FIFO, device or socket)
    bool is_directory = false;  // after links are followed
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;  // last write, nanoseconds since the epoch
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Metadata following symbolic links; absent when the path does not exist
// (or cannot be examined).
std::optional<FileMetadata> metadata(const std::string& path);
// The same, or why the path cannot be examined ("{system message} (os error N)").
Expected<FileMetadata> metadata_or_error(const std::string& path);

// The current directory, or the empty path when it cannot be read (it was
// removed, or is not reachable), which joins as "relative to it".
std::string current_dir();

// Joins `path` to the current directory (unchanged when absolute) and resolves
// it with realpath; when that fails, returns the joined path unchanged.
std::string canonicalize(const std::string& path);

// Writes `contents` to a temporary file beside `path` and renames it over
// `path`, so readers see the old or the new file, never a part. `durable`
// adds an fsync before the rename (survives a power cut, costs a disk flush).
// On failure the temporary file is removed and `path` is left as it was.
Expected<void> write_file_atomic(const std::string& path, std::string_view contents, bool durable = false);

// Creates a directory and its missing parents.
Expected<void> create_dirs(const std::string& path);

}  // namespace vorn::platform
