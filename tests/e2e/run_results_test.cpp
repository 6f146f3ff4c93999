// `vorn run` gives pytest's own results, end to end in both worker modes:
// the same counts and failed IDs as `python -m pytest` on the same tests
// whatever colour or verbosity the project, the environment or the arguments
// after "--" ask for (and so the same --maxfail stop); a failure message
// holding an undecodable byte; the recorded failures that a run must keep (of
// chunks a --maxfail stop kept from running, of a chunk cut off by os._exit),
// a file that failed to import, failures reported from a subdirectory; and
// the --json summary on a line of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "platform/json.h"
#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

struct Counts {
    std::int64_t passed = -1;
    std::int64_t failed = -1;
    std::int64_t skipped = -1;
    bool operator==(const Counts&) const = default;
};

void PrintTo(const Counts& c, std::ostream* os) {
    *os << c.passed << " passed, " << c.failed << " failed, " << c.skipped << " skipped";
}

struct Summary {
    Counts counts;
    std::int64_t failed_chunks = -1;
    std::int64_t skipped_chunks = -1;
    std::vector<std::string> failed_ids;
};

// The --json line: the last line of standard output, which must start a line.
Summary summary_of(const ProgramResult& result) {
    Summary summary;
    const std::vector<std::string> lines = lines_of(result.out);
    if (lines.empty()) {
        ADD_FAILURE() << "no output; standard error: " << result.err;
        return summary;
    }
    auto parsed = json::parse(lines.back());
    if (!parsed || !parsed->get<json::Object>()) {
        ADD_FAILURE() << "the last line is no JSON summary: " << lines.back();
        return summary;
    }
    for (const auto& [key, value] : *parsed->get<json::Object>()) {
        const std::int64_t* number = value.get<std::int64_t>();
        if (key == "passed") summary.counts.passed = *number;
        if (key == "failed") summary.counts.failed = *number;
        if (key == "skipped") summary.counts.skipped = *number;
        if (key == "failed_chunks") summary.failed_chunks = *number;
        if (key == "skipped_chunks") summary.skipped_chunks = *number;
        if (key == "failed_ids") {
            for (const json::Value& id : *value.get<json::Array>()) summary.failed_ids.push_back(*id.get<std::string>());
        }
    }
    return summary;
}

const std::vector<std::string> kModes = {"subprocess", "warm"};

class RunResults : public RunProject {
protected:
    void SetUp() override {
        copy_fixture("run_results");
        // The file with failures runs first.
        set_mtime(path("tests/test_a_mixed.py"), 1'300'000'000);
        set_mtime(path("tests/test_b_pass.py"), 1'200'000'000);
    }

    void write_ini(const std::string& addopts) {
        m_dir.write("pytest.ini", "[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider " + addopts + "\n");
    }

    ProgramResult run_in(const std::string& mode, std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), "--json");
        if (mode == "warm") args.insert(args.begin(), "--warm");
        return run(std::move(args), std::move(env));
    }

    // pytest's own counts for the same project, settings and environment,
    // read from its JUnit XML report rather than from its terminal output.
    Counts pytest_counts(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                         const std::string& cwd = "") {
        TempDir report;
        std::vector<std::string> argv = {test_python(), "-m", "pytest", "--junit-xml=" + (report / "report.xml")};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramResult result = run_program(argv, ProgramOptions{.cwd = cwd.empty() ? m_dir.path() : cwd, .env = env});
        const std::string xml = read_file(report / "report.xml");
        auto attribute = [&](const std::string& name) -> std::int64_t {
            std::smatch match;
            if (!std::regex_search(xml, match, std::regex("<testsuite [^>]*\\b" + name + "=\"([0-9]+)\""))) {
                ADD_FAILURE() << "no " << name << " in pytest's report: " << result.out << result.err;
                return -1;
            }
            return std::stoll(match[1]);
        };
        const std::int64_t tests = attribute("tests");
        const std::int64_t failures = attribute("failures") + attribute("errors");
        const std::int64_t skipped = attribute("skipped");
        return Counts{tests - failures - skipped, failures, skipped};
    }
};

TEST_F(RunResults, SameCountsWhateverColourOrVerbosity) {
    struct Case {
        const char* name;
        std::string addopts;
        std::map<std::string, std::string> env;
        std::vector<std::string> after;  // the arguments after "--"
    };
    const Case cases[] = {
        {"plain", "", {}, {}},
        {"PY_COLORS=1", "", {{"PY_COLORS", "1"}}, {}},
        {"--color=yes after --", "", {}, {"--color=yes"}},
        {"--color=yes in addopts", "--color=yes", {}, {}},
        {"-q in addopts", "-q", {}, {}},
        {"-qq in addopts, in colour", "-qq", {{"PY_COLORS", "1"}}, {}},
        {"-q in PYTEST_ADDOPTS", "", {{"PYTEST_ADDOPTS", "-q"}}, {}},
        {"-q after --", "", {}, {"-q"}},
        {"-v in addopts", "-v", {}, {}},
        {"-vv -rA after --, in colour", "", {{"PY_COLORS", "1"}}, {"-vv", "-rA"}},
    };
    for (const Case& c : cases) {
        write_ini(c.addopts);
        const Counts expected = pytest_counts(c.after, c.env);
        ASSERT_EQ(expected, (Counts{4, 2, 1})) << c.name;
        for (const std::string& mode : kModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode);
            std::vector<std::string> args = {"-n", "2", "--chunk", "0"};
            if (!c.after.empty()) {
                args.push_back("--");
                args.insert(args.end(), c.after.begin(), c.after.end());
            }
            ProgramResult result = run_in(mode, args, c.env);
            EXPECT_EQ(result.exit_code, 1) << result.err;
            const Summary summary = summary_of(result);
            EXPECT_EQ(summary.counts, expected) << result.out << result.err;
            EXPECT_EQ(summary.failed_chunks, 1);
            EXPECT_THAT(summary.failed_ids,
                        ElementsAre("tests/test_a_mixed.py::test_wrong", "tests/test_a_mixed.py::test_undecodable"));
            EXPECT_EQ(read(".vorn/lastfailed"),
                      "tests/test_a_mixed.py::test_wrong\ntests/test_a_mixed.py::test_undecodable\n");
            // The failed chunk's report is shown as pytest wrote it, in colour when asked for.
            EXPECT_EQ(result.out.find('\x1b') != std::string::npos,
                      c.env.contains("PY_COLORS") || c.addopts == "--color=yes" || c.after == std::vector<std::string>{"--color=yes"});
        }
    }
}

// -x stops the run once a test has failed, however the output looks.
TEST_F(RunResults, MaxfailStopsInColourAndWhenQuiet) {
    write_ini("-q");
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        // Both files have a record, so the newer runs first.
        m_dir.write(".vorn/lastfailed", "tests/test_a_mixed.py::test_ok\ntests/test_b_pass.py::test_one\n");
        ProgramResult result = run_in(mode, {"-x", "-n", "1", "--chunk", "0"}, {{"PY_COLORS", "1"}});
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr("vorn: stopped early (--maxfail): 1 chunk(s) not run\n"));
        const Summary summary = summary_of(result);
        EXPECT_EQ(summary.counts, (Counts{1, 2, 1}));
        EXPECT_EQ(summary.skipped_chunks, 1);
        // The file whose chunk never ran keeps its record; the file that ran has its new ones.
        EXPECT_EQ(read(".vorn/lastfailed"),
                  "tests/test_b_pass.py::test_one\ntests/test_a_mixed.py::test_wrong\n"
                  "tests/test_a_mixed.py::test_undecodable\n");
    }
}

// A test that ends its process: the chunk gives no count line, so nothing of
// it counts and its file keeps what was recorded for it. The report it leaves
// ends after a progress dot, and the JSON summary still starts a line.
TEST_F(RunResults, ChunkCutOffBeforeItsCountLine) {
    m_dir.write("tests/test_c_exits.py",
                "import os\n\n\ndef test_fine():\n    pass\n\n\ndef test_exits():\n    os._exit(1)\n");
    // Recorded failures put it and test_a_mixed.py first; the older of the two runs second.
    set_mtime(path("tests/test_c_exits.py"), 1'000'000'000);
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        m_dir.write(".vorn/lastfailed", "tests/test_c_exits.py::test_exits\ntests/test_a_mixed.py::test_ok\n");
        ProgramResult result = run_in(mode, {"-n", "1", "--chunk", "0"});
        EXPECT_EQ(result.exit_code, 1) << result.err;
        const Summary summary = summary_of(result);
        // The other two files count as pytest counts them.
        EXPECT_EQ(summary.counts, (Counts{4, 2, 1})) << result.out;
        EXPECT_EQ(summary.failed_chunks, 2);
        // The cut-off file keeps its record and is recorded as failed whole:
        // pytest's output cannot tell which of its tests ended the run.
        EXPECT_EQ(read(".vorn/lastfailed"),
                  "tests/test_c_exits.py::test_exits\ntests/test_a_mixed.py::test_wrong\n"
                  "tests/test_a_mixed.py::test_undecodable\ntests/test_c_exits.py\n");
        if (mode == "subprocess") {
            // The last kept output ends with the dot of the test that passed.
            EXPECT_THAT(result.out, HasSubstr(" skipped in "));
            EXPECT_THAT(result.out, HasSubstr("s\n.\n{\"chunks\":3,")) << result.out;
        }
    }
    EXPECT_EQ(pytest_counts({"tests/test_a_mixed.py", "tests/test_b_pass.py"}, {}), (Counts{4, 2, 1}));
}

// A line of millions of characters last in pytest's output, from a test that
// prints it under -s and ends its process there, or from a conftest that
// prints it after the count line: vorn reads it as it reads a short line of
// the same kind, in both modes, and gives pytest's exit code where pytest's
// process is its own.
TEST_F(RunResults, AnOutputLineOfMillionsOfCharacters) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;  // "{line}" stands for the Python expression of the printed line
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"test that ends its process", "tests/test_c_long.py",
         "import os\nimport sys\n\n\ndef test_long():\n    sys.stdout.write({line} + \"\\n\")\n"
         "    sys.stdout.flush()\n    os._exit(0)\n",
         {"tests/test_c_long.py", "--", "-s"}},
        {"conftest after the count line", "tests/conftest.py",
         "def pytest_unconfigure(config):\n    print({line})\n", {"tests/test_b_pass.py"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto write_line_of = [&](std::size_t length) {
            std::string text = c.text;
            text.replace(text.find("{line}"), 6, "\"7\" * " + std::to_string(length));
            m_dir.write(c.file, text);
        };
        std::vector<std::string> args = {"-n", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const std::string& mode : kModes) {
            SCOPED_TRACE(mode);
            write_line_of(10);
            const ProgramResult short_line = run_in(mode, args);
            write_line_of(2'000'000);
            const ProgramResult long_line = run_in(mode, args);
            ASSERT_NE(long_line.exit_code, -1) << "killed by signal " << long_line.signal;
            EXPECT_EQ(long_line.exit_code, short_line.exit_code);
            const Summary long_summary = summary_of(long_line);
            const Summary short_summary = summary_of(short_line);
            EXPECT_EQ(long_summary.counts, short_summary.counts);
            EXPECT_EQ(long_summary.failed_chunks, short_summary.failed_chunks);
            EXPECT_EQ(long_summary.failed_ids, short_summary.failed_ids);
            if (mode == "subprocess") {
                std::vector<std::string> pytest = {test_python(), "-m", "pytest"};
                for (const std::string& arg : c.args) {
                    if (arg != "--") pytest.push_back(arg);
                }
                EXPECT_EQ(long_line.exit_code, run_program(pytest, ProgramOptions{.cwd = m_dir.path()}).exit_code);
            }
        }
        m_dir.write(c.file, "");
    }
}

// A file that cannot be imported is reported, and recorded, as its path alone.
TEST_F(RunResults, FileThatFailedToImportIsRerunByLastFailed) {
    m_dir.write("tests/test_c_broken.py", "import not_a_module_anywhere\n\n\ndef test_needs_it():\n    pass\n");
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(path(".vorn"));
        ProgramResult first = run_in(mode, {"-n", "1", "--chunk", "0"});
        EXPECT_EQ(first.exit_code, 1) << first.err;
        EXPECT_THAT(summary_of(first).failed_ids, testing::Contains("tests/test_c_broken.py"));
        EXPECT_THAT(lines_of(read(".vorn/lastfailed")), testing::Contains("tests/test_c_broken.py"));

        m_dir.write(".vorn/lastfailed", "tests/test_c_broken.py\n");
        ProgramResult again = run_in(mode, {"--lf", "-n", "1"});
        EXPECT_EQ(again.exit_code, 1) << again.err;
        EXPECT_THAT(again.out, HasSubstr("\"collected\":1,"));
        if (mode == "subprocess") {
            // A warm worker's output holds pytest's standard error too, and
            // there "not found" for the test of the broken file follows the
            // count line.
            EXPECT_EQ(summary_of(again).counts, pytest_counts({"tests/test_c_broken.py"}, {}));
        }
        EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_c_broken.py\n");

        // Once it imports, its test runs and passes, and the record goes.
        m_dir.write("tests/test_c_broken.py", "def test_needs_it():\n    pass\n");
        ProgramResult fixed = run_in(mode, {"--lf", "-n", "1"});
        EXPECT_EQ(fixed.exit_code, 0) << fixed.err << fixed.out;
        EXPECT_EQ(summary_of(fixed).counts, (Counts{1, 0, 0}));
        EXPECT_EQ(read(".vorn/lastfailed"), "");
        m_dir.write("tests/test_c_broken.py", "import not_a_module_anywhere\n\n\ndef test_needs_it():\n    pass\n");
    }
}

// pytest names failures relative to where it was started; vorn records them from rootdir.
TEST_F(RunResults, FailuresReportedFromASubdirectoryAreNamedFromRootdir) {
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(path(".vorn"));
        std::vector<std::string> args = {"run", "--python", test_python(), "--json", "-n", "1"};
        if (mode == "warm") args.push_back("--warm");
        ProgramResult result = run_vorn(args, ProgramOptions{.cwd = path("tests")});
        EXPECT_EQ(result.exit_code, 1) << result.err;
        // The kept report is pytest's, relative to the directory it ran in.
        EXPECT_THAT(result.out, HasSubstr("FAILED test_a_mixed.py::test_wrong"));
        const Summary summary = summary_of(result);
        EXPECT_EQ(summary.counts, pytest_counts({}, {}, path("tests")));
        EXPECT_THAT(summary.failed_ids,
                    ElementsAre("tests/test_a_mixed.py::test_wrong", "tests/test_a_mixed.py::test_undecodable"));
        EXPECT_EQ(read(".vorn/lastfailed"),
                  "tests/test_a_mixed.py::test_wrong\ntests/test_a_mixed.py::test_undecodable\n");

        // From rootdir, --lf finds them, and once they pass their records go.
        ProgramResult lf = run_in(mode, {"--lf", "-n", "1"});
        EXPECT_THAT(lf.out, HasSubstr("\"collected\":2,"));
        EXPECT_EQ(summary_of(lf).counts, (Counts{0, 2, 0}));
        ProgramResult passing = run_in(mode, {"-n", "1", "-k", "not wrong and not undecodable"});
        EXPECT_EQ(passing.exit_code, 0) << passing.err;
        EXPECT_EQ(read(".vorn/lastfailed"), "");
    }
}

}  // namespace
}  // namespace vorn::test
