// File analysis: the two warnings and their texts (also for paths that are
// not UTF-8), files the parser cannot take, byte-order marks, empty files,
// the last definition of a name winning, and warnings from many threads at
// once, each a whole line.
#include "collector/file_analysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "analyzed.h"
#include "support/test_support.h"

namespace vorn {
namespace {

// Sends standard error to a file while it lives; `finish` returns what was written.
class StderrCapture {
public:
    // m_dir is declared before m_path, so the temporary directory exists when the capture path is
    // formed from it. The capture file then replaces descriptor 2 for as long as the object lives.
    StderrCapture() : m_path(m_dir / "stderr") {
        // Flushing first sends text already buffered for the real standard error there, and keeps
        // it out of the capture file.
        std::fflush(stderr);
        // The duplicate keeps the real standard error open, so restore can put it back after dup2
        // replaces descriptor 2.
        m_saved = ::dup(STDERR_FILENO);
        // O_TRUNC starts the capture empty. The descriptor is closed right after dup2, which
        // leaves only descriptor 2 pointing at the file.
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Restoring here puts standard error back even when a fatal assertion leaves the test before
    // finish is called.
    ~StderrCapture() { restore(); }
    // Restoring comes before the read, so everything written through stderr has been flushed into
    // the file by then.
    std::string finish() {
        restore();
        return test::read_file(m_path);
    }

private:
    void restore() {
        // m_saved is -1 once restored, so finish followed by the destructor undoes the redirect
        // only once.
        if (m_saved < 0) return;
        // This flush happens while descriptor 2 still points at the capture file; otherwise
        // buffered text would go to the real stream.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    test::TempDir m_dir;
    std::string m_path;
    // Holds the duplicate of the real standard error while the redirect is active, and -1
    // otherwise.
    int m_saved = -1;
};

// Yields the parser's message for a source analysed as x.py, so tests can build the expected
// warning without spelling the message out. "(parsed)" stands for a source that parsed.
std::string parse_error_text(const std::string& source) {
    auto result = analyze_source("x.py", source);
    if (result) return "(parsed)";
    return python::to_string(result.error());
}

// A file that analyses cleanly writes no warning, and the module's directory is the parent of its
// path, here dir/tests.
TEST(AnalyzeFile, ReadsAndAnalysesAFile) {
    test::TempDir dir;
    std::string path = dir.write("tests/test_a.py", "import pytest\n\ndef test_a():\n    pass\n");
    StderrCapture capture;
    auto info = analyze_file(path);
    EXPECT_EQ(capture.finish(), "");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->path, path);
    EXPECT_EQ(info->dir, dir.path() + "/tests");
    ASSERT_EQ(info->definitions.size(), 1u);
    EXPECT_EQ(info->definitions[0].name(), "test_a");
}

// Three unreadable files give three warnings in call order. Each is a whole line ending in its
// reason: a decoding failure, or the operating system's message with its error number.
TEST(AnalyzeFile, WarnsAboutFilesItCannotRead) {
    test::TempDir dir;
    // The quoted bytes are not valid UTF-8, so this file fails before it reaches the parser.
    std::string invalid = dir.write("test_invalid.py", "x = '\xff\xfe'\n");
    std::string missing = dir / "test_missing.py";
    std::string directory = dir / "test_dir.py";
    // A directory named like a test file must fail when it is read, not be passed over because of
    // its name.
    test::make_dirs(directory);
    StderrCapture capture;
    EXPECT_EQ(analyze_file(invalid), nullptr);
    EXPECT_EQ(analyze_file(missing), nullptr);
    EXPECT_EQ(analyze_file(directory), nullptr);
    EXPECT_EQ(capture.finish(),
              "vorn: warning: skipping " + invalid + " (stream did not contain valid UTF-8)\n"
              "vorn: warning: skipping " + missing + " (No such file or directory (os error 2))\n"
              "vorn: warning: skipping " + directory + " (Is a directory (os error 21))\n");
}

// A syntax error yields one warning that carries the parser's own message, wrapped as (parse
// error: ...).
TEST(AnalyzeFile, WarnsAboutSyntaxErrorsWithTheParsersMessage) {
    test::TempDir dir;
    const std::string source = "import os\n\ndef test_a(x:\n    pass\n";
    std::string path = dir.write("test_broken.py", source);
    std::string error = parse_error_text(source);
    // If this source ever parsed, the expected warning below would be meaningless, so the test
    // stops here first.
    ASSERT_NE(error, "(parsed)");
    // The message is expected to name the byte range of the error.
    EXPECT_NE(error.find(" at byte range "), std::string::npos) << error;
    StderrCapture capture;
    EXPECT_EQ(analyze_file(path), nullptr);
    EXPECT_EQ(capture.finish(), "vorn: warning: skipping " + path + " (parse error: " + error + ")\n");
}

TEST(AnalyzeFile, ShowsPathsThatAreNotUtf8Lossily) {
    test::TempDir dir;
    // Both the file name and the content hold a byte that is not UTF-8. The content makes analysis
    // fail, and the name is printed with a replacement sequence in place of the bad byte.
    std::string path = dir.write("test_\xff.py", "\xff");
    StderrCapture capture;
    EXPECT_EQ(analyze_file(path), nullptr);
    EXPECT_EQ(capture.finish(),
              "vorn: warning: skipping " + dir.path() + "/test_\xEF\xBF\xBD.py (stream did not contain valid UTF-8)\n");
}

// 1 << 32 bytes is exactly 4 GiB, the smallest size refused, so the refusal must come from the
// file's size alone.
TEST(AnalyzeFile, RefusesSourcesOf4GiBWithoutReadingThem) {
    test::TempDir dir;
    std::string path = dir / "test_huge.py";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sparse: no disk space and, since it is never read, no memory either.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);
    ::close(fd);
    StderrCapture capture;
    EXPECT_EQ(analyze_file(path), nullptr);
    EXPECT_EQ(capture.finish(),
              "vorn: warning: skipping " + path + " (file is 4 GiB or larger, more than a Python source may hold)\n");
}

// A valid definition before the error still yields no partial result. The error carries a
// non-empty message and a byte range whose start does not exceed its end.
TEST(AnalyzeSource, SyntaxErrorsLeaveNothing) {
    // An error at the very end still discards everything before it.
    auto result = analyze_source("test_x.py", "def test_a(): pass\nclass Broken(:\n");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_LE(result.error().range.start, result.error().range.end);
}

TEST(AnalyzeSource, AByteOrderMarkIsNotText) {
    // A leading UTF-8 byte-order mark is dropped before parsing, so the analysis equals that of
    // the same source without it.
    EXPECT_EQ(test::analyzed("\xEF\xBB\xBF" "def test_a(): pass\n"), test::analyzed("def test_a(): pass\n"));
}

TEST(AnalyzeSource, AnEmptyFileGivesEmptyRecords) {
    // An empty source still parses, and its record holds only path and dir. A file of only a
    // comment and blank lines prints as nothing at all.
    auto result = analyze_source("/proj/test_empty.py", "");
    ASSERT_TRUE(result);
    EXPECT_EQ(describe_module_info(**result), "path: /proj/test_empty.py\ndir: /proj\n");
    EXPECT_EQ(test::analyzed("# only a comment\n\n"), "");
}

TEST(AnalyzeSource, RecordsPathAndDirectory) {
    // dir is the path with its last component removed. It is empty for a bare name, "/" for a file
    // at the root, and "." is kept as written.
    const std::pair<const char*, const char*> cases[] = {
        {"/proj/tests/test_x.py", "/proj/tests"},
        {"tests/test_x.py", "tests"},
        {"test_x.py", ""},
        {"/test_x.py", "/"},
        {"./test_x.py", "."},
    };
    for (const auto& [path, dir] : cases) {
        auto result = analyze_source(path, "x = 1\n");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ((*result)->path, path);
        EXPECT_EQ((*result)->dir, dir) << path;
    }
}

TEST(AnalyzeSource, TheLastDefinitionOfANameWins) {
    // Each case pairs a source with its printed analysis. A redefinition moves the name to the end
    // of the definitions list and takes the later kind, while a fixture of the same name only adds
    // a fixture record.
    const test::SourceCase cases[] = {
        {"a function defined twice with a class between",
         "def test_a(first): pass\n"
         "class Base: pass\n"
         "def test_a(second): pass\n",
         "definitions: class Base, def test_a\n"
         "class Base\n"
         "def test_a(second)\n"
         "unconditional: Base, test_a\n"},
        {"a class, then a function of the same name",
         "class C:\n"
         "    def test_m(self): pass\n"
         "def C(): pass\n",
         "definitions: def C\n"
         "class C\n"
         "  def test_m()\n"
         "def C()\n"
         "unconditional: C\n"},
        {"a function, then a class of the same name",
         "def C(): pass\n"
         "class C: pass\n"
         "def D(): pass\n",
         "definitions: class C, def D\n"
         "class C\n"
         "def C()\n"
         "def D()\n"
         "unconditional: C, D\n"},
        {"a fixture does not replace a definition",
         "def test_a(): pass\n"
         "@pytest.fixture\n"
         "def test_a(): pass\n",
         "definitions: def test_a\n"
         "def test_a()\n"
         "fixture test_a()\n"
         "unconditional: test_a\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(test::analyzed(c.source), c.expected) << c.name;
}

// Many files analysed at once on different threads: each warning arrives as
// one whole line, and the modules built on those threads read correctly on
// this one.
TEST(AnalyzeFileThreads, WarningsFromManyThreadsStayWholeLines) {
    test::TempDir dir;
    // 8 threads of 40 files each. i % 3 picks invalid UTF-8, a syntax error or a good file, so
    // each thread expects 14 + 13 = 27 warnings, 216 in all.
    constexpr int kThreads = 8;
    constexpr int kFilesPerThread = 40;
    // Long paths make long lines, which would show any interleaving.
    const std::string padding(150, 'p');
    std::vector<std::vector<std::string>> paths(kThreads);
    std::vector<std::string> expected_lines;
    const std::string broken_source = "def test_a(:\n    pass\n";
    // The parse error text is computed once; every broken file has the same source, so all of them
    // expect the same message.
    const std::string parse_error = parse_error_text(broken_source);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFilesPerThread; ++i) {
            // The t<n>/ prefix keeps each thread's files in their own directory, so every name is
            // unique across threads.
            std::string name = "t" + std::to_string(t) + "/" + padding + "_" + std::to_string(i) + ".py";
            std::string path;
            switch (i % 3) {
                case 0:
                    // These bytes are not valid UTF-8, so they give the decoding warning.
                    path = dir.write(name, "\xc3\x28 invalid\n");
                    expected_lines.push_back("vorn: warning: skipping " + path + " (stream did not contain valid UTF-8)");
                    break;
                case 1:
                    path = dir.write(name, broken_source);
                    expected_lines.push_back("vorn: warning: skipping " + path + " (parse error: " + parse_error + ")");
                    break;
                default:
                    // Good files define test_<i>, which is checked after the join.
                    path = dir.write(name, "def test_" + std::to_string(i) + "(): pass\n");
                    break;
            }
            paths[t].push_back(path);
        }
    }

    // Each thread appends only to its own vector, so results needs no lock, and its order matches
    // paths[t].
    std::vector<std::vector<std::shared_ptr<const ModuleInfo>>> results(kThreads);
    StderrCapture capture;
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop variable changes before the thread runs.
            // Everything captured by reference outlives the join.
            threads.emplace_back([&, t] {
                for (const std::string& path : paths[t]) results[t].push_back(analyze_file(path));
            });
        }
        // All threads are joined before finish, so every warning is in the file when it is read.
        for (std::thread& thread : threads) thread.join();
    }
    std::string written = capture.finish();

    std::vector<std::string> lines;
    size_t start = 0;
    // Splits the capture on newlines. Text after the last newline means a line was cut short or
    // interleaved.
    while (start < written.size()) {
        size_t end = written.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated line";
        lines.push_back(written.substr(start, end - start));
        start = end + 1;
    }
    // Lines from different threads arrive in any order, so both lists are sorted and only the
    // content of whole lines is compared.
    std::sort(lines.begin(), lines.end());
    std::sort(expected_lines.begin(), expected_lines.end());
    EXPECT_EQ(lines, expected_lines);

    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFilesPerThread; ++i) {
            const auto& info = results[t][i];
            // Only files with i % 3 == 2 parse; the others must give nullptr.
            if (i % 3 != 2) {
                EXPECT_EQ(info, nullptr);
                continue;
            }
            // Reading path and definitions here checks that records built on another thread are
            // complete once the join has happened.
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->path, paths[t][i]);
            ASSERT_EQ(info->definitions.size(), 1u);
            EXPECT_EQ(info->definitions[0].name(), "test_" + std::to_string(i));
        }
    }
}

}  // namespace
}  // namespace vorn
