// The texts a run prints and returns: the banner, the summary with two
// decimals, the --json summary line with its keys in byte order and seconds as
// a full double, the exit code, the xdist check on addopts and the --lf filter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/run_command.h"
#include "platform/json.h"
#include "runner/failure_records.h"
#include "runner/run_texts.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RunOutcome sample_outcome() {
    RunOutcome outcome;
    outcome.failures = {"tests/test_a.py::test_x", "tests/test_b.py::TestK::test_y[1-\"q\"]"};
    outcome.outputs = {"kept\n"};
    outcome.chunks = 7;
    outcome.failed_chunks = 2;
    outcome.skipped_chunks = 3;
    outcome.seconds = 0.734121;
    outcome.passed = 40;
    outcome.failed = 2;
    outcome.skipped = 1;
    return outcome;
}

// Files whose chunk gave no results leave the run paths (and so keep their
// recorded failures); a test name holding "::" still finds its file.
TEST(RunPaths, FilesOfUnreportedChunksKeepTheirRecords) {
    const std::vector<std::string> run_paths = {"a.py", "sub/b.py", "c.py"};
    const std::vector<std::string> pytest_paths = {"/p/a.py", "/p/sub/b.py", "/p/c.py"};
    EXPECT_EQ(paths_with_results(run_paths, pytest_paths, {}), run_paths);
    EXPECT_THAT(paths_with_results(run_paths, pytest_paths, {"/p/sub/b.py::TestK::test_x[1]", "/p/sub/b.py::t"}),
                ElementsAre("a.py", "c.py"));
    EXPECT_THAT(paths_with_results(run_paths, pytest_paths, {"/p/a.py::t", "/p/c.py::K::t", "/elsewhere.py::t"}),
                ElementsAre("sub/b.py"));
    // A file handed to pytest whole.
    EXPECT_THAT(paths_with_results(run_paths, pytest_paths, {"/p/sub/b.py", "/p/a"}), ElementsAre("a.py", "c.py"));
}

// pytest names a failure relative to the directory it started in.
TEST(RunPaths, FailuresAreNamedFromRootdir) {
    struct Case {
        const char* id;
        const char* invocation_dir;
        const char* expected;
    };
    const Case cases[] = {
        {"tests/test_a.py::t", "/p", "tests/test_a.py::t"},
        {"test_s.py::test_x", "/p/sub", "sub/test_s.py::test_x"},
        {"test_s.py", "/p/sub", "sub/test_s.py"},                       // a file that failed to import
        {"deep/test_s.py::C::t[a/b]", "/p/sub", "sub/deep/test_s.py::C::t[a/b]"},
        {"../tests/test_a.py::t", "/p/sub", "tests/test_a.py::t"},      // started in a sibling
        {"../../tests/test_a.py::t", "/p/sub/deeper", "tests/test_a.py::t"},
        {"test_s.py::t[../x]", "/p/sub", "sub/test_s.py::t[../x]"},     // ".." inside a test name stays
        {"p/tests/test_a.py::t", "/", "tests/test_a.py::t"},             // started above rootdir
        {"proj/test_a.py::t", "/x", "proj/test_a.py::t"},                // not below rootdir: as it was
        {"../../../test_a.py::t", "/p/sub", "../../../test_a.py::t"},
        {"", "/p/sub", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rootdir_relative_id(c.id, c.invocation_dir, "/p"), c.expected) << c.id << " in " << c.invocation_dir;
    }
    EXPECT_EQ(rootdir_relative_id("test_a.py::t", "/p/px", "/p/p"), "test_a.py::t");
}

// Which files a run hands to pytest, and so which files' recorded failures
// the run's results replace.
// A deleted file's records go; a file or directory that is still there keeps
// its own, whatever a test name holds after "::".
TEST(RunPaths, RecordsOfDeletedFilesAreDropped) {
    const test::TempDir root;
    root.write("tests/test_a.py", "");
    root.write("hooked/test_h.py", "");
    const std::vector<std::string> records = {
        "tests/test_a.py::test_x[a::b]", "tests/test_gone.py::test_y", "tests/test_a.py", "tests/test_gone.py",
        "hooked",                        "gone_dir",                   "::odd",           "tests/test_a.py::TestK::t",
    };
    EXPECT_THAT(records_of_existing_files(root.path(), records),
                ElementsAre("tests/test_a.py::test_x[a::b]", "tests/test_a.py", "hooked", "::odd",
                            "tests/test_a.py::TestK::t"));
}

TEST(RunPaths, FilesHandedToPytest) {
    struct Case {
        std::vector<std::string> tests;
        bool parse_failed;
        bool ignored;
        bool as_node_ids;
        bool as_whole_files;
    } cases[] = {
        {{"test_x"}, false, false, true, true},
        {{}, false, false, false, true},   // no static test: only pytest knows
        {{}, true, false, true, true},     // only pytest can report why it does not parse
        {{}, false, true, false, false},   // collect_ignore: pytest never collects it from a directory
    };
    for (const Case& c : cases) {
        CollectedFile file{"t.py", "/p/t.py", c.tests, c.parse_failed, c.ignored};
        EXPECT_EQ(handed_to_pytest(file, false), c.as_node_ids) << testing::PrintToString(c.tests);
        EXPECT_EQ(handed_to_pytest(file, true), c.as_whole_files) << testing::PrintToString(c.tests);
    }
}

TEST(RunTexts, Banner) {
    EXPECT_EQ(run_banner(12, 4, false), "vorn: running 12 tests across 4 subprocess workers\n");
    EXPECT_EQ(run_banner(0, 0, false), "vorn: running 0 tests across 0 subprocess workers\n");
    EXPECT_EQ(run_banner(1, 8, true), "vorn: running 1 tests across 8 warm workers\n");
}

TEST(RunTexts, SummaryRoundsSecondsToTwoDecimals) {
    RunOutcome outcome = sample_outcome();
    EXPECT_EQ(run_summary(outcome), "vorn: 40 passed, 2 failed, 1 skipped across 7 chunk(s) (2 failed) in 0.73s\n");
    outcome.seconds = 12.0;
    EXPECT_THAT(run_summary(outcome), testing::EndsWith(" in 12.00s\n"));
    outcome.seconds = 0.996;
    EXPECT_THAT(run_summary(outcome), testing::EndsWith(" in 1.00s\n"));
    EXPECT_EQ(run_summary(RunOutcome{}), "vorn: 0 passed, 0 failed, 0 skipped across 0 chunk(s) (0 failed) in 0.00s\n");
}

TEST(RunTexts, JsonSummaryHasEveryKeyInByteOrder) {
    const std::string line = run_json_summary(sample_outcome(), 43);
    EXPECT_EQ(line,
              "{\"chunks\":7,\"collected\":43,\"failed\":2,\"failed_chunks\":2,\"failed_ids\":[\"tests/test_a.py::test_x\","
              "\"tests/test_b.py::TestK::test_y[1-\\\"q\\\"]\"],\"passed\":40,\"seconds\":0.734121,\"skipped\":1,"
              "\"skipped_chunks\":3}\n");
    auto parsed = json::parse(line);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const json::Object* object = parsed->get<json::Object>();
    ASSERT_NE(object, nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *object) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("chunks", "collected", "failed", "failed_chunks", "failed_ids", "passed", "seconds",
                                  "skipped", "skipped_chunks"));
}

TEST(RunTexts, JsonSecondsIsAFullDoubleOrNull) {
    RunOutcome outcome;
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "3.0"},
        {0.0, "0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        outcome.seconds = c.seconds;
        const std::string line = run_json_summary(outcome, 0);
        EXPECT_NE(line.find(std::string("\"seconds\":") + c.text + ","), std::string::npos) << line;
    }
    // A tiny duration reads back exactly, through an exponent.
    outcome.seconds = 2.1e-05;
    auto parsed = json::parse(run_json_summary(outcome, 0));
    ASSERT_TRUE(parsed.has_value());
    for (const auto& [key, value] : *parsed->get<json::Object>()) {
        if (key == "seconds") {
            ASSERT_NE(value.get<double>(), nullptr);
            EXPECT_EQ(*value.get<double>(), 2.1e-05);
        }
    }
    // Empty lists stay arrays.
    EXPECT_NE(run_json_summary(outcome, 0).find("\"failed_ids\":[]"), std::string::npos);
}

TEST(RunTexts, KeptOutputsThatEndMidLine) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, false},
        {{"1 failed in 0.1s\n"}, false},
        {{"."}, true},
        {{".", "FAILED a.py::t\n"}, false},
        {{"FAILED a.py::t\n", ".F"}, true},
        {{"..", "", ""}, true},
        {{"x\n", ""}, false},
        {{"x\r"}, true},
    };
    for (const auto& [outputs, expected] : cases) {
        EXPECT_EQ(kept_outputs_end_mid_line(outputs), expected) << testing::PrintToString(outputs);
    }
}

TEST(RunTexts, ExitCodeFollowsTheChunks) {
    RunOutcome outcome;
    EXPECT_EQ(run_exit_code(outcome, 0), 5);
    EXPECT_EQ(run_exit_code(outcome, 3), 0);
    outcome.failed = 2;  // failed tests count only through their chunk
    EXPECT_EQ(run_exit_code(outcome, 3), 0);
    outcome.failed_chunks = 1;
    EXPECT_EQ(run_exit_code(outcome, 3), 1);
    // Nothing collected statically, but a file handed whole to pytest failed
    // (a collection error) or ran tests made at import time.
    EXPECT_EQ(run_exit_code(outcome, 0), 1);
    outcome.failed_chunks = 0;
    outcome.ran_tests = true;
    EXPECT_EQ(run_exit_code(outcome, 0), 0);
    // pytest found none of the collected tests it was handed.
    RunOutcome none_found;
    none_found.not_found = 3;
    EXPECT_EQ(run_exit_code(none_found, 3), 5);
    none_found.ran_tests = true;
    EXPECT_EQ(run_exit_code(none_found, 3), 0);
}

TEST(RunTexts, NotFoundWarning) {
    EXPECT_EQ(not_found_warning(3), "vorn: warning: pytest did not find 3 collected test(s)\n");
}

TEST(RunCommandPieces, SelectorArguments) {
    struct Case {
        std::vector<std::string> paths;
        bool narrows;
    } cases[] = {
        {{}, false},
        {{"tests", "tests/test_a.py"}, false},
        {{"tests/test_a.py::test_x"}, true},
        {{"tests", "tests/test_a.py::TestK::test_y[1]"}, true},
        {{"tests/test_a.py::"}, false},  // a path that names nothing
        {{"::x"}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(has_selector_argument(c.paths), c.narrows) << testing::PrintToString(c.paths);
}

TEST(RunCommandPieces, LastFailedKeepsMatchingTestsAndEveryFile) {
    std::vector<CollectedFile> files = {
        {"tests/test_a.py", "/p/tests/test_a.py", {"test_x", "test_p", "test_q", "TestK::test_x"}},
        {"tests/test_b.py", "/p/tests/test_b.py", {"test_y", "test_x"}},
        {"other/test_c.py", "/p/other/test_c.py", {"test_z"}},
    };
    EXPECT_TRUE(keep_recorded_failures(files, {"tests/test_a.py::test_p[1]", "test_x", "tests/test_b.py::test_y"}));
    EXPECT_THAT(files[0].tests, ElementsAre("test_x", "test_p", "TestK::test_x"));
    EXPECT_THAT(files[1].tests, ElementsAre("test_y", "test_x"));
    EXPECT_THAT(files[2].tests, IsEmpty());
    ASSERT_EQ(files.size(), 3u);

    // Records that stand for nothing among the files change nothing.
    EXPECT_FALSE(keep_recorded_failures(files, {"nothing.py::matches"}));
    EXPECT_THAT(files[0].tests, ElementsAre("test_x", "test_p", "TestK::test_x"));

    // A recorded failure of a collected file that no static test stands for
    // (a test made at import time) is kept for pytest to find.
    std::vector<CollectedFile> made = {
        {"tests/test_made.py", "/p/tests/test_made.py", {}},
        {"tests/test_b.py", "/p/tests/test_b.py", {"test_y", "test_x"}},
    };
    keep_recorded_failures(made, {"tests/test_made.py::test_made_2", "tests/test_b.py::TestGen::test_3[a]",
                                  "tests/test_b.py::test_y", "b.py::test_x", "tests/test_made.py"});
    EXPECT_THAT(made[0].tests, ElementsAre("test_made_2"));
    EXPECT_THAT(made[1].tests, ElementsAre("test_y", "test_x", "TestGen::test_3[a]"));
}

}  // namespace
}  // namespace vorn
