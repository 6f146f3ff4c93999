// Files and paths: whole-file reads (also of files whose size is unknown),
// the UTF-8 check and lossy conversion (a table of edge cases, then random
// inputs against Python's own decoder), metadata through links, canonical
// paths, atomic writes and directory creation.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "platform/process.h"
#include "support/test_support.h"

namespace vorn::platform {
namespace {

// The three-byte UTF-8 form of U+FFFD. The lossy conversion puts it in place of each bad subpart,
// so the tables below build expected outputs from it.
const std::string kReplacement = "\xEF\xBF\xBD";

// Lists the names in a directory, leaving out "." and "..". It returns an empty list if the
// directory can't be opened. The names are sorted so tests can compare against a fixed vector
// whatever order readdir gives.
std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the body with the current directory changed, and changes it back.
template <typename F>
void in_directory(const std::string& dir, F body) {
    // The directory is restored even when an assertion in the body fails, because that failure
    // returns only from the lambda. A failed first chdir returns before the body runs.
    std::string saved = current_dir();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    body();
    ASSERT_EQ(::chdir(saved.c_str()), 0);
}

TEST(Files, ReadsWholeFilesOfEverySize) {
    test::TempDir dir;
    // Three MiB plus seven bytes, so the size is not a whole number of any power-of-two chunk. The
    // fill pattern repeats every 251 bytes, so a chunk stored at the wrong offset changes the
    // contents.
    std::string big(3 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    // The cases are empty, one byte, an embedded NUL kept by the length-taking constructor, and
    // the large buffer. Each write to "f" replaces the previous contents.
    for (const std::string& contents : {std::string(), std::string("x"), std::string("a\0b", 3), big}) {
        std::string path = dir.write("f", contents);
        auto read = read_file(path);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, contents);
    }
    // procfs reports a size of 0 for files that are not empty.
    auto maps = read_file("/proc/self/maps");
    ASSERT_TRUE(maps) << maps.error();
    // More than 4096 bytes and a final newline show that the reader kept reading past its first
    // buffer, up to the end of the file.
    EXPECT_GT(maps->size(), 4096u);
    EXPECT_EQ(maps->back(), '\n');
}

TEST(Files, ReadsFromAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // 200000 bytes, sent as 200 writes of 1000 bytes.
    std::string payload(200000, 'p');
    // Small enough pieces to need many reads, written while the reader reads.
    pid_t writer = ::fork();
    // The forked writer closes its copy of the read end and exits with 1 on any short write. It
    // uses _exit so it doesn't run the test program's exit handlers.
    if (writer == 0) {
        ::close(fds[0]);
        for (size_t i = 0; i < payload.size(); i += 1000) {
            if (::write(fds[1], payload.data() + i, 1000) != 1000) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The pipe's read end is opened by name through procfs, so read_file sees a file with no size.
    // The parent closed its write end just before, so the stream ends once the writer exits.
    auto read = read_file("/proc/self/fd/" + std::to_string(fds[0]));
    ::close(fds[0]);
    // The status is collected only to reap the writer. The read result alone decides the test.
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, payload);
}

TEST(Files, ReadErrorsCarryTheSystemMessage) {
    test::TempDir dir;
    auto missing = read_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto directory = read_file(dir.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

TEST(Files, RegularFileReadsRefuseEverythingElse) {
    test::TempDir dir;
    dir.write("plain", "text");
    // These set up a link to a regular file, a link to a character device, and a FIFO.
    ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(*read_regular_file(dir / "plain"), "text");
    // A symlink whose target is a regular file is accepted, so the regularity check applies to the
    // target rather than the link.
    EXPECT_EQ(*read_regular_file(dir / "link"), "text");
    // A device reached through a link, a FIFO, and the empty name under the directory must each
    // give kNotRegularMessage rather than an OS error text.
    for (const std::string name : {"zero", "fifo", ""}) {
        SCOPED_TRACE(name);
        auto refused = read_regular_file(dir / name);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), kNotRegularMessage);
    }
    // A missing path still gives the OS message, so the regular-file check doesn't hide lookup
    // failures.
    EXPECT_EQ(read_regular_file(dir / "missing").error(), "No such file or directory (os error 2)");
}

TEST(Files, Utf8EdgeCases) {
    const std::string R = kReplacement;
    // A valid but cut-off prefix collapses to one U+FFFD, while a byte that can't continue its
    // sequence is replaced on its own. E2 82 then A gives one replacement followed by A. E0 80 80
    // gives three, because only A0..BF may follow E0.
    struct Case {
        std::string input;
        std::string lossy;  // equal to input when valid
    } cases[] = {
        {"", ""},
        {"plain ascii, longer than one word", "plain ascii, longer than one word"},
        {"\xC3\xA9", "\xC3\xA9"},                  // é
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // €
        {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},  // U+1D11E
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last code point
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},        // a byte-order mark is a character like any other
        {"\x80", R},
        {"\xFF", R},
        {"\xC0\x80", R + R},              // overlong NUL
        {"\xC1\xBF", R + R},              // overlong
        {"\xE0\x80\x80", R + R + R},      // overlong, three bytes
        {"\xE0\x9F\xBF", R + R + R},      // overlong just below U+0800
        {"\xED\xA0\x80", R + R + R},      // surrogate U+D800
        {"\xED\xBF\xBF", R + R + R},      // surrogate U+DFFF
        {"\xF0\x80\x80\x80", R + R + R + R},  // overlong, four bytes
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\xF5\x80\x80\x80", R + R + R + R},
        {"\xE2\x82", R},                  // truncated at the end: one maximal subpart
        {"\xF0\x9D\x84", R},
        {"\xE2\x82" "A", R + "A"},
        {"\xF0\x9D" "ab\xC3", R + "ab" + R},
        {"12345678\xC3\xA9" "12345678\xFF" "1234567", "12345678\xC3\xA9" "12345678" + R + "1234567"},
    };
    for (const auto& c : cases) {
        // Validity is taken from whether the lossy form equals the input. This works because a
        // valid string converts to itself, and every invalid one gains at least one replacement.
        EXPECT_EQ(is_valid_utf8(c.input), c.lossy == c.input) << testing::PrintToString(c.input);
        EXPECT_EQ(to_utf8_lossy(c.input), c.lossy) << testing::PrintToString(c.input);
    }
}

// Random byte strings rich in lead and continuation bytes, decoded by Python
// with errors="replace" and strictly: both must agree with ours.
TEST(Files, Utf8AgreesWithPythonOnRandomInput) {
    // A fixed seed gives the same 3000 inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // Bytes at the edges of UTF-8's lead and continuation ranges, plus a few ASCII values.
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                         0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::vector<std::string> inputs;
    std::string hex_lines;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        size_t length = rng() % 12;
        for (size_t j = 0; j < length; ++j) {
            unsigned r = rng();
            // When r % 3 is nonzero, two times in three, a byte is picked from the table using r /
            // 3 as the index. Otherwise any byte value 0..255 is used.
            s.push_back(static_cast<char>(r % 3 ? interesting[r / 3 % sizeof interesting] : r / 3 % 256));
        }
        // Each input becomes one line of lowercase hex for bytes.fromhex. An empty input becomes
        // an empty line.
        for (unsigned char ch : s) {
            hex_lines.push_back(digits[ch >> 4]);
            hex_lines.push_back(digits[ch & 15]);
        }
        hex_lines.push_back('\n');
        inputs.push_back(std::move(s));
    }
    test::TempDir dir;
    std::string input_path = dir.write("inputs.txt", hex_lines);
    // One Python run handles all inputs. For each line it prints 1 or 0 for a strict decode, then
    // the hex of the replace-mode result encoded back to UTF-8.
    auto python = run_captured({test::test_python(), {"-c",
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    b = bytes.fromhex(line.strip())\n"
        "    try: b.decode('utf-8'); ok = 1\n"
        "    except UnicodeDecodeError: ok = 0\n"
        "    print(ok, b.decode('utf-8', 'replace').encode('utf-8').hex())\n",
        input_path}});
    ASSERT_TRUE(python) << python.error();
    ASSERT_TRUE(python->status.success()) << python->err;
    size_t pos = 0;
    for (const auto& input : inputs) {
        size_t end = python->out.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = python->out.substr(pos, end - pos);
        pos = end + 1;
        bool valid = line[0] == '1';
        std::string expected;
        // The hex starts at column 2, after the flag and a space. For an empty result the line is
        // just "1 ", the loop does nothing, and expected stays empty.
        for (size_t k = 2; k + 1 < line.size(); k += 2) {
            expected.push_back(static_cast<char>(std::stoi(line.substr(k, 2), nullptr, 16)));
        }
        ASSERT_EQ(is_valid_utf8(input), valid) << testing::PrintToString(input);
        ASSERT_EQ(to_utf8_lossy(input), expected) << testing::PrintToString(input);
    }
}

TEST(Files, MetadataFollowsLinks) {
    test::TempDir dir;
    std::string file = dir.write("file.txt", "12345");
    // The access time is left alone with UTIME_OMIT. The modification time is set to whole seconds
    // plus nanoseconds, so 1700000000 s and 123456789 ns must read back as 1700000000123456789.
    timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "broken").c_str()), 0);

    for (const std::string& path : {file, dir / "link"}) {
        auto m = metadata(path);
        ASSERT_TRUE(m) << path;
        EXPECT_TRUE(m->is_regular);
        EXPECT_FALSE(m->is_directory);
        EXPECT_EQ(m->size, 5u);
        EXPECT_EQ(m->mtime_ns, 1700000000123456789);
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // Device and inode through the link equal those of the file itself, so metadata describes
        // the target, not the link.
        EXPECT_EQ(m->device, st.st_dev);
        EXPECT_EQ(m->inode, st.st_ino);
    }
    for (const std::string& path : {dir.path(), dir / "dirlink"}) {
        auto m = metadata(path);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->is_directory);
        EXPECT_FALSE(m->is_regular);
    }
    // Devices and FIFOs exist but are not regular files: nothing should try
    // to read them as sources.
    auto device = metadata("/dev/null");
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->is_regular);
    EXPECT_FALSE(device->is_directory);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    auto fifo = metadata(dir / "fifo");
    ASSERT_TRUE(fifo);
    EXPECT_FALSE(fifo->is_regular);
    // Reading a FIFO that nobody writes ends at once instead of waiting.
    auto contents = read_file(dir / "fifo");
    ASSERT_TRUE(contents) << contents.error();
    EXPECT_EQ(*contents, "");
    // A broken link, a missing path and a path below a regular file all give no metadata.
    EXPECT_FALSE(metadata(dir / "broken"));
    EXPECT_FALSE(metadata(dir / "missing"));
    EXPECT_FALSE(metadata(dir / "file.txt/below"));
}

TEST(Files, CanonicalizeJoinsResolvesOrKeepsTheJoinedPath) {
    test::TempDir dir;
    test::make_dirs(dir / "real/sub");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    // The link is resolved first, and the ".." is then applied within real/sub.
    EXPECT_EQ(canonicalize(dir / "link/sub/../sub"), dir / "real/sub");
    // When a component doesn't exist, the joined path comes back unchanged, with ".." still in it.
    EXPECT_EQ(canonicalize(dir / "missing/../x"), dir / "missing/../x");
    in_directory(dir.path(), [&] {
        EXPECT_EQ(current_dir(), dir.path());
        // Relative paths are joined to the current directory before they are resolved.
        EXPECT_EQ(canonicalize("link/sub"), dir / "real/sub");
        EXPECT_EQ(canonicalize("."), dir.path());
        EXPECT_EQ(canonicalize("missing/x"), dir / "missing/x");
    });
    in_directory("/", [] {
        EXPECT_EQ(current_dir(), "/");
        // Joining to the root gives one slash, and a missing name still comes back as an absolute
        // path.
        EXPECT_EQ(canonicalize("no-such-vorn-dir"), "/no-such-vorn-dir");
    });
}

TEST(Files, RemovedCurrentDirectoryReadsAsTheEmptyPath) {
    test::TempDir dir;
    test::make_dirs(dir / "gone");
    in_directory(dir / "gone", [&] {
        ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
        // Once the working directory is removed, current_dir gives "". Relative paths then stay as
        // they are, while an absolute path still resolves.
        EXPECT_EQ(current_dir(), "");
        EXPECT_EQ(canonicalize("x.py"), "x.py");
        EXPECT_EQ(canonicalize("/"), "/");
    });
}

TEST(Files, AtomicWritesReplaceAndLeaveNothingBehind) {
    test::TempDir dir;
    std::string target = dir / "cache";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    ASSERT_TRUE(write_file_atomic(target, "second, longer", true));
    EXPECT_EQ(test::read_file(target), "second, longer");
    ASSERT_TRUE(write_file_atomic(target, ""));
    EXPECT_EQ(test::read_file(target), "");
    // After three replacements only the target remains, with no temporary files beside it.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"cache"});

    auto no_dir = write_file_atomic(dir / "missing/cache", "x");
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error(), "No such file or directory (os error 2)");

    // The rename fails onto a directory; the temporary file must go.
    test::make_dirs(dir / "occupied/inner");
    // The target is a non-empty directory, so the write fails. Only the form of the error text is
    // checked.
    auto onto_dir = write_file_atomic(dir / "occupied", "x");
    ASSERT_FALSE(onto_dir);
    EXPECT_NE(onto_dir.error().find("(os error "), std::string::npos);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"cache", "occupied"}));

    in_directory(dir.path(), [] { ASSERT_TRUE(write_file_atomic("relative", "r")); });
    EXPECT_EQ(test::read_file(dir / "relative"), "r");
}

TEST(Files, CreateDirsMakesMissingParents) {
    test::TempDir dir;
    ASSERT_TRUE(create_dirs(dir / "a/b/c"));
    EXPECT_TRUE(metadata(dir / "a/b/c")->is_directory);
    EXPECT_TRUE(create_dirs(dir / "a/b/c"));  // already there
    // A trailing slash is accepted and names the same directory.
    EXPECT_TRUE(create_dirs(dir / "a/b/d/"));
    EXPECT_TRUE(metadata(dir / "a/b/d")->is_directory);

    dir.write("file", "");
    auto over_file = create_dirs(dir / "file");
    ASSERT_FALSE(over_file);
    EXPECT_EQ(over_file.error(), "File exists (os error 17)");
    auto under_file = create_dirs(dir / "file/x/y");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace vorn::platform
