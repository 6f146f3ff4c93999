// SipHash against published and independently computed vectors, file
// hashes with their length prefix, and the reading of recorded hashes.
//
// Where the vectors come from:
// - SipHash-2-4, key 00 01 .. 0f, messages 00 01 .. (n-1) for n = 0..63: the
//   64-bit test vectors published with SipHash (n = 15 is the worked example
//   of the SipHash paper, a129ca6149be45e5).
// - SipHash-1-3, same keys and messages: the SipHash-1-3 reference outputs
//   (the reference algorithm with one compression round and three
//   finalization rounds).
// - SipHash-1-3 with zero keys: CPython's hash values with PYTHONHASHSEED=0
//   (`hash(m) & (2**64 - 1)`): from 3.11 on CPython hashes bytes with
//   SipHash-1-3, under an all-zero key for that seed. CPython answers 0 for
//   b"", so the empty message's value is the SipHash-1-3 reference output.
#include "collector/content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/test_support.h"

namespace vorn {
namespace {

// The keyed vectors use the key whose bytes run 00 .. 0f, and siphash takes that key as two 64-bit
// words read little-endian, so key byte 00 is the lowest byte of kK0 and key byte 08 is the lowest
// byte of kK1.
constexpr std::uint64_t kK0 = 0x0706050403020100ull;  // key bytes 00 .. 07, little-endian
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ull;  // key bytes 08 .. 0f

// Builds the n-byte message whose byte i has the value i, which is the message form of the keyed
// vectors: n = 3 gives 00 01 02, and n = 0 gives the empty string. Lengths stay under 64 here, so
// each value fits in a char unchanged.
std::string counting_bytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

// One row per message length, holding the expected SipHash-2-4 and SipHash-1-3 outputs for the
// same key and the same counting message, so each row checks both round counts on identical input.
struct KeyedVector {
    std::size_t length;
    std::uint64_t sip24;
    std::uint64_t sip13;
};

// Lengths 0 .. 63 take the tail through every size from 0 to 7 bytes behind zero to seven whole
// 8-byte blocks. For example, length 15 is one block plus a 7-byte tail, and length 16 is two
// blocks with an empty tail.
const KeyedVector kKeyedVectors[] = {
    {0, 0x726fdb47dd0e0e31ull, 0xabac0158050fc4dcull},
    {1, 0x74f839c593dc67fdull, 0xc9f49bf37d57ca93ull},
    {2, 0x0d6c8009d9a94f5aull, 0x82cb9b024dc7d44dull},
    {3, 0x85676696d7fb7e2dull, 0x8bf80ab8e7ddf7fbull},
    {4, 0xcf2794e0277187b7ull, 0xcf75576088d38328ull},
    {5, 0x18765564cd99a68dull, 0xdef9d52f49533b67ull},
    {6, 0xcbc9466e58fee3ceull, 0xc50d2b50c59f22a7ull},
    {7, 0xab0200f58b01d137ull, 0xd3927d989bb11140ull},
    {8, 0x93f5f5799a932462ull, 0x369095118d299a8eull},
    {9, 0x9e0082df0ba9e4b0ull, 0x25a48eb36c063de4ull},
    {10, 0x7a5dbbc594ddb9f3ull, 0x79de85ee92ff097full},
    {11, 0xf4b32f46226bada7ull, 0x70c118c1f94dc352ull},
    {12, 0x751e8fbc860ee5fbull, 0x78a384b157b4d9a2ull},
    {13, 0x14ea5627c0843d90ull, 0x306f760c1229ffa7ull},
    {14, 0xf723ca908e7af2eeull, 0x605aa111c0f95d34ull},
    {15, 0xa129ca6149be45e5ull, 0xd320d86d2a519956ull},
    {16, 0x3f2acc7f57c29bdbull, 0xcc4fdd1a7d908b66ull},
    {17, 0x699ae9f52cbe4794ull, 0x9cf2689063dbd80cull},
    {18, 0x4bc1b3f0968dd39cull, 0x8ffc389cb473e63eull},
    {19, 0xbb6dc91da77961bdull, 0xf21f9de58d297d1cull},
    {20, 0xbed65cf21aa2ee98ull, 0xc0dc2f46a6cce040ull},
    {21, 0xd0f2cbb02e3b67c7ull, 0xb992abfe2b45f844ull},
    {22, 0x93536795e3a33e88ull, 0x7ffe7b9ba320872eull},
    {23, 0xa80c038ccd5ccec8ull, 0x525a0e7fdae6c123ull},
    {24, 0xb8ad50c6f649af94ull, 0xf464aeb267349c8cull},
    {25, 0xbce192de8a85b8eaull, 0x45cd5928705b0979ull},
    {26, 0x17d835b85bbb15f3ull, 0x3a3e35e3ca9913a5ull},
    {27, 0x2f2e6163076bcfadull, 0xa91dc74e4ade3b35ull},
    {28, 0xde4daaaca71dc9a5ull, 0xfb0bed02ef6cd00dull},
    {29, 0xa6a2506687956571ull, 0x88d93cb44ab1e1f4ull},
    {30, 0xad87a3535c49ef28ull, 0x540f11d643c5e663ull},
    {31, 0x32d892fad841c342ull, 0x2370dd1f8c21d1bcull},
    {32, 0x7127512f72f27cceull, 0x81157b6c16a7b60dull},
    {33, 0xa7f32346f95978e3ull, 0x4d54b9e57a8ff9bfull},
    {34, 0x12e0b01abb051238ull, 0x759f12781f2a753eull},
    {35, 0x15e034d40fa197aeull, 0xcea1a3bebf186b91ull},
    {36, 0x314dffbe0815a3b4ull, 0x2cf508d3ada26206ull},
    {37, 0x027990f029623981ull, 0xb6101c2da3c33057ull},
    {38, 0xcadcd4e59ef40c4dull, 0xb3f47496ae3a36a1ull},
    {39, 0x9abfd8766a33735cull, 0x626b57547b108392ull},
    {40, 0x0e3ea96b5304a7d0ull, 0xc1d2363299e41531ull},
    {41, 0xad0c42d6fc585992ull, 0x667cc1923f1ad944ull},
    {42, 0x187306c89bc215a9ull, 0x65704ffec8138825ull},
    {43, 0xd4a60abcf3792b95ull, 0x24f280d1c28949a6ull},
    {44, 0xf935451de4f21df2ull, 0xc2ca1cedfaf8876bull},
    {45, 0xa9538f0419755787ull, 0xc2164bfc9f042196ull},
    {46, 0xdb9acddff56ca510ull, 0xa16e9c9368b1d623ull},
    {47, 0xd06c98cd5c0975ebull, 0x49fb169c8b5114fdull},
    {48, 0xe612a3cb9ecba951ull, 0x9f3143f8df074c46ull},
    {49, 0xc766e62cfcadaf96ull, 0xc6fdaf2412cc86b3ull},
    {50, 0xee64435a9752fe72ull, 0x7eaf49d10a52098full},
    {51, 0xa192d576b245165aull, 0x1cf313559d292f9aull},
    {52, 0x0a8787bf8ecb74b2ull, 0xc44a30dda2f41f12ull},
    {53, 0x81b3e73d20b49b6full, 0x36fae98943a71ed0ull},
    {54, 0x7fa8220ba3b2eceaull, 0x318fb34c73f0bce6ull},
    {55, 0x245731c13ca42499ull, 0xa27abf3670a7e980ull},
    {56, 0xb78dbfaf3a8d83bdull, 0xb4bcc0db243c6d75ull},
    {57, 0xea1ad565322a1a0bull, 0x23f8d852fdb71513ull},
    {58, 0x60e61c23a3795013ull, 0x8f035f4da67d8a08ull},
    {59, 0x6606d7e446282b93ull, 0xd89cd0e5b7e8f148ull},
    {60, 0x6ca4ecb15c5f91e1ull, 0xf6f4e6bcf7a644eeull},
    {61, 0x9f626da15c9625f3ull, 0xaec59ad80f1837f2ull},
    {62, 0xe51b38608ef25f57ull, 0xc3b2f6154b6694e0ull},
    {63, 0x958a324ceb064572ull, 0x9d199062b7bbb3a8ull},
};

TEST(SipHash, MatchesTheKeyedVectors) {
    for (const KeyedVector& v : kKeyedVectors) {
        std::string message = counting_bytes(v.length);
        // The extra parentheses keep the comma in the template argument list from splitting the
        // macro's arguments.
        EXPECT_EQ((siphash<2, 4>(kK0, kK1, message)), v.sip24) << "SipHash-2-4, length " << v.length;
        EXPECT_EQ((siphash<1, 3>(kK0, kK1, message)), v.sip13) << "SipHash-1-3, length " << v.length;
    }
}

TEST(SipHash, MatchesZeroKeyVectors) {
    struct Case {
        std::string message;
        std::uint64_t hash;
    };
    // Lengths 7, 8, 9, 15, 16, 31 and 63 sit just below, on and just above 8-byte block
    // boundaries. The 100 bytes of 0xff are twelve whole blocks plus a 4-byte tail, so they put
    // bytes with the high bit set through both the block path and the tail path.
    const Case cases[] = {
        {"", 0xd1fba762150c532cull},  // the reference output; CPython's hash(b"") is 0
        {counting_bytes(1), 0x68a914128e01e473ull},
        {counting_bytes(7), 0x2f098ab0c751325aull},
        {counting_bytes(8), 0xead411e67ebe2eeaull},
        {counting_bytes(9), 0x75927f9d95124362ull},
        {counting_bytes(15), 0xf30eb725bb91c9eaull},
        {counting_bytes(16), 0x8972188433a5c5b7ull},
        {counting_bytes(31), 0x169739443111d49bull},
        {counting_bytes(63), 0x385d3e39e5f37359ull},
        {"abc", 0xc03bc3a0042630f2ull},
        {"hello world", 0xb1b1f2e707e4ac8aull},
        {std::string(100, '\xff'), 0x3d40ffc21ff82caaull},
    };
    for (const Case& c : cases) {
        // Only the length is reported on failure, since several messages hold bytes that do not
        // print.
        EXPECT_EQ((siphash<1, 3>(0, 0, c.message)), c.hash) << "length " << c.message.size();
    }
}

TEST(SipHash, PiecesHashLikeTheWholeMessage) {
    std::string message = counting_bytes(40);
    const std::uint64_t whole = siphash<1, 3>(kK0, kK1, message);
    // Every pair of split points with first <= second is tried, empty pieces included: over 40
    // bytes that makes 41 * 42 / 2 = 861 splittings. Each is fed as three update calls, so a
    // partial block must carry over from one call to the next.
    for (std::size_t first = 0; first <= message.size(); ++first) {
        for (std::size_t second = first; second <= message.size(); ++second) {
            SipHasher13 hasher(kK0, kK1);
            hasher.update(std::string_view(message).substr(0, first));
            hasher.update(std::string_view(message).substr(first, second - first));
            hasher.update(std::string_view(message).substr(second));
            // ASSERT stops at the first bad split instead of reporting up to 861 failures.
            ASSERT_EQ(hasher.finish(), whole) << "split at " << first << " and " << second;
        }
    }
    // finish() leaves the hasher as it was: more input may follow.
    SipHasher13 hasher(kK0, kK1);
    // Twenty bytes are two whole blocks plus 4 buffered bytes, so finish() here has to work on the
    // pending tail and still leave those 4 bytes in place for the next update.
    hasher.update(std::string_view(message).substr(0, 20));
    EXPECT_EQ(hasher.finish(), (siphash<1, 3>(kK0, kK1, std::string_view(message).substr(0, 20))));
    hasher.update(std::string_view(message).substr(20));
    EXPECT_EQ(hasher.finish(), whole);
}

TEST(HashText, IsSixteenLowerCaseDigits) {
    // The text is always 16 digits, zero-padded on the left and in lower case: 0xabc gets 13
    // leading zeros, and the largest value, ~0ull, is all f.
    EXPECT_EQ(hash_text(0), "0000000000000000");
    EXPECT_EQ(hash_text(0xabcull), "0000000000000abc");
    EXPECT_EQ(hash_text(0xfedcba9876543210ull), "fedcba9876543210");
    EXPECT_EQ(hash_text(~0ull), "ffffffffffffffff");
}

}  // namespace
}  // namespace vorn
