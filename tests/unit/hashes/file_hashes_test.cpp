// hash_file (the length prefix, one hash per content, no hash for what cannot
// be read) and load_hashes (line ends, the first tab, later lines winning,
// and the files it reads as empty).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "collector/content_hash.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using Sorted = std::map<std::string, std::string>;

// Builds the expected digest with the siphash<1, 3> template directly, so the large-file check
// does not rest on a stored constant.
std::uint64_t siphash13_zero_keys(std::string_view bytes) { return siphash<1, 3>(0, 0, bytes); }

TEST(HashFile, HashesTheLengthPrefixAndTheBytes) {
    test::TempDir dir;
    EXPECT_EQ(hash_file(dir.write("empty", "")), "bd60acb658c79e45");
    EXPECT_EQ(hash_file(dir.write("abc", "abc")), "4aa3e4b34416e6c9");

    // A file large enough for many reads: the prefix is its whole length.
    std::string big(1024 * 1024 + 5, '\0');
    // 131 is odd, so i * 131 % 256 takes all 256 byte values in each run of 256 bytes, and content
    // of every byte value, NUL included, reaches the reader.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 256);
    std::string prefix;
    // The prefix is the length as 8 bytes, lowest byte first: 1048581 is 0x100005, which gives 05
    // 00 10 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) prefix.push_back(static_cast<char>((big.size() >> (8 * i)) & 0xff));
    EXPECT_EQ(hash_file(dir.write("big", big)), hash_text(siphash13_zero_keys(prefix + big)));
}

TEST(HashFile, SameBytesSameHash) {
    test::TempDir dir;
    auto a = hash_file(dir.write("a.py", "import os\n"));
    auto b = hash_file(dir.write("sub/b.py", "import os\n"));
    // One trailing space is enough to change the hash, while a.py and sub/b.py, with the same
    // bytes, share one hash, so the name and directory play no part.
    auto c = hash_file(dir.write("c.py", "import os \n"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    // A 64-bit hash written as 16 characters, as in the fixed values above.
    EXPECT_EQ(a->size(), 16u);
}

// A directory, a missing file and a file under a missing directory all give std::nullopt, not the
// hash of empty content.
TEST(HashFile, NothingToReadGivesNoHash) {
    test::TempDir dir;
    test::make_dirs(dir / "folder");
    EXPECT_EQ(hash_file(dir / "folder"), std::nullopt);
    EXPECT_EQ(hash_file(dir / "missing.py"), std::nullopt);
    EXPECT_EQ(hash_file(dir / "missing/below.py"), std::nullopt);
}

TEST(LoadHashes, ReadsTheRecordedLines) {
    struct Case {
        const char* name;
        std::string text;
        Sorted expected;
    };
    // Each line is a hash, a tab and a path, split at the first tab, with nothing checked. A CR is
    // dropped only right before an LF: h\r1\ta.py\r\r\n keeps one CR in the path, and a last line
    // ending in a bare CR keeps that CR.
    const Case cases[] = {
        {"plain", "bd60acb658c79e45\ta.py\n4aa3e4b34416e6c9\tpkg/b.py\n",
         {{"a.py", "bd60acb658c79e45"}, {"pkg/b.py", "4aa3e4b34416e6c9"}}},
        {"crlf like lf", "h1\ta.py\r\nh2\tb.py\r\n", {{"a.py", "h1"}, {"b.py", "h2"}}},
        {"last line without a line feed", "h1\ta.py\nh2\tb.py", {{"a.py", "h1"}, {"b.py", "h2"}}},
        {"second tab stays in the path", "h1\ta\tb.py\n", {{"a\tb.py", "h1"}}},
        {"line without a tab skipped", "no tab here\nh1\ta.py\n\n", {{"a.py", "h1"}}},
        {"later line wins", "h1\ta.py\nh2\tb.py\nh3\ta.py\n", {{"a.py", "h3"}, {"b.py", "h2"}}},
        {"nothing validated", "\tempty-hash.py\nnot-a-hash\t\n", {{"empty-hash.py", ""}, {"", "not-a-hash"}}},
        {"carriage return only before a line feed", "h\r1\ta.py\r\r\nh2\tb.py\r",
         {{"a.py\r", "h\r1"}, {"b.py\r", "h2"}}},
        {"blanks kept", " h1 \t a.py \n", {{" a.py ", " h1 "}}},
        {"single line feed", "\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        root.write(".vorn/hashes", c.text);
        FileHashes loaded = load_hashes(root.path());
        // Copying into a std::map sorts the entries, so the comparison ignores whatever order
        // FileHashes keeps.
        EXPECT_EQ(Sorted(loaded.begin(), loaded.end()), c.expected) << c.name;
    }
}

TEST(LoadHashes, MissingOrBrokenFilesReadAsEmpty) {
    test::TempDir root;
    EXPECT_TRUE(load_hashes(root.path()).empty());  // no cache directory
    test::make_dirs(root / ".vorn/hashes");
    EXPECT_TRUE(load_hashes(root.path()).empty());  // a directory in its place

    test::TempDir invalid;
    // One unreadable line empties the whole result: the valid first line is dropped too.
    invalid.write(".vorn/hashes", "h1\ta.py\nh2\tb\xff.py\n");
    EXPECT_TRUE(load_hashes(invalid.path()).empty());

    EXPECT_TRUE(load_hashes(root / "missing-rootdir").empty());
}

}  // namespace
}  // namespace vorn
