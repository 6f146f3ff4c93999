// The cache files: matching node IDs against recorded failures, reading
// "lastfailed", the two merges and their exact file texts, ".gitignore", and
// writes that fail (no directory can be made, a full disk) without a word and
// without harming the file already there.
#include "runner/cache_files.h"

#include "collector/content_hash.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vorn {
namespace {

using Texts = std::vector<std::string>;

TEST(NodeIdMatches, ComparesBytesExactly) {
    struct Case {
        const char* collected;
        const char* recorded;
        bool matches;
    };
    const Case cases[] = {
        {"a.py::t", "a.py::t", true},
        {"tests/a.py::t", "a.py::t", true},      // recorded relative to a deeper directory
        {"a.py::t", "a.py::t[1]", true},         // the recorded test was one parametrized case
        {"a.py::t", "a.py::t[", true},
        {"a.py::t", "a.py::t2", false},
        {"a.py::t", "a.py::t::x", false},
        {"xa.py::t", "a.py::t", true},           // no boundary rule for the suffix
        {"a.py::T", "a.py::t", false},           // case-sensitive
        {"a.py::t[1]", "a.py::t", false},        // a parametrized node ID does not match its plain name
        {"a.py::t[1]", "t[1]", true},
        {"b/a.py::t", "a.py::t[x]", false},      // the '[' rule needs a prefix, not a suffix
        {"a.py::t", "", true},                   // the empty text is a suffix of everything
        {"", "[x]", true},
        {"", "x", false},
        {"a.py::t\xc3\xa9", "\xc3\xa9", true},
        // A bare path: the record of a file that failed to import.
        {"tests/a.py::t", "tests/a.py", true},
        {"tests/a.py::C::t[1]", "tests/a.py", true},
        {"tests/a.py::t", "a.py", true},         // recorded relative to a deeper directory
        {"tests/xa.py::t", "a.py", false},       // a path ends at a '/'
        {"tests/a.py::t", "tests", false},
        {"tests/a.py::t", "tests/a.p", false},
        {"tests/a.pyc::t", "tests/a.py", false},
        {"tests/a.py", "tests/a.py", true},
        {"other/a.py::t", "tests/a.py", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node_id_matches(c.collected, c.recorded), c.matches)
            << "collected " << c.collected << ", recorded " << c.recorded;
    }
}

TEST(ReadLastfailed, KeepsEveryLineWithText) {
    struct Case {
        const char* name;
        std::string text;
        Texts expected;
    };
    const Case cases[] = {
        {"lf", "a.py::t\nb.py::u\n", {"a.py::t", "b.py::u"}},
        {"crlf like lf", "a.py::t\r\nb.py::u\r\n", {"a.py::t", "b.py::u"}},
        {"last entry without a line feed", "a.py::t\nb.py::u", {"a.py::t", "b.py::u"}},
        {"blank lines skipped", "\n\na.py::t\n \t\n\r\n", {"a.py::t"}},
        // U+00A0, U+3000 and U+2028 are White_Space; U+200B (zero width space) is not.
        {"unicode white space only", "\xc2\xa0\xe3\x80\x80\n\xe2\x80\xa8\na.py::t\n\xe2\x80\x8b\n",
         {"a.py::t", "\xe2\x80\x8b"}},
        {"surrounding blanks kept", "  a.py::t \t\n\xc2\xa0" "b.py::u\n", {"  a.py::t \t", "\xc2\xa0" "b.py::u"}},
        {"duplicates kept", "a.py::t\na.py::t\n", {"a.py::t", "a.py::t"}},
        {"lone carriage return kept", "a.py::t\r\rb\n", {"a.py::t\r\rb"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        root.write(".vorn/lastfailed", c.text);
        EXPECT_EQ(read_lastfailed(root.path()), c.expected) << c.name;
    }
}

TEST(ReadLastfailed, MissingOrBrokenFilesReadAsEmpty) {
    test::TempDir root;
    EXPECT_EQ(read_lastfailed(root.path()), Texts{});
    test::make_dirs(root / ".vorn/lastfailed");
    EXPECT_EQ(read_lastfailed(root.path()), Texts{});

    test::TempDir invalid;
    invalid.write(".vorn/lastfailed", "a.py::t\nb.py::\xc3(\n");
    EXPECT_EQ(read_lastfailed(invalid.path()), Texts{});
}

// A cache name that leads to a device or a FIFO (a project can hold such a
// link) reads as empty at once instead of as an endless or blocking stream.
TEST(CacheReads, FilesThatAreNotRegularReadAsEmpty) {
    test::TempDir endless;
    test::make_dirs(endless / ".vorn");
    ASSERT_EQ(::symlink("/dev/zero", (endless / ".vorn/lastfailed").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (endless / ".vorn/hashes").c_str()), 0);
    EXPECT_EQ(read_lastfailed(endless.path()), Texts{});
    EXPECT_TRUE(load_hashes(endless.path()).empty());

    test::TempDir fifo;
    test::make_dirs(fifo / ".vorn");
    ASSERT_EQ(::mkfifo((fifo / ".vorn/lastfailed").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((fifo / ".vorn/hashes").c_str(), 0644), 0);
    // A writer that never writes would block a reader that took the FIFO for a file.
    int writer = ::open((fifo / ".vorn/lastfailed").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(read_lastfailed(fifo.path()), Texts{});
    ::close(writer);
    writer = ::open((fifo / ".vorn/hashes").c_str(), O_RDWR);
    EXPECT_TRUE(load_hashes(fifo.path()).empty());
    ::close(writer);

    // The rewrite replaces the name with a regular file.
    write_lastfailed(endless.path(), {}, {}, {"a.py::t"});
    EXPECT_EQ(read_lastfailed(endless.path()), Texts{"a.py::t"});
}

TEST(WriteLastfailed, MergesWithThePreviousList) {
    struct Case {
        const char* name;
        Texts previous;
        Texts run_paths;
        Texts failures;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing at all gives an empty file", {}, {"a.py"}, {}, ""},
        {"failures in reported order", {}, {"a.py", "b.py"}, {"b.py::u", "a.py::t"}, "b.py::u\na.py::t\n"},
        {"entries of files that ran are dropped", {"a.py::t", "b.py::u"}, {"a.py"}, {}, "b.py::u\n"},
        {"a failure again moves to the end", {"a.py::t", "b.py::u"}, {"a.py"}, {"a.py::t"}, "b.py::u\na.py::t\n"},
        {"an entry reported relative to another directory survives in place",
         {"a.py::t", "c.py::v"}, {"tests/a.py"}, {"tests/a.py::x", "a.py::t"}, "a.py::t\nc.py::v\ntests/a.py::x\n"},
        {"old duplicates stay, new ones are not added", {"b.py::u", "b.py::u"}, {"a.py"},
         {"b.py::u", "a.py::t", "a.py::t"}, "b.py::u\nb.py::u\na.py::t\n"},
        {"the prefix is the whole path and '::'", {"a.py::t", "a.pyx::t", "xa.py::t"}, {"a.py"}, {},
         "a.pyx::t\nxa.py::t\n"},
        // A file that failed to import is recorded as its path alone.
        {"the bare path of a file that ran is dropped", {"a.py", "a.pyx", "b.py", "a"}, {"a.py"}, {},
         "a.pyx\nb.py\na\n"},
        {"a file that fails to import again stays once", {"a.py"}, {"a.py"}, {"a.py"}, "a.py\n"},
        {"a class test of a file that ran", {"pkg/a.py::C::t[1]"}, {"pkg/a.py"}, {}, ""},
        {"a path that holds '::'", {"odd::name.py::t", "odd::x"}, {"odd::name.py"}, {}, "odd::x\n"},
        {"blanks of an entry are its own", {" a.py::t"}, {"a.py"}, {}, " a.py::t\n"},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        write_lastfailed(root.path(), c.previous, c.run_paths, c.failures);
        EXPECT_EQ(test::read_file(root / ".vorn/lastfailed"), c.expected) << c.name;
    }
}

TEST(WriteLastfailed, RoundTripsThroughReadLastfailed) {
    test::TempDir root;
    write_lastfailed(root.path(), {}, {"a.py", "b.py"}, {"a.py::t[1]", "b.py::C::u"});
    Texts read = read_lastfailed(root.path());
    EXPECT_EQ(read, (Texts{"a.py::t[1]", "b.py::C::u"}));
    write_lastfailed(root.path(), read, {"a.py"}, {});
    EXPECT_EQ(read_lastfailed(root.path()), Texts{"b.py::C::u"});
}

TEST(WriteLastfailed, CreatesTheDirectoryAndGitignoreOnce) {
    test::TempDir dir;
    const std::string root = dir / "not/yet/there";
    write_lastfailed(root, {}, {}, {"a.py::t"});
    EXPECT_EQ(test::list_dir(root + "/.vorn"), (Texts{".gitignore", "lastfailed"}));
    EXPECT_EQ(test::read_file(root + "/.vorn/.gitignore"), "*\n");
    EXPECT_EQ(test::read_file(root + "/.vorn/lastfailed"), "a.py::t\n");

    // An existing .gitignore, whatever it holds, is never touched.
    test::write_file(root + "/.vorn/.gitignore", "lastfailed\n");
    write_lastfailed(root, {}, {}, {});
    EXPECT_EQ(test::read_file(root + "/.vorn/.gitignore"), "lastfailed\n");
    EXPECT_EQ(test::read_file(root + "/.vorn/lastfailed"), "");
}

TEST(WriteHashes, MergesWithTheFileAsItIsNow) {
    test::TempDir root;
    root.write(".vorn/hashes", "1111111111111111\tgone.py\n2222222222222222\ta.py\n");
    write_hashes(root.path(), {{"a.py", "3333333333333333"}, {"b.py", "0000000000000000"}});
    // Sorted as whole lines: by hash first, then path.
    EXPECT_EQ(test::read_file(root / ".vorn/hashes"),
              "0000000000000000\tb.py\n1111111111111111\tgone.py\n3333333333333333\ta.py\n");
    FileHashes loaded = load_hashes(root.path());
    EXPECT_EQ((std::map<std::string, std::string>(loaded.begin(), loaded.end())),
              (std::map<std::string, std::string>{
                  {"a.py", "3333333333333333"}, {"b.py", "0000000000000000"}, {"gone.py", "1111111111111111"}}));
    // No .gitignore check for this file.
    EXPECT_EQ(test::list_dir(root / ".vorn"), Texts{"hashes"});
}

TEST(WriteHashes, SortsLinesByTheirBytes) {
    test::TempDir root;
    write_hashes(root.path(), {{"b.py", "h"}, {"a.py", "h"}, {"\xc3\xa9.py", "h"}, {"Z.py", "h"}, {"a", "h\xc3\xa9"}});
    EXPECT_EQ(test::read_file(root / ".vorn/hashes"), "h\tZ.py\nh\ta.py\nh\tb.py\nh\t\xc3\xa9.py\nh\xc3\xa9\ta\n");
}

TEST(WriteHashes, NothingHashedGivesOneLineFeed) {
    test::TempDir root;
    write_hashes(root.path(), {});
    EXPECT_EQ(test::read_file(root / ".vorn/hashes"), "\n");
    EXPECT_TRUE(load_hashes(root.path()).empty());
}

TEST(CacheWrites, NoDirectoryToWriteIntoIsPassedOver) {
    test::TempDir dir;
    // A rootdir below a regular file: no directory can be made there, even by root.
    const std::string file = dir.write("plain-file", "keep");
    write_lastfailed(file + "/root", {}, {}, {"a.py::t"});
    write_hashes(file + "/root", {{"a.py", "0000000000000000"}});
    EXPECT_EQ(test::read_file(file), "keep");

    // A regular file where the cache directory belongs.
    const std::string root = dir / "project";
    test::write_file(root + "/.vorn", "not a directory");
    write_lastfailed(root, {}, {}, {"a.py::t"});
    write_hashes(root, {{"a.py", "0000000000000000"}});
    EXPECT_EQ(test::read_file(root + "/.vorn"), "not a directory");
    EXPECT_EQ(test::list_dir(root), Texts{".vorn"});
    EXPECT_EQ(read_lastfailed(root), Texts{});
}

// Runs `body` in a child process whose file size limit is `limit` bytes, so
// that every write past it fails as on a full disk (root is bound by the
// limit too). Returns the child's exit status.
template <typename Body>
int with_file_size_limit(rlim_t limit, Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing
        rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(CacheWrites, AFullDiskLeavesTheOldFilesWhole) {
    test::TempDir root;
    const std::string old_hashes = "1111111111111111\ta.py\n";
    const std::string old_failed = "a.py::t\n";
    root.write(".vorn/hashes", old_hashes);
    root.write(".vorn/lastfailed", old_failed);
    root.write(".vorn/.gitignore", "*\n");

    FileHashes many;
    for (int i = 0; i < 1000; ++i) many["module_" + std::to_string(i) + ".py"] = "0123456789abcdef";
    Texts failures;
    for (int i = 0; i < 1000; ++i) failures.push_back("b.py::test_" + std::to_string(i));

    int status = with_file_size_limit(64, [&] {
        write_hashes(root.path(), many);
        write_lastfailed(root.path(), read_lastfailed(root.path()), {"b.py"}, failures);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(test::read_file(root / ".vorn/hashes"), old_hashes);
    EXPECT_EQ(test::read_file(root / ".vorn/lastfailed"), old_failed);
    // No temporary file is left behind either.
    EXPECT_EQ(test::list_dir(root / ".vorn"), (Texts{".gitignore", "hashes", "lastfailed"}));

    // Without the limit the same writes go through.
    write_hashes(root.path(), many);
    EXPECT_EQ(load_hashes(root.path()).size(), 1001u);
}

}  // namespace
}  // namespace vorn
