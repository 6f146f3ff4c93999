// SipHash's state of four words and its SipRound, file hashing with one read,
// and the reading of the recorded hashes. Only the two round counts vorn uses
// are instantiated.
#include "collector/content_hash.h"

#include <bit>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"

namespace vorn {

namespace {

// Reads eight bytes as a little-endian word on any host; memcpy also avoids an unaligned load from
// the middle of a buffer.
inline std::uint64_t load_le64(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The state lives in locals while a run of words is compressed, so that the
// compiler keeps it in registers.
struct SipState {
    std::uint64_t v0, v1, v2, v3;

    // One SipRound: add, rotate and xor steps mix the pairs (v0, v1) and (v2, v3), then each pair
    // is folded into the other.
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    template <int Rounds>
    void rounds() {
        for (int i = 0; i < Rounds; ++i) round();
    }

    // The word enters v3 before the C rounds and v0 after them, so each message word touches both
    // ends of the state.
    template <int C>
    void compress(std::uint64_t word) {
        v3 ^= word;
        rounds<C>();
        v0 ^= word;
    }
};

}  // namespace

template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t k0, std::uint64_t k1)
    // The initialization constants spell "somepseudorandomlygeneratedbytes".
    : m_v{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull} {}

template <int C, int D>
void SipHasher<C, D>::update(std::string_view bytes) {
    // Counted here, before any early return, so bytes that only reach the tail still count toward
    // the final length byte.
    m_length += bytes.size();
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    // Nothing is compressed before the return at the end of the tail loop, so returning there
    // without writing back leaves m_v correct.
    SipState s{m_v[0], m_v[1], m_v[2], m_v[3]};
    // First complete a word that the previous piece left unfinished.
    if (m_tail_length > 0) {
        while (m_tail_length < 8 && n > 0) {
            // Each byte goes into the next free byte position: with three bytes held, the fourth
            // is shifted left by 24.
            m_tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(*p++)) << (8 * m_tail_length++);
            --n;
        }
        if (m_tail_length < 8) return;
        s.compress<C>(m_tail);
        m_tail = 0;
        m_tail_length = 0;
    }
    for (; n >= 8; p += 8, n -= 8) s.compress<C>(load_le64(p));
    // Fewer than 8 bytes remain and the tail is empty at this point, so m_tail_length stays within
    // 0..7.
    for (std::size_t i = 0; i < n; ++i) {
        m_tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * m_tail_length++);
    }
    m_v[0] = s.v0;
    m_v[1] = s.v1;
    m_v[2] = s.v2;
    m_v[3] = s.v3;
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const {
    SipState s{m_v[0], m_v[1], m_v[2], m_v[3]};
    // The tail fills the low bytes and byte 7 is always free; the shift keeps only the length's
    // low byte there. For an 11-byte message the tail holds 3 bytes and the top byte is 0x0b.
    s.compress<C>(m_tail | (m_length << 56));
    s.v2 ^= 0xff;
    s.rounds<D>();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The member definitions live in this file, so only these two round counts link; another
// SipHasher<C, D> needs its own line here.
template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

std::string cache_dir_path(const std::string& rootdir) { return platform::path_join(rootdir, kCacheDirName); }

std::string hashes_file_path(const std::string& rootdir) {
    return platform::path_join(cache_dir_path(rootdir), "hashes");
}

std::string hash_text(std::uint64_t hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, four bits at a time: 0x1f becomes "000000000000001f".
    for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
    return text;
}

std::optional<std::string> hash_file(const std::string& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return std::nullopt;
    // For a 300-byte file the prefix is 0x2c, 0x01, then six zero bytes.
    char prefix[8];
    std::uint64_t length = bytes->size();
    for (char& byte : prefix) {
        byte = static_cast<char>(length & 0xff);
        length >>= 8;
    }
    SipHasher13 hasher;
    hasher.update(std::string_view(prefix, sizeof prefix));
    hasher.update(*bytes);
    return hash_text(hasher.finish());
}

std::optional<std::string_view> next_cache_line(std::string_view& rest) {
    // Because of this check, text ending in "\n" yields no empty last line.
    if (rest.empty()) return std::nullopt;
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        std::string_view last = rest;
        rest = {};
        return last;
    }
    std::string_view line = rest.substr(0, end);
    // Lines written with CRLF endings read the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest.remove_prefix(end + 1);
    return line;
}

FileHashes parse_hashes(std::string_view text) {
    FileHashes hashes;
    while (auto line_step = next_cache_line(text)) {
        std::string_view line = *line_step;
        std::size_t tab = line.find('\t');
        // Note that a path may itself contain tabs; only the first tab splits the line.
        if (tab == std::string_view::npos) continue;
        hashes.insert_or_assign(std::string(line.substr(tab + 1)), std::string(line.substr(0, tab)));
    }
    return hashes;
}

FileHashes load_hashes(const std::string& rootdir) {
    auto text = platform::read_regular_file(hashes_file_path(rootdir));
    if (!text || !platform::is_valid_utf8(*text)) return {};
    return parse_hashes(*text);
}

}  // namespace vorn
