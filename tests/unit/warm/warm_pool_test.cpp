// Warm workers end to end: the real pytest in persistent interpreters (counts,
// reuse across runs, module purging, environment), fake interpreters for every
// kind of bad reply, workers that die or cannot start, and the pool's
// destruction, which closes every worker's input and waits, killing only the
// workers that do not end. Every test checks that no worker process is left
// behind.
#include "warm/warm_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "runner/worker_threads.h"
#include "unit/runner/runner_test_support.h"

namespace vorn {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

class WarmThreads : public test::NoChildrenLeft {};

RunOutcome run(std::vector<CollectedFile> files, WarmPool& pool, std::uint64_t chunk, std::uint64_t maxfail = 0,
               std::optional<std::string_view> coverage_prefix = std::nullopt,
               const std::vector<std::string>& purge = {},
               const std::vector<std::string>& args = test::kQuietPytestArgs) {
    return run_chunks_warm(std::move(files), pool, args, coverage_prefix, chunk, maxfail, purge);
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::vector<CollectedFile> passing_files(const test::TempDir& dir, int count, const std::string& stem = "test_f") {
    std::vector<CollectedFile> files;
    for (int i = 0; i < count; ++i) {
        std::string name = stem + std::to_string(i) + ".py";
        dir.write(name, "def test_x():\n    pass\n");
        files.push_back(test::collected(dir.path(), name, {"test_x"}));
    }
    return files;
}

TEST_F(WarmThreads, RunsTheMixedProjectLikeSubprocesses) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    WarmPool pool(test::test_python(), 3);
    RunOutcome out = run(test::mixed_project(dir), pool, 0);
    EXPECT_EQ(out.chunks, 4u);
    EXPECT_EQ(out.failed_chunks, 2u);
    EXPECT_EQ(out.skipped_chunks, 0u);
    EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}), (RunTotals{4, 2, 2}));
    EXPECT_GT(out.seconds, 0.0);
    EXPECT_THAT(out.failures, UnorderedElementsAre("test_fail.py::test_wrong", "test_error.py::test_needs_broken"));
    ASSERT_EQ(out.outputs.size(), 2u);
    EXPECT_THAT(out.outputs, Contains(HasSubstr("FAILED test_fail.py::test_wrong - AssertionError")));
}

// A non-ASCII path travels as raw UTF-8 in the request and comes back as
// \u escapes in the reply.
TEST_F(WarmThreads, NonAsciiPathsRoundTrip) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    dir.write("t\u00e9st_\u732b.py",
              "def test_ok():\n"
              "    print('\u00e4')\n"
              "def test_bad():\n"
              "    assert '\u00e4' == '\u732b'\n");
    WarmPool pool(test::test_python(), 1);
    RunOutcome out = run({test::collected(dir.path(), "t\u00e9st_\u732b.py", {"test_ok", "test_bad"})}, pool, 256);
    EXPECT_EQ(out.passed, 1u);
    EXPECT_EQ(out.failed, 1u);
    EXPECT_THAT(out.failures, ElementsAre("t\u00e9st_\u732b.py::test_bad"));
    ASSERT_EQ(out.outputs.size(), 1u);
    EXPECT_THAT(out.outputs[0], HasSubstr("assert '\u00e4' == '\u732b'"));
}

TEST_F(WarmThreads, WorkersStartLazilyAndStayForLaterRuns) {
    test::TempDir dir;
    WarmPool two(test::test_python(), 2);
    RunOutcome first = run(passing_files(dir, 1), two, 256);
    EXPECT_EQ(first.passed, 1u);
    EXPECT_EQ(two.worker_pid(0).has_value() + two.worker_pid(1).has_value(), 1);

    WarmPool one(test::test_python(), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FALSE(one.worker_pid(0));
    EXPECT_EQ(run(passing_files(dir, 3), one, 0).passed, 3u);
    auto pid = one.worker_pid(0);
    ASSERT_TRUE(pid);
    RunOutcome again = run(passing_files(dir, 2, "test_g"), one, 0);
    EXPECT_EQ(again.passed, 2u);
    EXPECT_EQ(again.failed_chunks, 0u);
    EXPECT_EQ(one.worker_pid(0), pid);
}

// Slots are made as runs use them, never more than a run has chunks, so any
// worker count is just "one per chunk".
TEST_F(WarmThreads, AHugeWorkerCountGivesAtMostOneWorkerPerChunk) {
    test::TempDir dir;
    WarmPool pool(test::test_python(), UINT64_MAX);
    EXPECT_EQ(pool.size(), SIZE_MAX);
    RunOutcome out = run(passing_files(dir, 2), pool, 0);
    EXPECT_EQ(out.chunks, 2u);
    EXPECT_EQ(out.passed, 2u);
    EXPECT_EQ(out.failed_chunks, 0u);
    EXPECT_GE(pool.worker_pid(0).has_value() + pool.worker_pid(1).has_value(), 1);
    EXPECT_FALSE(pool.worker_pid(2));
}

TEST_F(WarmThreads, AWorkerKilledBetweenRunsFailsOneChunkAndIsReplaced) {
    test::TempDir dir;
    WarmPool pool(test::test_python(), 1);
    ASSERT_EQ(run(passing_files(dir, 1), pool, 0).passed, 1u);
    pid_t old_pid = *pool.worker_pid(0);
    ASSERT_EQ(::kill(old_pid, SIGKILL), 0);

    RunOutcome out = run(passing_files(dir, 2), pool, 0);
    EXPECT_EQ(out.chunks, 2u);
    EXPECT_EQ(out.failed_chunks, 1u);
    EXPECT_EQ(out.passed, 1u);
    EXPECT_THAT(out.outputs, ElementsAre("vorn: pytest worker died; its chunk is marked failed\n"));
    EXPECT_EQ(kWorkerDiedText.size(), 53u);
    EXPECT_EQ(out.unreported.size(), 1u);  // the dead worker's chunk gave no results
    auto new_pid = pool.worker_pid(0);
    ASSERT_TRUE(new_pid);
    EXPECT_NE(*new_pid, old_pid);
    EXPECT_TRUE(process_gone(old_pid));  // killed and reaped, not a zombie
}

// Below pytest's capturing (-s, or a child process) a test reaches the real
// standard streams: reading standard input finds it empty, as in a pytest
// process of its own, and writing to standard output breaks no reply. The same
// worker then takes the next chunk.
TEST_F(WarmThreads, TestsCannotReachTheProtocolThroughTheStandardStreams) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    dir.write("test_streams.py",
              "import os\nimport subprocess\nimport sys\n\n\n"
              "def test_reads_input():\n    assert sys.stdin.read() == ''\n    assert os.read(0, 100) == b''\n\n\n"
              "def test_writes_output():\n    os.write(1, b'not a reply\\n')\n"
              "    subprocess.run(['echo', 'nor this'], check=True)\n    print('printed')\n");
    WarmPool pool(test::test_python(), 1);
    std::vector<std::string> args = test::kQuietPytestArgs;
    args.push_back("-s");
    ::testing::internal::CaptureStderr();
    RunOutcome out = run({test::collected(dir.path(), "test_streams.py", {"test_reads_input", "test_writes_output"})},
                         pool, 0, 0, std::nullopt, {}, args);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.failed_chunks, 0u) << err;
    EXPECT_EQ(out.passed, 2u);
    EXPECT_THAT(err, AllOf(HasSubstr("not a reply\n"), HasSubstr("nor this\n")));
    pid_t pid = *pool.worker_pid(0);
    EXPECT_EQ(run(passing_files(dir, 1), pool, 0, 0, std::nullopt, {}, args).passed, 1u);
    EXPECT_EQ(pool.worker_pid(0), pid);
}

TEST_F(WarmThreads, MaxfailStopsAcrossManyChunks) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    auto files = passing_files(dir, 10);
    dir.write("test_f0.py", "def test_x():\n    assert False\n");
    WarmPool pool(test::test_python(), 1);
    RunOutcome out = run(std::move(files), pool, 0, 1);
    EXPECT_EQ(out.chunks, 10u);
    EXPECT_EQ(out.failed_chunks, 1u);
    EXPECT_EQ(out.skipped_chunks, 9u);
    EXPECT_THAT(out.failures, ElementsAre("test_f0.py::test_x"));
}

TEST_F(WarmThreads, AMissingInterpreterFailsEveryChunkOnStandardError) {
    test::TempDir dir;
    std::string python = dir / "no-such-python";
    WarmPool pool(python, 2);
    ::testing::internal::CaptureStderr();
    RunOutcome out = run(passing_files(dir, 3), pool, 0, 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.chunks, 3u);
    EXPECT_EQ(out.failed_chunks, 3u);
    EXPECT_EQ(out.skipped_chunks, 0u);
    EXPECT_THAT(out.outputs, IsEmpty());
    EXPECT_THAT(out.failures, IsEmpty());
    EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}), (RunTotals{}));
    std::string line = "vorn: failed to spawn " + python + ": No such file or directory (os error 2)\n";
    EXPECT_EQ(err, line + line + line);
    EXPECT_FALSE(pool.worker_pid(0));
    EXPECT_FALSE(pool.worker_pid(1));
}

TEST_F(WarmThreads, AnInterpreterWithoutPytestDiesOnEveryChunk) {
    test::TempDir dir;
    test::TempDir bin;
    WarmPool pool(test::python_without_pytest(bin), 2);
    ::testing::internal::CaptureStderr();
    RunOutcome out = run(passing_files(dir, 3), pool, 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.failed_chunks, 3u);
    EXPECT_EQ(out.outputs, std::vector<std::string>(3, std::string(kWorkerDiedText)));
    // The worker's own traceback goes to the inherited standard error.
    EXPECT_THAT(err, HasSubstr("No module named 'pytest'"));
    EXPECT_THAT(err, Not(HasSubstr("bad worker reply")));
}

// A fake interpreter: counts its starts in `starts` and answers every request
// line with `reply` (shell text for printf's format argument).
std::string fake_python(const test::TempDir& bin, const std::string& reply) {
    return test::write_executable(bin, "fake-python",
                                  "#!/bin/sh\n"
                                  "echo start >> '" + bin.path() + "/starts'\n"
                                  "while IFS= read -r line; do printf '" + reply + "'; done\n");
}

int starts(const test::TempDir& bin) {
    std::string text = test::read_file(bin / "starts");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(WarmThreads, BadRepliesKillTheWorker) {
    struct Case {
        const char* reply;    // printf format
        const char* message;  // expected on standard error after "vorn: bad worker reply: ", or "" for none
    } cases[] = {
        {"not json\\n", "parse error at line 1, column 2"},
        {"{\"code\": 0}\\n", "missing member \"output\""},
        {"{\"code\": 0, \"code\": 0, \"output\": \"\"}\\n", "member \"code\" is given twice"},
        {"{\"code\": \"0\", \"output\": \"\"}\\n", "\"code\" is a string, expected an integer"},
        {"{\"code\": 0, \"output\": 1}\\n", "\"output\" is an integer, expected a string"},
        {"{\"code\": 4294967296, \"output\": \"\"}\\n", "outside the signed 32-bit range"},
        {"{\"code\": 0, \"output\": \"\"} x\\n", "parse error"},
        {"[0]\\n", "needs 2 elements"},
        {"\\377\\n", ""},  // not UTF-8: dead without a message
        {"", ""},          // never answers before its input ends: see below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        test::TempDir dir;
        test::TempDir bin;
        std::string python = std::string(c.reply).empty()
                                 ? test::write_executable(bin, "fake-python",
                                                          "#!/bin/sh\necho start >> '" + bin.path() +
                                                              "/starts'\nread line\nexit 0\n")
                                 : fake_python(bin, c.reply);
        WarmPool pool(python, 1);
        ::testing::internal::CaptureStderr();
        RunOutcome out = run(passing_files(dir, 2), pool, 0);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.failed_chunks, 2u);
        EXPECT_EQ(out.outputs, std::vector<std::string>(2, std::string(kWorkerDiedText)));
        EXPECT_EQ(starts(bin), 2);  // killed after each chunk, so started again
        EXPECT_FALSE(pool.worker_pid(0));
        if (*c.message) {
            EXPECT_THAT(err, StartsWith("vorn: bad worker reply: "));
            EXPECT_THAT(err, HasSubstr(c.message));
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(WarmThreads, GoodRepliesKeepTheWorker) {
    struct Case {
        const char* reply;
        bool failed;
        const char* kept;  // the kept output of a failed chunk
        RunTotals counts;
    } cases[] = {
        {"{\"code\": 0, \"output\": \"2 passed in 0.1s\\\\n\"}\\n", false, "", {2, 0, 0}},
        {"{\"output\": \"\", \"code\": 5, \"other\": 1}\\n", false, "", {}},
        {"[1, \"FAILED t.py::a - x\\\\n1 failed in 0.1s\\\\n\"]\\n", true, "FAILED t.py::a - x\n1 failed in 0.1s\n",
         {0, 1, 0}},
        {" {\"code\": -1, \"output\": \"crash\\\\u00e9\"} \\r\\n", true, "crash\u00e9", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        test::TempDir dir;
        test::TempDir bin;
        WarmPool pool(fake_python(bin, c.reply), 1);
        ::testing::internal::CaptureStderr();
        RunOutcome out = run(passing_files(dir, 2), pool, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(starts(bin), 1);
        EXPECT_EQ(out.failed_chunks, c.failed ? 2u : 0u);
        EXPECT_EQ((RunTotals{out.passed, out.failed, out.skipped}),
                  (RunTotals{c.counts.passed * 2, c.counts.failed * 2, c.counts.skipped * 2}));
        if (c.failed) {
            EXPECT_EQ(out.outputs, std::vector<std::string>(2, c.kept));
        } else {
            EXPECT_THAT(out.outputs, IsEmpty());
        }
    }
}

TEST_F(WarmThreads, ALastReplyWithoutNewlineIsAccepted) {
    test::TempDir dir;
    test::TempDir bin;
    std::string python = test::write_executable(
        bin, "fake-python", "#!/bin/sh\nread line\nprintf '{\"code\": 1, \"output\": \"last\"}'\nexit 0\n");
    WarmPool pool(python, 1);
    RunOutcome out = run(passing_files(dir, 1), pool, 0);
    EXPECT_THAT(out.outputs, ElementsAre("last"));
}

TEST_F(WarmThreads, RequestLinesCarryArgsCoverageAndPurge) {
    test::TempDir dir;
    test::TempDir bin;
    std::string log = bin / "requests";
    std::string python = test::write_executable(
        bin, "fake-python",
        "#!/bin/sh\n"
        "while IFS= read -r line; do printf '%s\\n' \"$line\" >> '" + log + "'; "
        "printf '{\"code\": 0, \"output\": \"\"}\\n'; done\n");
    WarmPool pool(python, 1);
    std::vector<CollectedFile> files = {test::collected(dir.path(), "test_a.py", {"test_x", "T::test_y[1]"})};
    std::string prefix = dir / ".coverage.vorn";
    run(files, pool, 0, 0, prefix, {"/p/changed.py"}, {"-p", "no:cacheprovider"});
    run(files, pool, 0, 0, prefix, {});
    run(files, pool, 0, 0, std::nullopt, {});
    std::string a = dir / "test_a.py";
    EXPECT_EQ(test::read_file(log),
              "{\"args\":[\"-q\",\"--no-header\",\"-rfE\",\"-p\",\"no:cacheprovider\",\"" + a + "::test_x\",\"" + a +
                  "::T::test_y[1]\"],\"env\":{\"COVERAGE_FILE\":\"" + prefix + ".0\"},\"purge\":[\"/p/changed.py\"]}\n"
                  "{\"args\":[\"-q\",\"--no-header\",\"-rfE\",\"-p\",\"no:cacheprovider\",\"" + a + "::test_x\",\"" + a +
                  "::T::test_y[1]\"],\"env\":{\"COVERAGE_FILE\":\"" + prefix + ".0\"},\"purge\":[]}\n"
                  "{\"args\":[\"-q\",\"--no-header\",\"-rfE\",\"-p\",\"no:cacheprovider\",\"" + a + "::test_x\",\"" + a +
                  "::T::test_y[1]\"],\"env\":null,\"purge\":[]}\n");
}

// The environment a request sets stays for later chunks; a request with a
// null "env" changes nothing.
TEST_F(WarmThreads, CoverageFileReachesTheTestsAndPersists) {
    test::TempDir dir;
    std::vector<CollectedFile> files;
    for (int i = 0; i < 2; ++i) {
        std::string name = "test_c" + std::to_string(i) + ".py";
        dir.write(name, "import os, pathlib\n"
                        "def test_x():\n"
                        "    pathlib.Path(__file__).with_suffix('.seen').write_text(os.environ.get('COVERAGE_FILE', 'unset'))\n");
        files.push_back(test::collected(dir.path(), name, {"test_x"}));
    }
    std::string prefix = dir / ".coverage.vorn";
    WarmPool pool(test::test_python(), 1);
    ASSERT_EQ(run(files, pool, 0, 0, prefix).passed, 2u);
    EXPECT_EQ(test::read_file(dir / "test_c0.seen"), prefix + ".0");
    EXPECT_EQ(test::read_file(dir / "test_c1.seen"), prefix + ".1");
    ASSERT_EQ(run(files, pool, 0, 0, std::nullopt).passed, 2u);
    EXPECT_EQ(test::read_file(dir / "test_c0.seen"), prefix + ".1");
    EXPECT_EQ(test::read_file(dir / "test_c1.seen"), prefix + ".1");
}

// A worker keeps imported modules between chunks; it drops those whose file
// changed on disk and those named in the purge list, by exact path text.
TEST_F(WarmThreads, ModulesArePurgedWhenChangedOrListed) {
    test::TempDir dir;
    std::string helper = dir.write("helper.py", "import pathlib\nVALUE = (pathlib.Path(__file__).parent / 'value.txt').read_text()\n");
    // helper is imported inside the test: the test module itself stays loaded.
    dir.write("test_h.py", "import pathlib\n"
                           "def test_fresh():\n"
                           "    import helper\n"
                           "    assert helper.VALUE == (pathlib.Path(__file__).parent / 'value.txt').read_text()\n");
    std::vector<CollectedFile> files = {test::collected(dir.path(), "test_h.py", {"test_fresh"})};
    WarmPool pool(test::test_python(), 1);
    auto passes = [&](std::vector<std::string> purge) {
        RunOutcome out = run(files, pool, 0, 0, std::nullopt, purge);
        return out.passed == 1 && out.failed_chunks == 0;
    };
    dir.write("value.txt", "1");
    EXPECT_TRUE(passes({}));
    dir.write("value.txt", "2");
    EXPECT_FALSE(passes({}));  // helper.py itself is unchanged: the old module stays
    EXPECT_TRUE(passes({helper}));
    dir.write("value.txt", "3");
    EXPECT_FALSE(passes({dir.path() + "//helper.py"}));  // not the same text as __file__
    // A new modification time drops the module without any purge entry.
    struct stat st;
    ASSERT_EQ(::stat(helper.c_str(), &st), 0);
    struct utimbuf times{st.st_atime, st.st_mtime + 10};
    ASSERT_EQ(::utime(helper.c_str(), &times), 0);
    EXPECT_TRUE(passes({}));
    auto pid = pool.worker_pid(0);
    EXPECT_TRUE(passes({}));
    EXPECT_EQ(pool.worker_pid(0), pid);
}

TEST_F(WarmThreads, ASystemExitThatIsNotANumberEndsTheWorker) {
    test::TempDir dir;
    dir.write("conftest.py", "raise SystemExit('not a number')\n");
    WarmPool pool(test::test_python(), 1);
    ::testing::internal::CaptureStderr();
    RunOutcome out = run(passing_files(dir, 1), pool, 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(out.outputs, ElementsAre(std::string(kWorkerDiedText)));
    EXPECT_THAT(err, HasSubstr("ValueError"));
    EXPECT_FALSE(pool.worker_pid(0));
}

// A worker that dies while another one, started after it, is still running:
// the reply read must see the end of the stream at once (no pipe end may leak
// into the later worker), or this run would never end.
TEST_F(WarmThreads, ADeadWorkersReadEndsWhileOthersRun) {
    test::TempDir dir;
    test::TempDir bin;
    std::string python = test::write_executable(
        bin, "fake-python",
        "#!/bin/sh\n"
        "while IFS= read -r line; do\n"
        "  case \"$line\" in *test_die*) sleep 0.3; exit 1;; esac\n"
        "  sleep 1; printf '{\"code\": 0, \"output\": \"1 passed in 0.01s\\\\n\"}\\n'\n"
        "done\n");
    std::vector<CollectedFile> files = {test::collected(dir.path(), "test_a.py", {"test_die"}),
                                        test::collected(dir.path(), "test_b.py", {"test_slow"})};
    WarmPool pool(python, 2);
    RunOutcome out = run(files, pool, 0);
    EXPECT_EQ(out.failed_chunks, 1u);
    EXPECT_EQ(out.passed, 1u);
    EXPECT_THAT(out.outputs, ElementsAre(std::string(kWorkerDiedText)));
}

// Each worker, on the end of its input, says so and waits (bounded) until
// every one of the `count` workers has: only when all inputs are closed
// before the first wait do all of them get to run their exit work, marked by
// "done.<pid>". A worker that is killed marks nothing.
std::string ending_python(const test::TempDir& bin, int count) {
    return test::write_executable(
        bin, "fake-python",
        "#!/bin/sh\n"
        "while IFS= read -r line; do printf '{\"code\": 0, \"output\": \"\"}\\n'; done\n"
        "touch '" + bin.path() + "/eof.'$$\n"
        "i=0\n"
        "while [ $(ls '" + bin.path() + "' | grep -c '^eof\\.') -lt " + std::to_string(count) +
            " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
        "touch '" + bin.path() + "/done.'$$\n");
}

TEST_F(WarmThreads, DroppingThePoolEndsEveryWorkerByClosingItsInput) {
    test::TempDir bin;
    const std::string python = ending_python(bin, 3);
    std::optional<WarmPool> pool(std::in_place, python, 3);
    // Every slot with its worker, as a run would leave them.
    for (std::size_t i = 0; i < 3; ++i) {
        auto worker = start_worker(python);
        ASSERT_TRUE(worker) << worker.error();
        pool->slot(i).unguarded().emplace(std::move(*worker));
    }
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < 3; ++i) pids.push_back(*pool->worker_pid(i));
    drop_warm_pool(std::move(pool));
    for (pid_t pid : pids) {
        EXPECT_TRUE(process_gone(pid));
        EXPECT_TRUE(std::filesystem::exists(bin / ("done." + std::to_string(pid)))) << "worker " << pid << " was killed";
    }

    drop_warm_pool(std::nullopt);
    drop_warm_pool(WarmPool(python, 3));  // all slots empty: nothing to end
}

// A worker that will not end on the end of its input is killed once the
// shared deadline passes; the one that ends does so by itself.
TEST_F(WarmThreads, AWorkerThatDoesNotEndIsKilledAfterTheGrace) {
    test::TempDir bin;
    const std::string stubborn =
        test::write_executable(bin, "stubborn-python", "#!/bin/sh\nwhile IFS= read -r line; do :; done\nexec sleep 600\n");
    const std::string willing = ending_python(bin, 1);
    std::vector<WarmWorker> workers;
    for (const std::string& python : {stubborn, willing, stubborn}) {
        auto worker = start_worker(python);
        ASSERT_TRUE(worker) << worker.error();
        workers.push_back(std::move(*worker));
    }
    std::vector<pid_t> pids;
    for (const WarmWorker& worker : workers) pids.push_back(worker.child.pid());
    end_workers(std::move(workers), std::chrono::milliseconds(300));
    for (pid_t pid : pids) EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(std::filesystem::exists(bin / ("done." + std::to_string(pids[1]))));
}

class WarmSlotThreads : public test::NoChildrenLeft {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WarmSlotThreads, APoisonedSlotEndsTheNextRun) {
    EXPECT_EXIT(
        {
            test::TempDir dir;
            WarmPool pool("python3", 1);
            bool ok = run_worker_threads(1, [&](std::size_t) {
                auto slot = pool.slot(0).lock();
                throw std::runtime_error("boom");
            });
            (void)ok;
            run(passing_files(dir, 1), pool, 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(101), "vorn: internal error: worker slot: poisoned by a failed worker thread");
}

}  // namespace
}  // namespace vorn
