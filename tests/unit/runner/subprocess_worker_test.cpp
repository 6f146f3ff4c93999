// The subprocess test phase against the real pytest: counts, failures, kept
// outputs, exit codes 0 and 5, crashes, --maxfail across many chunks, the
// COVERAGE_FILE of every chunk, and interpreters that are missing or lack
// pytest. Every test checks that no pytest process is left behind.
#include "runner/subprocess_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "runner_test_support.h"

namespace vorn {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

class SubprocessThreads : public test::NoChildrenLeft {};

// Mirrors run_chunks_subprocess but reorders its parameters so tests can omit the tail: run(files,
// py, 3, 0) becomes run_chunks_subprocess(files, py, kQuietPytestArgs, nullopt, 3, 0, 0), that is
// quiet pytest arguments, no coverage prefix and no --maxfail limit.
RunOutcome run(std::vector<CollectedFile> files, const std::string& python, std::uint64_t workers,
               std::uint64_t chunk, std::uint64_t maxfail = 0,
               std::vector<std::string> args = test::kQuietPytestArgs,
               std::optional<std::string_view> coverage_prefix = std::nullopt) {
    return run_chunks_subprocess(std::move(files), python, args, coverage_prefix, workers, chunk, maxfail);
}

// Three workers with a chunk size of 0; as the many_files tests below show, size 0 gives one chunk
// per collected file, here the four chunks of the mixed project.
TEST_F(SubprocessThreads, CountsFailuresAndKeptOutputs) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    RunOutcome out = run(test::mixed_project(dir), test::test_python(), 3, 0);
    EXPECT_EQ(out.chunks, 4u);
    // failed_chunks counts chunks while failed counts tests; the skipped total is pytest's skipped
    // tests, unrelated to skipped_chunks, which counts chunks left unrun after a --maxfail stop.
    EXPECT_EQ(out.failed_chunks, 2u);
    EXPECT_EQ(out.skipped_chunks, 0u);
    EXPECT_EQ(out.passed, 4u);
    EXPECT_EQ(out.failed, 2u);
    EXPECT_EQ(out.skipped, 2u);
    EXPECT_GT(out.seconds, 0.0);
    // pytest reports the IDs relative to the directory it was started in.
    EXPECT_THAT(out.failures, UnorderedElementsAre("test_fail.py::test_wrong", "test_error.py::test_needs_broken"));
    // Only failed chunks keep their output, so two failed chunks give exactly two kept texts.
    ASSERT_EQ(out.outputs.size(), 2u);
    EXPECT_THAT(out.outputs, Contains(HasSubstr("FAILED test_fail.py::test_wrong - AssertionError")));
    EXPECT_THAT(out.outputs, Contains(HasSubstr("ERROR test_error.py::test_needs_broken - RuntimeError")));
}

// A worker count of 0 still runs the work, and a chunk size of 256 puts every test of the project
// into a single chunk.
TEST_F(SubprocessThreads, OneChunkAndOneThread) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    RunOutcome out = run(test::mixed_project(dir), test::test_python(), 0, 256);
    EXPECT_EQ(out.chunks, 1u);
    EXPECT_EQ(out.failed_chunks, 1u);
    EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}), (RunTotals{4, 2, 2}));
    // Within one chunk the failure IDs keep the order pytest reported them in, so ElementsAre can
    // check order here.
    EXPECT_THAT(out.failures, ElementsAre("test_fail.py::test_wrong", "test_error.py::test_needs_broken"));
    ASSERT_EQ(out.outputs.size(), 1u);
    // The failed total of 2 is pytest's 1 failed plus 1 error; an error counts as a failure.
    EXPECT_THAT(out.outputs[0], HasSubstr("1 failed, 4 passed, 2 skipped, 1 error"));
}

TEST_F(SubprocessThreads, KeptOutputIsStandardOutputThenStandardError) {
    test::TempDir dir;
    // Written after pytest has finished and released the streams.
    dir.write("conftest.py", "import atexit, os\natexit.register(lambda: os.write(2, b'late on stderr\\n'))\n");
    dir.write("test_a.py", "def test_a():\n    assert False\n");
    dir.write("test_b.py", "def test_b():\n    pass\n");
    // Two files with chunk size 0 give two chunks; only test_a fails, so one output is kept.
    RunOutcome out = run({test::collected(dir.path(), "test_a.py", {"test_a"}),
                          test::collected(dir.path(), "test_b.py", {"test_b"})},
                         test::test_python(), 2, 0);
    EXPECT_EQ(out.failed_chunks, 1u);
    ASSERT_EQ(out.outputs.size(), 1u);
    // The kept text opens with pytest's progress character on standard output, then its summary
    // ending "in <seconds>s", and only then the standard error text, which arrives after pytest's
    // own output.
    EXPECT_THAT(out.outputs[0], StartsWith("F"));
    EXPECT_THAT(out.outputs[0], HasSubstr(" failed in "));
    EXPECT_THAT(out.outputs[0], EndsWith("s\nlate on stderr\n"));
}

TEST_F(SubprocessThreads, ExitCodeFiveIsNotAFailure) {
    test::TempDir dir;
    std::vector<std::string> args = test::kQuietPytestArgs;
    // The -k filter deselects every test, so each of the four chunks ends with pytest's exit code
    // 5, which counts as neither a failed chunk nor a kept output.
    args.insert(args.end(), {"-k", "no_test_has_this_name"});
    RunOutcome out = run(test::mixed_project(dir), test::test_python(), 2, 0, 0, args);
    EXPECT_EQ(out.chunks, 4u);
    EXPECT_EQ(out.failed_chunks, 0u);
    EXPECT_THAT(out.outputs, IsEmpty());
    EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}), (RunTotals{}));
}

TEST_F(SubprocessThreads, ACrashedInterpreterFailsItsChunkOnly) {
    test::TempDir dir;
    dir.write("test_abort.py", "import os\ndef test_abort():\n    os.abort()\n");
    dir.write("test_exit.py", "import os\ndef test_exit():\n    os._exit(3)\n");
    // Exit code 1 as for failed tests, but cut off before the count line.
    dir.write("test_exit1.py", "import os\ndef test_fine():\n    pass\ndef test_exit():\n    os._exit(1)\n");
    dir.write("test_ok.py", "def test_ok():\n    pass\n");
    // With --maxfail 1 and three workers, test_ok still runs and passes, giving the one passed
    // test.
    RunOutcome out = run({test::collected(dir.path(), "test_abort.py", {"test_abort"}),
                          test::collected(dir.path(), "test_exit.py", {"test_exit"}),
                          test::collected(dir.path(), "test_exit1.py", {"test_fine", "test_exit"}),
                          test::collected(dir.path(), "test_ok.py", {"test_ok"})},
                         test::test_python(), 3, 0, 1);
    EXPECT_EQ(out.chunks, 4u);
    EXPECT_EQ(out.failed_chunks, 3u);
    // No count line from a crash, so nothing counted and no --maxfail stop.
    EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}), (RunTotals{1, 0, 0}));
    EXPECT_EQ(out.skipped_chunks, 0u);
    // pytest printed no failure lines for the crashed chunks, so no failure IDs are taken from
    // them, though each crashed chunk still keeps its output.
    EXPECT_THAT(out.failures, IsEmpty());
    EXPECT_EQ(out.outputs.size(), 3u);
    // The signal, the exit code 3 and the missing count line came with no results for their tests.
    EXPECT_THAT(out.unreported, UnorderedElementsAre(dir / "test_abort.py::test_abort", dir / "test_exit.py::test_exit",
                                                     dir / "test_exit1.py::test_fine", dir / "test_exit1.py::test_exit"));
}

// Writes count files, each holding one test_x; only the file at failing_index asserts False, and
// -1 makes every file pass.
std::vector<CollectedFile> many_files(const test::TempDir& dir, int count, int failing_index) {
    std::vector<CollectedFile> files;
    for (int i = 0; i < count; ++i) {
        std::string name = "test_f" + std::to_string(i) + ".py";
        dir.write(name, i == failing_index ? "def test_x():\n    assert False\n" : "def test_x():\n    pass\n");
        files.push_back(test::collected(dir.path(), name, {"test_x"}));
    }
    return files;
}

// Exit codes 0, 1 and 5 come with pytest's results; any other means pytest
// stopped before it ran the chunk (here a usage error, 4).
TEST_F(SubprocessThreads, OnlyChunksWithResultsAreReported) {
    test::TempDir dir;
    // Exit code 1 from a real failure comes with results, so nothing is listed as unreported.
    RunOutcome out = run(many_files(dir, 2, 1), test::test_python(), 1, 0);
    EXPECT_EQ(out.failed_chunks, 1u);
    EXPECT_THAT(out.unreported, IsEmpty());
    // The bad option takes the place of the quiet arguments, so pytest exits with a usage error in
    // both chunks before running anything; with one thread the unreported IDs come out in file
    // order.
    RunOutcome refused = run_chunks_subprocess(many_files(dir, 2, -1), test::test_python(), {"--no-such-option"},
                                               std::nullopt, 1, 0, 0);
    EXPECT_EQ(refused.failed_chunks, 2u);
    EXPECT_THAT(refused.unreported, ElementsAre(dir / "test_f0.py::test_x", dir / "test_f1.py::test_x"));
}

TEST_F(SubprocessThreads, MaxfailOnOneThreadSkipsTheRest) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    // One thread, first file failing, --maxfail 1: the failure stops the run, and the nine later
    // chunks are skipped without running, so nothing passes.
    RunOutcome out = run(many_files(dir, 10, 0), test::test_python(), 1, 0, 1);
    EXPECT_EQ(out.chunks, 10u);
    EXPECT_EQ(out.failed_chunks, 1u);
    EXPECT_EQ(out.skipped_chunks, 9u);
    EXPECT_EQ(out.failed, 1u);
    EXPECT_EQ(out.passed, 0u);
    EXPECT_THAT(out.failures, ElementsAre("test_f0.py::test_x"));
    EXPECT_EQ(out.outputs.size(), 1u);
}

TEST_F(SubprocessThreads, MaxfailAcrossThreadsRunsEveryChunkOrSkipsIt) {
    test::TempDir dir;
    // Four threads over 24 one-test chunks, only the third failing.
    RunOutcome out = run(many_files(dir, 24, 2), test::test_python(), 4, 0, 1);
    EXPECT_EQ(out.chunks, 24u);
    EXPECT_EQ(out.failed, 1u);
    EXPECT_GT(out.skipped_chunks, 0u);
    // Chunks already taken by other threads finish and count.
    EXPECT_EQ(out.passed + out.failed + out.skipped_chunks, 24u);
}

TEST_F(SubprocessThreads, EveryChunkGetsItsOwnCoverageFileFromZero) {
    test::TempDir dir;
    dir.write("conftest.py",
              "import os, pathlib\n"
              "def pytest_sessionstart(session):\n"
              "    path = pathlib.Path(__file__).parent / ('seen-%d' % os.getpid())\n"
              "    path.write_text(os.environ.get('COVERAGE_FILE', 'unset'))\n");
    std::string prefix = dir / ".coverage.vorn";
    // Collects and deletes every seen-<pid> file so the next round starts from none; a multiset
    // keeps duplicate values visible.
    auto seen = [&] {
        std::multiset<std::string> values;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with("seen-")) {
                values.insert(test::read_file(entry.path()));
                std::filesystem::remove(entry.path());
            }
        }
        return values;
    };
    // Two rounds show that suffix numbering restarts at .0 in each run rather than carrying on
    // from the last.
    for (int round = 0; round < 2; ++round) {
        RunOutcome out = run(many_files(dir, 3, -1), test::test_python(), 2, 0, 0, test::kQuietPytestArgs, prefix);
        EXPECT_EQ(out.passed, 3u);
        // Three files with chunk size 0 give chunks 0, 1 and 2, so each process sees the prefix
        // with its chunk index appended.
        EXPECT_EQ(seen(), (std::multiset<std::string>{prefix + ".0", prefix + ".1", prefix + ".2"})) << round;
    }
    // Without a prefix the variable is left as inherited (unset here).
    RunOutcome out = run(many_files(dir, 1, -1), test::test_python(), 1, 0);
    EXPECT_EQ(seen(), (std::multiset<std::string>{"unset"}));
}

// coverage itself writes to COVERAGE_FILE, so each chunk leaves one fragment
// and the fragments combine.
TEST_F(SubprocessThreads, CoverageFragmentsCombine) {
    test::TempDir dir;
    test::TempDir bin;
    // "-m pytest ..." becomes "-m coverage run -m pytest ...".
    std::string python = test::write_executable(
        bin, "python-under-coverage", "#!/bin/sh\nshift\nexec " + test::test_python() + " -m coverage run -m \"$@\"\n");
    dir.write("lib.py", "def double(x):\n    return 2 * x\n");
    dir.write("test_one.py", "import lib\ndef test_one():\n    assert lib.double(1) == 2\n");
    dir.write("test_two.py", "import lib\ndef test_two():\n    assert lib.double(2) == 4\n");
    std::string prefix = dir / ".coverage.vorn";
    RunOutcome out = run({test::collected(dir.path(), "test_one.py", {"test_one"}),
                          test::collected(dir.path(), "test_two.py", {"test_two"})},
                         python, 2, 0, 0, test::kQuietPytestArgs, prefix);
    // On failure the first kept output is printed, to show why the wrapped interpreter failed.
    ASSERT_EQ(out.failed_chunks, 0u) << (out.outputs.empty() ? "" : out.outputs[0]);
    EXPECT_EQ(out.passed, 2u);
    ASSERT_TRUE(std::filesystem::exists(prefix + ".0"));
    ASSERT_TRUE(std::filesystem::exists(prefix + ".1"));
    // coverage combine merges the two per-chunk fragments into .coverage in dir, which only
    // succeeds if both are valid data files.
    auto combined = test::run_program({test::test_python(), "-m", "coverage", "combine", prefix + ".0", prefix + ".1"},
                                      {.cwd = dir.path()});
    EXPECT_EQ(combined.exit_code, 0) << combined.out << combined.err;
    EXPECT_TRUE(std::filesystem::exists(dir / ".coverage"));
}

// The message is vorn's own, so it goes to standard error at once; pytest
// printed nothing, so the failed chunks keep no output.
TEST_F(SubprocessThreads, AMissingInterpreterFailsEveryChunk) {
    test::TempDir dir;
    std::string python = dir / "no-such-python";
    ::testing::internal::CaptureStderr();
    // Although --maxfail is 1, no chunk is skipped: a spawn failure counts no failed tests, so the
    // limit is never reached.
    RunOutcome out = run(many_files(dir, 3, -1), python, 2, 0, 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.chunks, 3u);
    EXPECT_EQ(out.failed_chunks, 3u);
    EXPECT_EQ(out.skipped_chunks, 0u);
    EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}), (RunTotals{}));
    std::string text = "vorn: failed to spawn " + python + ": No such file or directory (os error 2)\n";
    // One line per chunk, each printed at once: three chunks, three identical lines.
    EXPECT_EQ(err, text + text + text);
    EXPECT_THAT(out.outputs, IsEmpty());
    // None of the three tests produced a result, so all are unreported.
    EXPECT_EQ(out.unreported.size(), 3u);

    ::testing::internal::CaptureStderr();
    // A bare program name with no directory fails the same way, the message naming it exactly as
    // given.
    RunOutcome bare = run(many_files(dir, 1, -1), "vorn-no-such-python-anywhere", 1, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vorn: failed to spawn vorn-no-such-python-anywhere: No such file or directory (os error 2)\n");
    EXPECT_EQ(bare.failed_chunks, 1u);
    EXPECT_THAT(bare.outputs, IsEmpty());
}

TEST_F(SubprocessThreads, AnInterpreterWithoutPytestFailsEveryChunk) {
    test::TempDir dir;
    test::TempDir bin;
    // Here the interpreter starts, and its import error is kept as the chunk's output, unlike the
    // spawn failure above, which keeps nothing.
    RunOutcome out = run(many_files(dir, 2, -1), test::python_without_pytest(bin), 2, 0, 1);
    EXPECT_EQ(out.failed_chunks, 2u);
    EXPECT_EQ(out.passed, 0u);
    ASSERT_EQ(out.outputs.size(), 2u);
    EXPECT_THAT(out.outputs[0], HasSubstr("No module named pytest"));
}

TEST_F(SubprocessThreads, NothingToRun) {
    test::TempDir dir;
    // A file with no collected tests gives no chunk at all, so nothing is spawned.
    RunOutcome out = run({test::collected(dir.path(), "test_none.py", {})}, test::test_python(), 4, 256);
    EXPECT_EQ(out.chunks, 0u);
    EXPECT_EQ(out.failed_chunks, 0u);
    EXPECT_THAT(out.outputs, IsEmpty());
    EXPECT_THAT(out.failures, IsEmpty());
}

TEST_F(SubprocessThreads, ParametrizedAndClassNodeIds) {
    test::TempDir dir;
    dir.write("test_p.py",
              "import pytest\n"
              "class TestA:\n"
              "    @pytest.mark.parametrize('v', [1, 2])\n"
              "    def test_x(self, v):\n"
              "        assert v == 1\n"
              "def test_other():\n"
              "    pass\n");
    test::ScopedCwd cwd(dir.path());
    // Only the two parametrized IDs are passed, so test_other never runs: one passes (v == 1) and
    // one fails.
    RunOutcome out = run({test::collected(dir.path(), "test_p.py", {"TestA::test_x[1]", "TestA::test_x[2]"})},
                         test::test_python(), 1, 256);
    EXPECT_EQ(out.passed, 1u);
    EXPECT_EQ(out.failed, 1u);
    // The failure ID keeps its class and parameter parts and is relative to the working directory
    // set above.
    EXPECT_THAT(out.failures, ElementsAre("test_p.py::TestA::test_x[2]"));
}

}  // namespace
}  // namespace vorn
