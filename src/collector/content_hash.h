// Content hashes of files, for changed-first ordering and the --changed
// selection: SipHash (the keyed 64-bit hash of Aumasson and Bernstein, with
// its round counts as template parameters), `hash_file`, which hashes one
// file's length and bytes with SipHash-1-3 under zero keys, and
// `load_hashes`, which reads back the hashes the previous run recorded in the
// cache directory. The cache files themselves are written by
// runner/cache_files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {

// SipHash-C-D: C compression rounds per message word, D finalization rounds.
// A message may arrive in pieces: "ab" then "c" hashes as "abc".
template <int C, int D>
class SipHasher {
public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

    void update(std::string_view bytes);
    // The hash of everything given so far; the hasher itself is unchanged.
    std::uint64_t finish() const;

private:
    std::uint64_t m_v[4];
    std::uint64_t m_tail = 0;       // bytes of the unfinished word, little-endian
    std::size_t m_tail_length = 0;  // 0..7
    std::uint64_t m_length = 0;     // bytes so far; the low byte goes into the last word
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

// The hash of one whole message.
template <int C, int D>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    SipHasher<C, D> hasher(k0, k1);
    hasher.update(bytes);
    return hasher.finish();
}

// Rootdir-relative path ("/" separators) to its hash text.
using FileHashes = std::unordered_map<std::string, std::string>;

// The cache directory inside rootdir and the file of recorded hashes in it.
inline constexpr std::string_view kCacheDirName = ".vorn";
std::string cache_dir_path(const std::string& rootdir);
std::string hashes_file_path(const std::string& rootdir);

// 16 lower-case hexadecimal digits, most significant first.
std::string hash_text(std::uint64_t hash);

// The hash text of a file: SipHash-1-3 with zero keys over the byte count as
// 8 bytes little-endian, then the bytes. None when the file cannot be read
// (missing, a directory, no permission).
std::optional<std::string> hash_file(const std::string& path);

// One step over the lines of a cache file: the next line of `rest`, which
// loses it. A line ends at "\n", and a "\r" right before it goes with it;
// text after the last "\n" is a last line when not empty. None at the end.
std::optional<std::string_view> next_cache_line(std::string_view& rest);

// "hash<TAB>path" lines: the text before the first tab is the hash, the whole
// rest the path; a line without a tab is skipped and nothing is validated. A
// later line replaces an earlier one with the same path.
FileHashes parse_hashes(std::string_view text);

// The hashes recorded in rootdir/.vorn/hashes; empty when the file is missing,
// unreadable or not valid UTF-8.
FileHashes load_hashes(const std::string& rootdir);

}  // namespace vorn
