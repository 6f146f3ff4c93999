// `vorn collect` and `vorn run` on projects that hold what strangers'
// repositories hold: binary and mis-encoded files, a 50 MB test file, names
// that are not UTF-8, unreadable entries, link loops, dangling links, deep
// nesting, broken configuration and cache files, a read-only rootdir, and a
// project path with spaces, quotes and non-ASCII letters. Each problem gets
// its documented warning or silence, nothing crashes, every good test is
// still collected and run, a test file that cannot be read or parsed still
// reaches pytest, which reports it, and no cache file is lost or made worse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fault_support.h"
#include "platform/json.h"
#include "run_support.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The parser stops where CPython's tokenizer does: at the 201st open bracket.
constexpr std::size_t kBracketLimit = 200;

std::string binary_bytes() {
    std::string bytes = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9, '\0');
    for (int round = 0; round < 16; ++round) {
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

// About 50 MB: a test, a long run of comments and a long string, a test.
std::string huge_test_file() {
    constexpr std::size_t kTarget = 50u << 20;
    std::string text = "def test_first():\n    pass\n\n";
    text.reserve(kTarget + 4096);
    const std::string comment = "# " + std::string(76, 'x') + "\n";
    while (text.size() < kTarget / 2) text += comment;
    text += "PAYLOAD = \"\"\"";
    text.append(kTarget - text.size(), 'y');
    text += "\"\"\"\n\n\ndef test_last():\n    assert len(PAYLOAD) > 1000\n";
    return text;
}

std::string warning_skip(const std::string& path, const std::string& reason) {
    return "vorn: warning: skipping " + path + " (" + reason + ")";
}

// The lines of vorn's own run and collection reports taken out, leaving the warnings.
std::vector<std::string> without_run_lines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.starts_with("vorn: running ") || line.starts_with("vorn: collected ") ||
               line.starts_with("vorn: no previous") ||
               (line.starts_with("vorn: ") && line.find(" passed, ") != std::string::npos);
    });
    return lines;
}

// A project whose root directory name holds blanks, both quote characters and
// letters outside ASCII, inside a fresh temporary directory.
class HostileProject : public ::testing::Test {
protected:
    HostileProject() : m_root(m_top / "my proj 'single' \"double\" caf\u00e9 \u00f1and\u00fa \u65e5\u672c") {
        make_dirs(m_root);
    }

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }
    void write(const std::string& relative, const std::string& contents) const { write_file(path(relative), contents); }
    void link(const std::string& target, const std::string& relative) const {
        fs::create_symlink(target, path(relative));
    }

    ProgramResult vorn(std::vector<std::string> args, const std::vector<std::string>& prefix = {}) const {
        std::vector<std::string> argv = prefix;
        argv.push_back(vorn_executable());
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramResult result =
            run_program(argv, ProgramOptions{.cwd = m_root, .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
        EXPECT_THAT(processes_working_in(m_root), IsEmpty()) << "processes left behind";
        EXPECT_EQ(result.signal, 0) << result.err;
        return result;
    }
    ProgramResult run(std::vector<std::string> args, const std::vector<std::string>& prefix = {}) const {
        args.insert(args.begin(), {"run", "--python", test_python()});
        return vorn(args, prefix);
    }

    TempDir m_top;
    std::string m_root;
};

// Everything at once: the good tests must come through untouched by the rest.
TEST_F(HostileProject, EverythingElseStillCollectsAndRuns) {
    write("pytest.ini", kTestsIni);
    write("pyproject.toml", "[tool.pytest.ini_options\nthis is = = not TOML\n\x01\x02\n");
    write("tests/test_good.py", "def test_one():\n    pass\n\n\ndef test_two():\n    assert 1 + 1 == 2\n");
    write("tests/test_huge.py", huge_test_file());
    write("tests/test_bin.py", binary_bytes());
    write("tests/test_latin1.py", "S = 'caf\xe9'\n\n\ndef test_latin1():\n    pass\n");
    write("tests/test_\xff\xfe.py", "def test_unnamed():\n    pass\n");
    const std::string deep_prefix = "def test_deep():\n    x = ";
    write("tests/test_deep.py", deep_prefix + std::string(10000, '[') + std::string(10000, ']') + "\n");
    write("tests/test_deep_calls.py", "def test_calls():\n    x = " + std::string(10000, '(') + std::string(10000, ')') +
                                          "\n" + "y = " + std::string(100000, '-') + "1\n");
    link("loop_b", "tests/loop_a");
    link("loop_a", "tests/loop_b");
    link("test_self.py", "tests/test_self.py");
    link(".", "tests/again");
    link("..", "tests/up");
    link("missing.py", "tests/test_dangling.py");
    link("/dev/zero", "tests/test_zero.py");
    ::mkfifo(path("tests/test_fifo.py").c_str(), 0644);
    write(".vorn/hashes", "\xff\xfe\t\x00garbage\n\x80\ttests/test_good.py\n" + binary_bytes());
    write(".vorn/lastfailed", "tests/test_good.py::test_one\n\xc3\x28\n");

    const std::vector<std::string> warnings = {
        warning_skip(path("tests/test_bin.py"), "stream did not contain valid UTF-8"),
        warning_skip(path("tests/test_deep.py"), "parse error: too many nested parentheses at byte range " +
                                                     std::to_string(deep_prefix.size() + kBracketLimit) + ".." +
                                                     std::to_string(deep_prefix.size() + kBracketLimit + 1)),
        warning_skip(path("tests/test_deep_calls.py"),
                     "parse error: too many nested parentheses at byte range " +
                         std::to_string(26 + kBracketLimit) + ".." + std::to_string(26 + kBracketLimit + 1)),
        warning_skip(path("tests/test_latin1.py"), "stream did not contain valid UTF-8"),
    };
    const std::vector<std::string> good = {"tests/test_good.py::test_one", "tests/test_good.py::test_two",
                                           "tests/test_huge.py::test_first", "tests/test_huge.py::test_last"};

    const ProgramResult collected = vorn({"collect"});
    EXPECT_EQ(collected.exit_code, 0) << collected.err;
    EXPECT_EQ(collected.out, "tests/test_good.py::test_one\ntests/test_good.py::test_two\n"
                             "tests/test_huge.py::test_first\ntests/test_huge.py::test_last\n");
    EXPECT_THAT(sorted_lines(collected.err), ElementsAreArray([&] {
                    std::vector<std::string> all = warnings;
                    all.push_back("vorn: collected 4 tests");
                    std::sort(all.begin(), all.end());
                    return all;
                }()));

    // The JSON document carries the quoted, blank-filled, non-ASCII path intact.
    const ProgramResult as_json = vorn({"collect", "--json"});
    EXPECT_EQ(as_json.exit_code, 0);
    auto document = json::parse(as_json.out);
    ASSERT_TRUE(document) << as_json.out;
    ASSERT_TRUE(document->is<json::Array>());
    std::vector<std::string> abs_paths;
    for (const json::Value& file : *document->get<json::Array>()) {
        const json::Object& members = *file.get<json::Object>();
        ASSERT_EQ(members[1].first, "abs_path");
        abs_paths.push_back(*members[1].second.get<std::string>());
    }
    EXPECT_THAT(abs_paths, ::testing::Contains(path("tests/test_good.py")));
    EXPECT_THAT(abs_paths, ::testing::Contains(path("tests/test_huge.py")));

    // pytest reports each file that does not parse as a collection error, so
    // the run fails, while every good test still runs.
    const std::vector<std::string> broken = {"tests/test_bin.py", "tests/test_deep.py", "tests/test_deep_calls.py",
                                             "tests/test_latin1.py"};
    for (const std::string mode : {"subprocess", "warm"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"-n", "2", "--chunk", "0", "--json"};
        if (mode == "warm") args.push_back("--warm");
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
        const RunSummary summary = run_summary_of(result.out);
        EXPECT_EQ(summary.chunks, 6u) << result.out;
        EXPECT_EQ(summary.collected, 4u);
        EXPECT_EQ(summary.failed_chunks, 4u);
        EXPECT_EQ((PytestCounts{summary.passed, summary.failed, summary.skipped}), (PytestCounts{4, 4, 0}));
        EXPECT_THAT(summary.failed_ids, ::testing::UnorderedElementsAreArray(broken));
        for (const std::string& file : broken) EXPECT_THAT(result.out, HasSubstr("ERROR collecting " + file));
        EXPECT_THAT(result.err, StartsWith("vorn: "));
        EXPECT_THAT(result.err, HasSubstr("vorn: running 4 tests across 2 " + mode + " workers\n"));
        EXPECT_THAT(result.err, HasSubstr("vorn: 4 passed, 4 failed, 0 skipped across 6 chunk(s) (4 failed) in "));
        EXPECT_THAT(without_run_lines(sorted_lines(result.err)), ElementsAreArray(warnings));
        // The unreadable caches were replaced by good ones, not left worse.
        EXPECT_THAT(lines_of(read_file(path(".vorn/lastfailed"))), ::testing::UnorderedElementsAreArray(broken));
        EXPECT_THAT(lines_of(read_file(path(".vorn/hashes"))),
                    ElementsAre(MatchesRegex("[0-9a-f]{16}\ttests/test_(good|huge)\\.py"),
                                MatchesRegex("[0-9a-f]{16}\ttests/test_(good|huge)\\.py")));
    }
}

// Permission bits only stop an unprivileged user, so as root vorn runs as nobody.
TEST_F(HostileProject, UnreadableEntriesAndReadOnlyRootdir) {
    const auto prefix = unprivileged_prefix();
    if (!prefix) GTEST_SKIP() << "running as root without setpriv: permission bits cannot make anything unreadable";
    write("pytest.ini", kTestsIni);
    write("tests/test_good.py", "def test_good():\n    pass\n\n\ndef test_bad():\n    assert False\n");
    write("tests/locked/test_locked.py", "def test_locked():\n    pass\n");
    write("tests/test_unreadable.py", "def test_unreadable():\n    pass\n");
    write("tests/conftest.py", "");
    give_to_unprivileged_user(m_top.path(), m_root);
    ::chmod(path("tests/locked").c_str(), 0);
    ::chmod(path("tests/test_unreadable.py").c_str(), 0);
    const std::string warning = warning_skip(path("tests/test_unreadable.py"), "Permission denied (os error 13)");

    const ProgramResult collected = vorn({"collect"}, *prefix);
    EXPECT_EQ(collected.exit_code, 0) << collected.err;
    EXPECT_EQ(collected.out, "tests/test_good.py::test_good\ntests/test_good.py::test_bad\n");
    EXPECT_EQ(collected.err, warning + "\nvorn: collected 2 tests\n");

    // A read-only rootdir: the cache cannot be written, and that changes nothing else.
    ::chmod(m_root.c_str(), 0555);
    // The unreadable test file reaches pytest too, which reports it.
    const ProgramResult result = run({"-n", "1"}, *prefix);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_good.py::test_bad"));
    EXPECT_THAT(result.out, HasSubstr("ERROR tests/test_unreadable.py - PermissionError"));
    EXPECT_EQ(lines_of(result.err)[0], warning);
    EXPECT_EQ(lines_of(result.err)[1], "vorn: running 2 tests across 1 subprocess workers");
    EXPECT_THAT(lines_of(result.err)[2], StartsWith("vorn: 1 passed, 2 failed, 0 skipped across 2 chunk(s) (2 failed) in "));
    EXPECT_EQ(lines_of(result.err).size(), 3u) << result.err;
    EXPECT_FALSE(fs::exists(path(".vorn")));

    // A read-only cache directory: its good files stay exactly as they were.
    ::chmod(m_root.c_str(), 0755);
    write(".vorn/lastfailed", "tests/test_good.py::test_good\ntests/gone.py::test_old\n");
    write(".vorn/hashes", "0123456789abcdef\ttests/gone.py\n");
    give_to_unprivileged_user(m_top.path(), m_root);
    ::chmod(path(".vorn").c_str(), 0555);
    const ProgramResult again = run({"-n", "1", "--lf"}, *prefix);
    EXPECT_EQ(again.exit_code, 1) << again.out << again.err;
    EXPECT_THAT(again.out, HasSubstr("ERROR tests/test_unreadable.py - PermissionError"));
    EXPECT_THAT(again.err, HasSubstr("vorn: running 1 tests across 1 subprocess workers\n"));
    EXPECT_EQ(read_file(path(".vorn/lastfailed")), "tests/test_good.py::test_good\ntests/gone.py::test_old\n");
    EXPECT_EQ(read_file(path(".vorn/hashes")), "0123456789abcdef\ttests/gone.py\n");
    EXPECT_THAT(list_dir(path(".vorn")), ElementsAre("hashes", "lastfailed"));
}

// Small projects, one problem each.
struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path, contents ("->target" makes a link)
    std::vector<std::string> run_args;
    int collect_code;
    std::string collect_out;
    std::vector<std::string> collect_warnings;  // besides "vorn: collected N tests"
    int run_code;
    std::string run_summary;                    // the start of the summary line
    std::vector<std::string> run_out_has;       // texts standard output must hold
    std::vector<std::pair<std::string, std::string>> after;  // files and their contents after the run
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& [file, contents] : c.files) *os << ' ' << file;
}

class HostileCases : public HostileProject, public ::testing::WithParamInterface<Case> {};

TEST_P(HostileCases, CollectAndRun) {
    const Case& c = GetParam();
    for (const auto& [file, contents] : c.files) {
        if (contents.starts_with("->")) {
            make_dirs(fs::path(path(file)).parent_path());
            link(contents.substr(2), file);
        } else if (contents == "<dir>") {
            make_dirs(path(file));
        } else {
            write(file, contents);
        }
    }
    auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, m_root);
        return text;
    };

    const ProgramResult collected = vorn({"collect"});
    EXPECT_EQ(collected.exit_code, c.collect_code) << collected.err;
    EXPECT_EQ(collected.out, c.collect_out);
    std::vector<std::string> warnings;
    for (const std::string& w : c.collect_warnings) warnings.push_back(expand(w));
    EXPECT_THAT(without_run_lines(sorted_lines(collected.err)), ElementsAreArray(warnings));

    std::vector<std::string> args = {"--chunk", "0", "-n", "2"};
    args.insert(args.end(), c.run_args.begin(), c.run_args.end());
    const ProgramResult result = run(args);
    EXPECT_EQ(result.exit_code, c.run_code) << result.out << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.run_summary));
    for (const std::string& text : c.run_out_has) EXPECT_THAT(result.out, HasSubstr(expand(text)));
    for (const auto& [file, contents] : c.after) {
        if (contents == "<dir>") {
            EXPECT_TRUE(fs::is_directory(path(file))) << file;
        } else if (contents.starts_with("->")) {
            EXPECT_TRUE(fs::is_symlink(path(file))) << file;
        } else {
            EXPECT_EQ(read_file(path(file)), contents) << file;
        }
    }
}

const std::pair<std::string, std::string> kIniFile{"pytest.ini", kTestsIni};
const std::pair<std::string, std::string> kGood{"tests/test_good.py", "def test_good():\n    pass\n"};
const std::pair<std::string, std::string> kFail{"tests/test_fail.py", "def test_fail():\n    assert False\n"};

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileCases,
    ::testing::Values(
        // pytest refuses to start below a conftest it cannot import, so only that directory's chunk fails.
        Case{.name = "conftest_with_a_syntax_error",
             .files = {kIniFile, kGood, {"tests/broken/conftest.py", "def broken(:\n"},
                       {"tests/broken/test_under.py", "def test_under():\n    pass\n"}},
             .collect_code = 0,
             .collect_out = "tests/broken/test_under.py::test_under\ntests/test_good.py::test_good\n",
             .collect_warnings = {"vorn: warning: skipping {root}/tests/broken/conftest.py (parse error: '(' was "
                                  "never closed at byte range 10..11)"},
             .run_code = 1,
             .run_summary = "vorn: 1 passed, 0 failed, 0 skipped across 2 chunk(s) (1 failed) in ",
             .run_out_has = {"ImportError while loading conftest '{root}/tests/broken/conftest.py'"}},
        Case{.name = "conftest_with_deep_nesting",
             .files = {kIniFile, kGood,
                       {"tests/deep/conftest.py", "X = " + std::string(10000, '{') + std::string(10000, '}') + "\n"},
                       {"tests/deep/test_under.py", "def test_under():\n    pass\n"}},
             .collect_code = 0,
             .collect_out = "tests/deep/test_under.py::test_under\ntests/test_good.py::test_good\n",
             .collect_warnings = {"vorn: warning: skipping {root}/tests/deep/conftest.py (parse error: too many "
                                  "nested parentheses at byte range 204..205)"},
             .run_code = 1,
             .run_summary = "vorn: 1 passed, 0 failed, 0 skipped across 2 chunk(s) (1 failed) in "},
        // Discovery passes over a pyproject.toml that is not TOML, and says so; pytest itself refuses it.
        // pytest's refusal gives no results, so the recorded failure stays, and
        // names no failure, so the file is recorded as failed whole.
        Case{.name = "pyproject_that_is_not_toml",
             .files = {{"pyproject.toml", "[tool.pytest.ini_options\naddopts = '-q'\n"}, kGood,
                       {".vorn/lastfailed", "tests/test_good.py::test_good\n"}},
             .collect_code = 0,
             .collect_out = "tests/test_good.py::test_good\n",
             .collect_warnings = {"vorn: warning: {root}/pyproject.toml is not valid TOML (Error while parsing table "
                                  "header: expected ']', saw '\\n' at line 1, column 25); passed over"},
             .run_code = 1,
             .run_summary = "vorn: 0 passed, 0 failed, 0 skipped across 1 chunk(s) (1 failed) in ",
             .run_out_has = {"{root}/pyproject.toml"},
             .after = {{".vorn/lastfailed", "tests/test_good.py::test_good\ntests/test_good.py\n"}}},
        Case{.name = "cache_directory_is_a_file",
             .files = {kIniFile, kGood, kFail, {".vorn", "not a directory\n"}},
             .collect_code = 0,
             .collect_out = "tests/test_fail.py::test_fail\ntests/test_good.py::test_good\n",
             .run_code = 1,
             .run_summary = "vorn: 1 passed, 1 failed, 0 skipped across 2 chunk(s) (1 failed) in ",
             .after = {{".vorn", "not a directory\n"}}},
        Case{.name = "cache_files_are_directories",
             .files = {kIniFile, kGood, kFail, {".vorn/lastfailed", "<dir>"}, {".vorn/hashes", "<dir>"}},
             .run_args = {"--lf"},
             .collect_code = 0,
             .collect_out = "tests/test_fail.py::test_fail\ntests/test_good.py::test_good\n",
             .run_code = 1,
             .run_summary = "vorn: 1 passed, 1 failed, 0 skipped across 2 chunk(s) (1 failed) in ",
             .after = {{".vorn/lastfailed", "<dir>"}, {".vorn/hashes", "<dir>"}, {".vorn/.gitignore", "*\n"}}},
        // A device behind a cache name must read as empty, not as an endless stream.
        Case{.name = "cache_files_link_to_an_endless_device",
             .files = {kIniFile, kGood, kFail, {".vorn/lastfailed", "->/dev/zero"}, {".vorn/hashes", "->/dev/zero"}},
             .run_args = {"--lf", "--changed"},
             .collect_code = 0,
             .collect_out = "tests/test_fail.py::test_fail\ntests/test_good.py::test_good\n",
             .run_code = 1,
             .run_summary = "vorn: 1 passed, 1 failed, 0 skipped across 2 chunk(s) (1 failed) in ",
             .after = {{".vorn/lastfailed", "tests/test_fail.py::test_fail\n"}}},
        // Text that follows no rule: blank and white-space lines, CR LF ends, lines without a tab.
        Case{.name = "cache_files_with_garbage_lines",
             .files = {kIniFile, kGood, kFail,
                       {".vorn/lastfailed", "\r\n   \r\n\xe2\x80\x83\ntests/gone.py::test_old\r\ntests/test_good.py::test_good"},
                       {".vorn/hashes", "no tab here\n\n\t\nfeedfacefeedface\ttests/gone.py\r\nnot-a-hash\tother.py\n"}},
             .collect_code = 0,
             .collect_out = "tests/test_fail.py::test_fail\ntests/test_good.py::test_good\n",
             .run_code = 1,
             .run_summary = "vorn: 1 passed, 1 failed, 0 skipped across 2 chunk(s) (1 failed) in ",
             // The record of a file that is gone goes too.
             .after = {{".vorn/lastfailed", "tests/test_fail.py::test_fail\n"}}}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace vorn::test
