// Chunk planning, the shared run state and its accounting with the --maxfail
// stop, and what happens when a worker thread fails: poisoned locks and
// threads that cannot be started end the process with exit code 101.
#include "runner/chunks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "runner/worker_threads.h"
#include "support/test_support.h"
#include "unit/runner/runner_test_support.h"

// A broken invariant ends the process at once, while other worker threads
// may have finished without being joined yet; ThreadSanitizer would call
// that a thread leak and change the exit code the death tests check.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

CollectedFile file_with(const std::string& abs_path, std::size_t tests) {
    CollectedFile file{abs_path, abs_path, {}};
    for (std::size_t i = 0; i < tests; ++i) file.tests.push_back("test_" + std::to_string(i));
    return file;
}

std::vector<std::size_t> sizes(const std::vector<Chunk>& chunks) {
    std::vector<std::size_t> out;
    for (const auto& c : chunks) out.push_back(c.size());
    return out;
}

TEST(PlanChunks, NeverSplitsAFile) {
    struct Case {
        std::vector<std::size_t> files;
        std::uint64_t max;
        std::vector<std::size_t> chunks;
    } cases[] = {
        {{200, 100, 50}, 256, {200, 150}},
        {{300, 10, 10}, 256, {300, 20}},
        {{5, 5, 5}, 0, {5, 5, 5}},
        {{1, 1, 1}, 1, {1, 1, 1}},
        {{1, 1, 1}, 2, {2, 1}},
        {{128, 128, 1}, 256, {256, 1}},
        {{0, 3, 0, 0, 2}, 256, {5}},
        {{0, 0}, 256, {}},
        {{}, 256, {}},
        {{3, 4}, UINT64_MAX, {7}},
    };
    for (const auto& c : cases) {
        std::vector<CollectedFile> files;
        for (std::size_t n : c.files) files.push_back(file_with("/p/f" + std::to_string(files.size()) + ".py", n));
        EXPECT_EQ(sizes(plan_chunks(files, c.max)), c.chunks) << ::testing::PrintToString(c.files) << " max " << c.max;
    }
}

TEST(PlanChunks, NodeIdsComeFromTheAbsolutePath) {
    std::vector<CollectedFile> files = {
        {"tests/test_a.py", "/root/proj/tests/test_a.py", {"test_x", "TestA::test_y[1-2]"}},
        {"b.py", "/root/proj/b.py", {}},
        {"bad.py", "/root/proj/b\xffz.py", {"test_z"}},
    };
    auto chunks = plan_chunks(files, 256);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_THAT(chunks[0], ElementsAre("/root/proj/tests/test_a.py::test_x", "/root/proj/tests/test_a.py::TestA::test_y[1-2]",
                                       "/root/proj/b\uFFFDz.py::test_z"));
}

// Handed whole, a file is one argument (its path) weighing its static tests,
// at least one; files that do not parse come first, in chunks of their own;
// files that a conftest's collect_ignore names never reach pytest.
TEST(PlanChunks, WholeFilesAreHandedAsTheirPaths) {
    struct Case {
        std::vector<std::size_t> files;  // static tests per file
        std::vector<std::size_t> broken;  // indexes of files that failed to parse
        std::vector<std::size_t> ignored;
        FileArgs args;
        std::uint64_t max;
        std::vector<std::vector<std::string>> chunks;
    } cases[] = {
        {{2, 0, 3}, {}, {}, FileArgs::WholeFiles, 256, {{"/p/f0.py", "/p/f1.py", "/p/f2.py"}}},
        {{2, 0, 3}, {}, {}, FileArgs::WholeFiles, 3, {{"/p/f0.py", "/p/f1.py"}, {"/p/f2.py"}}},
        {{0, 0, 0}, {}, {}, FileArgs::WholeFiles, 2, {{"/p/f0.py", "/p/f1.py"}, {"/p/f2.py"}}},
        {{300, 10}, {}, {}, FileArgs::WholeFiles, 256, {{"/p/f0.py"}, {"/p/f1.py"}}},
        {{1, 0, 1}, {}, {}, FileArgs::WholeFiles, 0, {{"/p/f0.py"}, {"/p/f1.py"}, {"/p/f2.py"}}},
        {{1, 0, 0, 1}, {1, 2}, {}, FileArgs::WholeFiles, 256, {{"/p/f1.py", "/p/f2.py"}, {"/p/f0.py", "/p/f3.py"}}},
        {{1, 0, 0}, {2}, {}, FileArgs::NodeIds, 256, {{"/p/f2.py"}, {"/p/f0.py::test_0"}}},
        {{1, 0, 0, 0}, {1, 2, 3}, {}, FileArgs::NodeIds, 2, {{"/p/f1.py", "/p/f2.py"}, {"/p/f3.py"}, {"/p/f0.py::test_0"}}},
        {{1, 0, 1}, {}, {1}, FileArgs::WholeFiles, 256, {{"/p/f0.py", "/p/f2.py"}}},
        {{0}, {}, {0}, FileArgs::WholeFiles, 256, {}},
    };
    for (const auto& c : cases) {
        std::vector<CollectedFile> files;
        for (std::size_t n : c.files) files.push_back(file_with("/p/f" + std::to_string(files.size()) + ".py", n));
        for (std::size_t i : c.broken) files[i].parse_failed = true;
        for (std::size_t i : c.ignored) files[i].ignored = true;
        std::vector<std::vector<std::string>> chunks;
        for (Chunk& chunk : plan_chunks(files, c.max, c.args)) chunks.push_back(std::move(chunk));
        EXPECT_EQ(chunks, c.chunks) << ::testing::PrintToString(c.files) << " max " << c.max;
    }
}

// Files a conftest's hook decides on go as their directory, once, wherever
// they stand in the order; unparsable ones among them too, since the hook may
// leave them out. In node IDs, one with tests kept by --lf goes as those.
TEST(PlanChunks, FilesAHookDecidesOnGoAsTheirDirectory) {
    struct Case {
        std::vector<std::size_t> files;  // static tests per file
        std::vector<std::pair<std::size_t, const char*>> decided;
        std::vector<std::size_t> broken;
        FileArgs args;
        std::uint64_t max;
        std::vector<std::vector<std::string>> chunks;
    } cases[] = {
        {{1, 0, 0, 1}, {{1, "/p/h"}, {2, "/p/h"}}, {}, FileArgs::WholeFiles, 256, {{"/p/f0.py", "/p/h", "/p/f3.py"}}},
        {{0, 1, 0}, {{0, "/p/h"}, {2, "/p/h"}}, {2}, FileArgs::WholeFiles, 256, {{"/p/h", "/p/f1.py"}}},
        {{0, 0, 1}, {{0, "/p/h"}, {1, "/p/g"}}, {}, FileArgs::NodeIds, 256, {{"/p/h", "/p/g", "/p/f2.py::test_0"}}},
        {{2, 0}, {{0, "/p/h"}, {1, "/p/h"}}, {}, FileArgs::NodeIds, 256, {{"/p/f0.py::test_0", "/p/f0.py::test_1", "/p/h"}}},
        {{0, 0, 0, 1}, {{0, "/p/h"}, {1, "/p/h"}, {2, "/p/h"}}, {}, FileArgs::WholeFiles, 2, {{"/p/h"}, {"/p/f3.py"}}},
    };
    for (const auto& c : cases) {
        std::vector<CollectedFile> files;
        for (std::size_t n : c.files) files.push_back(file_with("/p/f" + std::to_string(files.size()) + ".py", n));
        for (const auto& [i, dir] : c.decided) files[i].pytest_decides = dir;
        for (std::size_t i : c.broken) files[i].parse_failed = true;
        std::vector<std::vector<std::string>> chunks;
        for (Chunk& chunk : plan_chunks(files, c.max, c.args)) chunks.push_back(std::move(chunk));
        EXPECT_EQ(chunks, c.chunks) << ::testing::PrintToString(c.files) << " max " << c.max;
    }
}

ChunkOutcome outcome(RunTotals counts, bool failed, std::vector<std::string> ids = {},
                     std::optional<std::string> kept = std::nullopt) {
    return ChunkOutcome{counts, std::move(ids), std::move(kept), failed};
}

std::vector<Chunk> chunks_of(std::size_t count) {
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < count; ++i) chunks.push_back({"/p/t.py::test_" + std::to_string(i)});
    return chunks;
}

TEST(AccountChunk, AddsCountsFailuresAndOutputs) {
    RunShared shared(chunks_of(3));
    account_chunk(shared, 0, outcome({3, 0, 1}, false));
    account_chunk(shared, 0, outcome({1, 2, 0}, true, {"a::x", "a::y"}, "out"));
    account_chunk(shared, 0, outcome({}, true, {}, "vorn: failed to spawn python: no\n"));
    EXPECT_EQ(*shared.totals.lock(), (RunTotals{4, 2, 1}));
    EXPECT_EQ(*shared.failed_chunks.lock(), 2u);
    EXPECT_EQ(*shared.skipped_chunks.lock(), 0u);
    EXPECT_THAT(*shared.failures.lock(), ElementsAre("a::x", "a::y"));
    EXPECT_THAT(*shared.outputs.lock(), ElementsAre("out", "vorn: failed to spawn python: no\n"));
    EXPECT_EQ(shared.queue.lock()->size(), 3u);
}

// What a chunk's report says, the same in both modes: its failures, whether
// it gave results, named every failure it had, and which node IDs passed.
struct ReportCase {
    const char* name;
    std::optional<int> code;  // none: ended by a signal
    std::string report;
    RunTotals counts;
    std::vector<std::string> failed_ids;
    bool unreported = false;
    bool unnamed = false;
    std::vector<std::string> passed_ids;
    std::vector<std::string> unfailed_ids;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const Chunk kReportChunk = {"/p/t_a.py::test_1", "/p/t_a.py::test_2", "/p/t_b.py::test_3"};
const std::string kSection = "=========== short test summary info ===========\n";

class ChunkReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ChunkReport, ReadsWhatPytestReported) {
    const ReportCase& c = GetParam();
    ChunkOutcome got;
    read_chunk_report(got, kReportChunk, c.code, c.report);
    EXPECT_EQ(got.counts, c.counts);
    EXPECT_EQ(got.failed_ids, c.failed_ids);
    EXPECT_EQ(got.failed, !(c.code == 0 || c.code == 5));
    EXPECT_EQ(got.unreported, c.unreported ? kReportChunk : Chunk{});
    EXPECT_EQ(got.unnamed, c.unnamed ? kReportChunk : Chunk{});
    EXPECT_EQ(got.passed_ids, c.passed_ids);
    EXPECT_EQ(got.unfailed_ids, c.unfailed_ids);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkReport,
    ::testing::Values(
        ReportCase{"AllPassed", 0, "...\n3 passed in 0.10s\n", {3, 0, 0}, {}, false, false, kReportChunk, {}},
        ReportCase{"NoTests", 5, "no tests ran in 0.01s\n", {}, {}, false, false, {}, {}},
        ReportCase{"FailureNamed", 1,
                   ".F.\n" + kSection + "FAILED t_a.py::test_2 - assert 0\n1 failed, 2 passed in 0.10s\n",
                   {2, 1, 0}, {"t_a.py::test_2"}, false, false, {}, {"/p/t_a.py::test_1", "/p/t_b.py::test_3"}},
        // Output after the count line (pytest_unconfigure) and a logged ERROR line change nothing.
        ReportCase{"LinesAroundTheSummary", 1,
                   "F..\nERROR    app:t_a.py:4 db connection lost\n" + kSection +
                       "FAILED t_a.py::test_1 - x\n1 failed, 2 passed in 0.10s\nbye from unconfigure\n",
                   {2, 1, 0}, {"t_a.py::test_1"}, false, false, {}, {"/p/t_a.py::test_2", "/p/t_b.py::test_3"}},
        // -rN, --no-summary: counted, not named.
        ReportCase{"NoFailureLines", 1, ".F.\n1 failed, 2 passed in 0.10s\n", {2, 1, 0}, {}, false, true, {}, {}},
        // -r f: the error is not named.
        ReportCase{"FewerLinesThanFailures", 1,
                   "FE.\n" + kSection + "FAILED t_a.py::test_1 - x\n1 failed, 1 passed, 1 error in 0.10s\n",
                   {1, 2, 0}, {"t_a.py::test_1"}, false, true, {}, {}},
        // A plugin failing the session (a coverage threshold): nothing to name.
        ReportCase{"FailedWithoutFailures", 1, "...\n3 passed in 0.10s\n", {3, 0, 0}, {}, false, true, {}, {}},
        // os._exit(1) after a failure: no summary, no count line.
        ReportCase{"EndedBeforeTheCountLine", 1, ".F", {}, {}, true, true, {}, {}},
        ReportCase{"KilledBySignal", std::nullopt, "..", {}, {}, true, true, {}, {}},
        // A collection error stops pytest, which names it.
        ReportCase{"CollectionError", 2,
                   kSection + "ERROR t_b.py - ImportError\n!!!! Interrupted: 1 error during collection !!!!\n"
                              "1 error in 0.10s\n",
                   {0, 1, 0}, {"t_b.py"}, true, false, {}, {}}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name); });

TEST(AccountChunk, TotalsWrapAt32Bits) {
    RunShared shared({});
    account_chunk(shared, 0, outcome({UINT32_MAX, 0, 0}, false));
    account_chunk(shared, 0, outcome({2, 0, 0}, false));
    EXPECT_EQ(shared.totals.lock()->passed, 1u);
}

TEST(AccountChunk, MaxfailStopsTheQueueOnFailedTests) {
    RunShared shared(chunks_of(10));
    ASSERT_TRUE(shared.pop_chunk());
    // A failed chunk without counts (a crash, a failed start) never stops the run.
    account_chunk(shared, 1, outcome({}, true, {}, "crash"));
    EXPECT_EQ(shared.queue.lock()->size(), 9u);
    ASSERT_TRUE(shared.pop_chunk());
    account_chunk(shared, 2, outcome({0, 1, 0}, true));
    EXPECT_EQ(shared.queue.lock()->size(), 8u);
    ASSERT_TRUE(shared.pop_chunk());
    account_chunk(shared, 2, outcome({5, 1, 0}, true));
    EXPECT_EQ(*shared.skipped_chunks.lock(), 7u);
    EXPECT_FALSE(shared.pop_chunk());
    // The chunks it kept from running gave no results.
    EXPECT_THAT(*shared.unreported.lock(),
                ElementsAre("/p/t.py::test_3", "/p/t.py::test_4", "/p/t.py::test_5", "/p/t.py::test_6",
                            "/p/t.py::test_7", "/p/t.py::test_8", "/p/t.py::test_9"));
    // A later chunk that meets the condition again finds nothing to skip.
    account_chunk(shared, 2, outcome({0, 1, 0}, true));
    EXPECT_EQ(*shared.skipped_chunks.lock(), 7u);
    EXPECT_EQ(shared.unreported.lock()->size(), 7u);
    EXPECT_EQ(*shared.failed_chunks.lock(), 4u);
}

TEST(AccountChunk, MaxfailZeroNeverStops) {
    RunShared shared(chunks_of(2));
    account_chunk(shared, 0, outcome({0, 1000, 0}, true));
    EXPECT_EQ(shared.queue.lock()->size(), 2u);
}

TEST(RunSharedTest, PopsInOrderAndNumbersFragmentsFromZero) {
    RunShared shared(chunks_of(2));
    EXPECT_THAT(*shared.pop_chunk(), ElementsAre("/p/t.py::test_0"));
    EXPECT_THAT(*shared.pop_chunk(), ElementsAre("/p/t.py::test_1"));
    EXPECT_FALSE(shared.pop_chunk());
    EXPECT_EQ(shared.next_coverage_file("/r/.coverage.vorn"), "/r/.coverage.vorn.0");
    EXPECT_EQ(shared.next_coverage_file("/r/.coverage.vorn"), "/r/.coverage.vorn.1");
    RunShared fresh({});
    EXPECT_EQ(fresh.next_coverage_file("p"), "p.0");
}

// Many threads popping and accounting at once: no chunk is both run and
// skipped, and every count arrives.
TEST(AccountChunkThreads, ConcurrentAccountingLosesNothing) {
    constexpr std::size_t kChunks = 2000;
    RunShared shared(chunks_of(kChunks));
    std::atomic<std::uint64_t> ran{0};
    bool ok = run_worker_threads(8, [&](std::size_t) {
        while (auto chunk = shared.pop_chunk()) {
            ++ran;
            account_chunk(shared, 0, outcome({1, 0, 1}, false, {}, std::nullopt));
        }
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(ran, kChunks);
    EXPECT_EQ(*shared.totals.lock(), (RunTotals{kChunks, 0, kChunks}));
    RunShared numbers({});
    ASSERT_TRUE(run_worker_threads(4, [&](std::size_t) {
        for (int i = 0; i < 100; ++i) numbers.next_coverage_file("c");
    }));
    EXPECT_EQ(numbers.coverage_fragments.load(), 400u);
}

TEST(AccountChunkThreads, MaxfailNeverRunsASkippedChunk) {
    constexpr std::size_t kChunks = 500;
    RunShared shared(chunks_of(kChunks));
    std::atomic<std::uint64_t> ran{0};
    bool ok = run_worker_threads(6, [&](std::size_t) {
        while (auto chunk = shared.pop_chunk()) {
            std::uint64_t n = ++ran;
            account_chunk(shared, 3, outcome({1, n % 7 == 0 ? 1u : 0u, 0}, n % 7 == 0));
        }
    });
    ASSERT_TRUE(ok);
    EXPECT_GE(shared.totals.lock()->failed, 3u);
    EXPECT_EQ(ran + *shared.skipped_chunks.lock(), kChunks);
    EXPECT_EQ(shared.totals.lock()->passed, ran);
}

// --- Tests pytest cannot find ------------------------------------------------

ChunkOutcome usage_error(std::vector<std::string> named, RunTotals counts = {}, std::vector<std::string> ids = {}) {
    ChunkOutcome outcome;
    outcome.failed = true;
    outcome.counts = counts;
    outcome.failed_ids = std::move(ids);
    outcome.kept_output = "usage error\n";
    outcome.not_found.args = std::move(named);
    return outcome;
}

ChunkOutcome passed(std::uint32_t n) {
    ChunkOutcome outcome;
    outcome.counts = {n, 0, 0};
    outcome.ran_tests = true;
    return outcome;
}

// Each attempt answers with the next scripted outcome and records the chunk it got.
struct ScriptedPytest {
    std::vector<ChunkOutcome> replies;
    std::vector<Chunk> asked;
    ChunkOutcome operator()(const Chunk& chunk) {
        asked.push_back(chunk);
        if (asked.size() > replies.size()) {
            ADD_FAILURE() << "ran more often than scripted";
            return {};
        }
        return std::move(replies[asked.size() - 1]);
    }
};

TEST(RunChunkFindingTests, RerunsOnceWithoutTheNamedTests) {
    RunShared shared({});
    ScriptedPytest pytest{{}, {}};
    pytest.replies.push_back(usage_error({"/p/a.py::gone", "/p/b.py::K::runTest"}));
    pytest.replies.push_back(passed(2));
    ChunkOutcome out = run_chunk_finding_tests(
        shared, {"/p/a.py::gone", "/p/a.py::t", "/p/b.py::K::runTest", "/p/b.py::u"}, std::ref(pytest));
    ASSERT_EQ(pytest.asked.size(), 2u);
    EXPECT_THAT(pytest.asked[1], ElementsAre("/p/a.py::t", "/p/b.py::u"));
    EXPECT_EQ(out.counts, (RunTotals{2, 0, 0}));
    EXPECT_FALSE(out.failed);
    EXPECT_FALSE(out.kept_output);
    EXPECT_TRUE(out.ran_tests);
    EXPECT_EQ(shared.not_found.load(), 2u);
}

// Only arguments of the chunk count: a usage error naming nothing of it (or
// nothing at all) is the chunk's own failure.
TEST(RunChunkFindingTests, AUsageErrorNamingNothingOfTheChunkFailsIt) {
    for (std::vector<std::string> named : {std::vector<std::string>{"/p/other.py::t"}, std::vector<std::string>{}}) {
        RunShared shared({});
        ScriptedPytest pytest;
        pytest.replies.push_back(usage_error(named));
        ChunkOutcome out = run_chunk_finding_tests(shared, {"/p/a.py::t"}, std::ref(pytest));
        EXPECT_EQ(pytest.asked.size(), 1u);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.kept_output, "usage error\n");
        EXPECT_EQ(shared.not_found.load(), 0u);
    }
}

// Nothing left: the chunk ends as one in which pytest collected nothing.
TEST(RunChunkFindingTests, AChunkOfMissingTestsEndsEmpty) {
    RunShared shared({});
    ScriptedPytest pytest;
    pytest.replies.push_back(usage_error({"/p/a.py::x", "/p/a.py::y"}));
    ChunkOutcome out = run_chunk_finding_tests(shared, {"/p/a.py::x", "/p/a.py::y"}, std::ref(pytest));
    EXPECT_EQ(pytest.asked.size(), 1u);
    EXPECT_FALSE(out.failed);
    EXPECT_FALSE(out.ran_tests);
    EXPECT_EQ(out.counts, RunTotals{});
    EXPECT_THAT(out.unreported, IsEmpty());
    EXPECT_EQ(shared.not_found.load(), 2u);
}

// A module that fails to import has none of its tests found; the collection
// error pytest reported on the way is kept, with its output, and the rerun's
// results are added to it.
TEST(RunChunkFindingTests, ACollectionErrorBeforeTheRerunIsKept) {
    RunShared shared({});
    ScriptedPytest pytest;
    pytest.replies.push_back(usage_error({"/p/bad.py::t"}, {0, 1, 0}, {"bad.py"}));
    ChunkOutcome rerun = passed(1);
    rerun.failed = true;
    rerun.counts.failed = 1;
    rerun.failed_ids = {"good.py::u"};
    rerun.kept_output = "rerun\n";
    pytest.replies.push_back(std::move(rerun));
    ChunkOutcome out = run_chunk_finding_tests(shared, {"/p/bad.py::t", "/p/good.py::t", "/p/good.py::u"}, std::ref(pytest));
    EXPECT_EQ(pytest.asked.size(), 2u);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.counts, (RunTotals{1, 2, 0}));
    EXPECT_THAT(out.failed_ids, ElementsAre("bad.py", "good.py::u"));
    EXPECT_EQ(out.kept_output, "usage error\nrerun\n");

    RunShared alone({});
    ScriptedPytest only_error;
    only_error.replies.push_back(usage_error({"/p/bad.py::t"}, {0, 1, 0}, {"bad.py"}));
    ChunkOutcome error = run_chunk_finding_tests(alone, {"/p/bad.py::t"}, std::ref(only_error));
    EXPECT_TRUE(error.failed);
    EXPECT_EQ(error.counts, (RunTotals{0, 1, 0}));
    EXPECT_EQ(error.kept_output, "usage error\n");
}

// Parametrised IDs pytest names otherwise go back as the plain name, once
// per function; a plain name pytest does not find either stands for every
// case it replaced. A function of which pytest found some cases keeps them.
TEST(RunChunkFindingTests, ParametrisedIdsFallBackToThePlainName) {
    RunShared shared({});
    ScriptedPytest pytest;
    pytest.replies.push_back(usage_error(
        {"/p/a.py::test_a[1]", "/p/a.py::test_a[2]", "/p/a.py::K::test_k[x::y]", "/p/a.py::test_b[2]"}));
    pytest.replies.push_back(usage_error({"/p/a.py::K::test_k"}));
    pytest.replies.push_back(passed(5));
    ChunkOutcome out = run_chunk_finding_tests(shared,
                                               {"/p/a.py::test_a[1]", "/p/a.py::test_a[2]", "/p/a.py::K::test_k[x::y]",
                                                "/p/a.py::test_b[1]", "/p/a.py::test_b[2]", "/p/a.py::plain"},
                                               std::ref(pytest));
    ASSERT_EQ(pytest.asked.size(), 3u);
    EXPECT_THAT(pytest.asked[1],
                ElementsAre("/p/a.py::test_b[1]", "/p/a.py::plain", "/p/a.py::test_a", "/p/a.py::K::test_k"));
    EXPECT_THAT(pytest.asked[2], ElementsAre("/p/a.py::test_b[1]", "/p/a.py::plain", "/p/a.py::test_a"));
    EXPECT_EQ(out.counts, (RunTotals{5, 0, 0}));
    EXPECT_EQ(shared.not_found.load(), 2u);  // test_b[2], and test_k's one case
    EXPECT_EQ(plain_test_id("/p/a.py::K::test_k[x::y]"), "/p/a.py::K::test_k");
    EXPECT_EQ(plain_test_id("/p/a[1].py::test"), std::nullopt);
    EXPECT_EQ(plain_test_id("/p/a.py"), std::nullopt);
}

// A missing file handed whole stands for its static tests; pytest names one
// missing file at a time, so every other missing file of the chunk goes too.
TEST(RunChunkFindingTests, MissingFilesLeaveWithAllTheirTests) {
    test::TempDir dir;
    dir.write("here.py", "");
    const std::string here = dir.path() + "/here.py";
    const std::string gone = dir.path() + "/gone.py";
    const std::string also_gone = dir.path() + "/also_gone.py";
    std::vector<CollectedFile> files = {file_with(gone, 3), file_with(here, 1), file_with(also_gone, 2)};
    RunShared shared({});
    shared.files = files;
    ScriptedPytest pytest;
    ChunkOutcome missing;
    missing.failed = true;
    missing.not_found.files = {gone};
    pytest.replies.push_back(std::move(missing));
    pytest.replies.push_back(passed(1));
    ChunkOutcome out = run_chunk_finding_tests(shared, {gone, here, also_gone + "::test_0"}, std::ref(pytest));
    ASSERT_EQ(pytest.asked.size(), 2u);
    EXPECT_THAT(pytest.asked[1], ElementsAre(here));
    EXPECT_EQ(out.counts, (RunTotals{1, 0, 0}));
    EXPECT_EQ(shared.not_found.load(), 4u);  // gone.py's three tests and one node ID
}

// A thread per chunk at most, however many workers were asked for.
TEST(RunPhaseThreads, NoMoreThreadsThanChunks) {
    struct Case {
        std::size_t files;
        std::size_t threads;
        std::size_t started;
    } cases[] = {{3, SIZE_MAX, 3}, {3, 2, 2}, {0, SIZE_MAX, 1}, {2, 0, 1}};
    for (const Case& c : cases) {
        std::vector<CollectedFile> files;
        for (std::size_t i = 0; i < c.files; ++i) files.push_back(file_with("/p/f" + std::to_string(i) + ".py", 1));
        std::atomic<std::size_t> started{0};
        RunOutcome out = run_phase(files, 0, c.threads, WorkerMode::Subprocess, [&](RunShared& shared, std::size_t) {
            ++started;
            while (shared.pop_chunk()) {
            }
        });
        EXPECT_EQ(started.load(), c.started) << c.files << " files, " << c.threads << " threads";
        EXPECT_EQ(out.chunks, c.files);
    }
}

// --- Failed worker threads -------------------------------------------------

class PoisonedLockThreads : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A worker that fails while holding a lock poisons it; the next thread that
// takes it ends the process, naming the lock.
TEST_F(PoisonedLockThreads, AnotherThreadMeetsThePoisonedLock) {
    const char* names[] = {"queue lock", "failed lock", "skipped lock", "totals lock", "failures lock", "outputs lock"};
    for (int which = 0; which < 6; ++which) {
        EXPECT_EXIT(
            {
                RunShared shared(chunks_of(4));
                std::atomic<bool> failed{false};
                bool ok = run_worker_threads(2, [&](std::size_t index) {
                    if (index == 0) {
                        auto touch = [&](auto& locked) {
                            auto guard = locked.lock();
                            throw std::runtime_error("boom");
                        };
                        try {
                            switch (which) {
                                case 0: touch(shared.queue); break;
                                case 1: touch(shared.failed_chunks); break;
                                case 2: touch(shared.skipped_chunks); break;
                                case 3: touch(shared.totals); break;
                                case 4: touch(shared.failures); break;
                                default: touch(shared.outputs); break;
                            }
                        } catch (...) {
                            failed = true;
                            throw;
                        }
                    } else {
                        while (!failed) std::this_thread::yield();
                        shared.pop_chunk();
                        account_chunk(shared, 1, outcome({0, 1, 0}, true, {"x"}, "out"));
                    }
                });
                (void)ok;
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(101),
            // The failed thread's own report may come before or after this one.
            "vorn: internal error: " + std::string(names[which]) + ": poisoned by a failed worker thread");
    }
}

// With nobody else to meet the lock, reading the results out after the join
// meets it; a thread that failed holding no lock still fails the phase.
TEST_F(PoisonedLockThreads, TheReadOutAfterTheJoinFailsToo) {
    EXPECT_EXIT(
        {
            RunShared shared(chunks_of(1));
            bool ok = run_worker_threads(1, [&](std::size_t) {
                auto totals = shared.totals.lock();
                throw std::bad_alloc();
            });
            shared.failed_chunks.take();
            shared.totals.take();
            check_worker_threads(ok);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(101), "vorn: internal error: totals lock: poisoned by a failed worker thread");
    EXPECT_EXIT(
        {
            bool ok = run_worker_threads(3, [&](std::size_t index) {
                if (index == 2) throw std::logic_error("bug");
            });
            check_worker_threads(ok);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(101), "worker thread failed: bug\nvorn: internal error: a worker thread failed");
}

TEST_F(PoisonedLockThreads, AThreadThatCannotStartEndsTheProcess) {
    EXPECT_EXIT(
        {
            static std::atomic<int> started{0};
            ThreadStarter flaky = [](std::function<void()> body) -> std::thread {
                if (started++ == 1) throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
                return std::thread(std::move(body));
            };
            (void)run_worker_threads(3, [](std::size_t) {}, flaky);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(101), "vorn: internal error: failed to spawn thread");
}

TEST(WorkerThreads, ZeroThreadsRunNothingAndSucceed) {
    int calls = 0;
    EXPECT_TRUE(run_worker_threads(0, [&](std::size_t) { ++calls; }));
    EXPECT_EQ(calls, 0);
    check_worker_threads(true);
}

}  // namespace
}  // namespace vorn
