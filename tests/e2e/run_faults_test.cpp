// Faults during `vorn run`, end to end: a pytest process killed by a signal, a
// warm worker killed during a chunk and between two chunks, an interpreter
// that does not exist, cache writes on a full disk or past the file-size
// limit, and an interrupt in the middle of a run. Each time the other chunks'
// results stand, the exit code tells the truth, no cache file is damaged and
// no process vorn started outlives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fault_support.h"
#include "run_support.h"
#include "warm/warm_pool.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kPassing = "def test_one():\n    pass\n\n\ndef test_two():\n    pass\n";

class RunFaults : public RunProject {
protected:
    void SetUp() override {
        become_subreaper();
        m_dir.write("pytest.ini", kTestsIni);
    }
    // Writes a test file with a fixed last-write time: newer files run first.
    void test_file(const std::string& name, const std::string& source, std::int64_t mtime) {
        m_dir.write("tests/" + name, source);
        set_mtime(path("tests/" + name), mtime);
    }
    void TearDown() override { EXPECT_EQ(reap_leftover_children(), 0u) << "processes left behind"; }
};

constexpr const char* kKillsItself =
    "import os\nimport signal\n\n\ndef test_killed():\n    os.kill(os.getpid(), signal.SIGKILL)\n";

// One chunk per file on one thread: the killed chunk runs first, then the rest.
TEST_F(RunFaults, PytestKilledBySignalFailsOnlyItsChunk) {
    test_file("test_a_killed.py", kKillsItself, 1'300'000'000);
    test_file("test_b_mixed.py", "def test_fine():\n    pass\n\n\ndef test_wrong():\n    assert False\n",
              1'200'000'000);
    test_file("test_c_fine.py", kPassing, 1'100'000'000);
    for (const std::string mode : {"subprocess", "warm"}) {
        SCOPED_TRACE(mode);
        // The killed test's old record: its chunk gives no results, so the record stays.
        m_dir.write(".vorn/lastfailed", "tests/test_a_killed.py::test_killed\n");
        std::vector<std::string> args = {"-n", "1", "--chunk", "0", "--json"};
        if (mode == "warm") args.push_back("--warm");
        ProgramResult result = run(args);
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr("vorn: 3 passed, 1 failed, 0 skipped across 3 chunk(s) (2 failed) in "));
        EXPECT_THAT(lines_of(result.out).back(),
                    StartsWith("{\"chunks\":3,\"collected\":5,\"failed\":1,\"failed_chunks\":2,\"failed_ids\":["
                               "\"tests/test_b_mixed.py::test_wrong\"],\"passed\":3,"));
        EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_b_mixed.py::test_wrong"));
        // A worker that died says so; a killed pytest process leaves what it printed, here nothing.
        if (mode == "warm") {
            EXPECT_THAT(result.out, StartsWith(std::string(kWorkerDiedText)));
        }
        // The killed chunk named no failure: its file is recorded as failed whole.
        EXPECT_EQ(read(".vorn/lastfailed"),
                  "tests/test_a_killed.py::test_killed\ntests/test_b_mixed.py::test_wrong\ntests/test_a_killed.py\n");
    }
}

// The first chunk's test has a helper stop vorn, and returns once it has: the
// worker answers and waits for its next request, the helper kills it there
// and lets vorn go on. The next request meets a dead worker, and the chunk
// after it gets a fresh one.
constexpr const char* kKillsWorkerBetweenChunks = R"PY(import os
import subprocess
import sys
import time

HELPER = r'''
import os, signal, sys, time
worker, vorn, mark = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
os.kill(vorn, signal.SIGSTOP)
open(mark + ".stopped", "w").close()
try:
    # Idle means blocked in read(2) for a while: the reply is written and the
    # next request is awaited. Where the kernel hides another process's system
    # call, a generous pause stands in for the check.
    idle = 0
    deadline = time.monotonic() + 60
    while idle < 5 and time.monotonic() < deadline:
        try:
            with open("/proc/%d/syscall" % worker) as f:
                idle = idle + 1 if f.read().split()[0] == "0" else 0
        except OSError:
            time.sleep(3)
            break
        time.sleep(0.05)
    os.kill(worker, signal.SIGKILL)
finally:
    os.kill(vorn, signal.SIGCONT)
    open(mark + ".done", "w").close()
'''


def test_stops_the_run():
    mark = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "helper")
    subprocess.Popen([sys.executable, "-c", HELPER, str(os.getpid()), str(os.getppid()), mark],
                     cwd="/", stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 60
    while not os.path.exists(mark + ".stopped") and time.monotonic() < deadline:
        time.sleep(0.01)
)PY";

TEST_F(RunFaults, WarmWorkerKilledBetweenChunks) {
    test_file("test_a_stops.py", kKillsWorkerBetweenChunks, 1'300'000'000);
    test_file("test_b_next.py", kPassing, 1'200'000'000);
    test_file("test_c_last.py", kPassing, 1'100'000'000);
    ProgramResult result = run({"-n", "1", "--chunk", "0", "--warm", "--json"});
    ASSERT_TRUE(wait_for_file(path("helper.done")));
    reap_leftover_children();  // the helper itself, which ends right after its mark
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("vorn: 3 passed, 0 failed, 0 skipped across 3 chunk(s) (1 failed) in "));
    EXPECT_EQ(lines_of(result.out).size(), 2u) << result.out;
    EXPECT_EQ(lines_of(result.out)[0] + "\n", kWorkerDiedText);
    // vorn cannot tell a worker killed before the chunk from one that died of
    // it, so the chunk's file is recorded as failed whole.
    EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_b_next.py\n");
}

TEST_F(RunFaults, InterpreterThatDoesNotExist) {
    test_file("test_a.py", kPassing, 1'300'000'000);
    test_file("test_b.py", kPassing, 1'200'000'000);
    const std::string spawn_failure = "vorn: failed to spawn /nonexistent: No such file or directory (os error 2)\n";
    // A run that could not start pytest at all erases no recorded failure.
    const std::string recorded = "tests/test_a.py::test_two\ntests/test_b.py::test_one\n";
    m_dir.write(".vorn/lastfailed", recorded);
    for (const std::string mode : {"subprocess", "warm"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"run", "--python", "/nonexistent", "-n", "1", "--chunk", "0", "--maxfail", "1"};
        if (mode == "warm") args.push_back("--warm");
        ProgramResult result = run_vorn(args, ProgramOptions{.cwd = m_dir.path()});
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr("vorn: 0 passed, 0 failed, 0 skipped across 2 chunk(s) (2 failed) in "));
        EXPECT_THAT(result.err, Not(HasSubstr("stopped early")));
        // vorn's own message, on standard error in both modes; pytest printed nothing to keep.
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, HasSubstr(spawn_failure + spawn_failure));
        EXPECT_EQ(read(".vorn/lastfailed"), recorded);
    }
    // Collection asks the interpreter nothing it cannot answer: every test is still listed.
    ProgramResult collected = run_vorn({"collect", "--python", "/nonexistent"}, ProgramOptions{.cwd = m_dir.path()});
    EXPECT_EQ(collected.exit_code, 0);
    EXPECT_EQ(collected.out,
              "tests/test_a.py::test_one\ntests/test_a.py::test_two\ntests/test_b.py::test_one\ntests/test_b.py::test_two\n");
}

// Results that cannot be written fail the command instead of passing for
// success; a reader that stops reading early is not a failure.
TEST_F(RunFaults, ResultsThatCannotBeWrittenFailTheCommand) {
    test_file("test_a.py", kPassing, 1'300'000'000);
    const std::string full = "vorn: cannot write to standard output: No space left on device (os error 28)\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"collect"}, {"collect", "--json"}, {"collect", "--count"},
          {"run", "--python", test_python(), "--json"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", vorn_executable()};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramResult result = run_program(argv, ProgramOptions{.cwd = m_dir.path()});
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr(full));
    }
    ProgramResult piped = run_program({"/bin/bash", "-c", "\"$0\" collect | head -c 0; exit ${PIPESTATUS[0]}",
                                       vorn_executable()},
                                      ProgramOptions{.cwd = m_dir.path()});
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_THAT(piped.err, Not(HasSubstr("cannot write")));
}

// The cache is rewritten after a run in which a test failed anew and another
// file's entry survives, so the new files are longer than the old ones.
class CacheWriteFaults : public RunFaults {
protected:
    void SetUp() override {
        RunFaults::SetUp();
        test_file("test_a.py", "def test_one():\n    pass\n\n\ndef test_new_failure():\n    assert False\n", 1'300'000'000);
        m_dir.write(kUnrunFile, "VALUE = 1\n");
        m_dir.write(".vorn/lastfailed", kOldLastfailed);
        m_dir.write(".vorn/hashes", kOldHashes);
        m_dir.write(".vorn/.gitignore", "*\n");
    }
    void expect_cache_untouched() {
        EXPECT_EQ(read(".vorn/lastfailed"), kOldLastfailed);
        EXPECT_EQ(read(".vorn/hashes"), kOldHashes);
        // No half-written temporary file is left beside them either.
        EXPECT_THAT(list_dir(path(".vorn")), ElementsAre(".gitignore", "hashes", "lastfailed"));
    }
    // Entries of a file that did not run (one that exists, so its records
    // stay) survive the merge; their length makes both new files longer than
    // the limit (512 bytes in dash, 1024 in bash).
    static std::string deep_helper() {
        std::string path = "tests/";
        for (int i = 0; i < 6; ++i) path += std::string(200, 'x') + "/";
        return path + "helper.py";
    }
    static inline const std::string kUnrunFile = deep_helper();
    static inline const std::string kOldLastfailed = kUnrunFile + "::test_old\n";
    static inline const std::string kOldHashes = "0123456789abcdef\t" + kUnrunFile + "\n";
};

TEST_F(CacheWriteFaults, FileSizeLimitLeavesTheOldFilesWhole) {
    // No file may grow past one block of ulimit (pytest's own temporary files stay
    // below): a longer write fails, and the kernel sends SIGXFSZ, which must
    // not end vorn. The outputs are pipes, which the limit spares.
    LiveProgram vorn({"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", vorn_executable(), "run", "--python",
                      test_python(), "-n", "1"},
                     ProgramOptions{.cwd = m_dir.path(), .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
    std::optional<ProgramResult> ended = vorn.wait(std::chrono::seconds(300));
    ASSERT_TRUE(ended);
    const ProgramResult& result = *ended;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_a.py::test_new_failure"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 1 passed, 1 failed, 0 skipped across 1 chunk(s) (1 failed) in "));
    expect_cache_untouched();
}

// A really full file system, made as a small tmpfs in a mount namespace of its own.
TEST_F(CacheWriteFaults, FullDiskLeavesTheOldFilesWhole) {
    if (!running_as_root() || ::access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root and unshare";
    }
    const std::string mount = path("full");
    make_dirs(mount);
    // The project moves into the tmpfs, which is then filled to the last byte.
    const std::string script =
        "mount -t tmpfs -o size=512k tmpfs \"$1\" || exit 97; "
        "cp -a \"$2/pytest.ini\" \"$2/tests\" \"$2/.vorn\" \"$1/\" && cd \"$1\" || exit 98; "
        "cat /dev/zero > filler 2>/dev/null; "
        "\"$3\" run --python \"$4\" -n 1; status=$?; "
        "cp -a \"$1/.vorn\" \"$2/after\"; exit $status";
    ProgramResult result = run_program({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                        script, "sh", mount, m_dir.path(), vorn_executable(), test_python()},
                                       ProgramOptions{.env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
    if (result.exit_code == 97 || result.err.starts_with("unshare: ")) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << result.err;
    }
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("FAILED tests/test_a.py::test_new_failure"));
    EXPECT_THAT(result.err, HasSubstr("vorn: 1 passed, 1 failed, 0 skipped across 1 chunk(s) (1 failed) in "));
    EXPECT_EQ(read_file(path("after/lastfailed")), kOldLastfailed);
    EXPECT_EQ(read_file(path("after/hashes")), kOldHashes);
    EXPECT_THAT(list_dir(path("after")), ElementsAre(".gitignore", "hashes", "lastfailed"));
}

// Ctrl-C or a kill in the middle of a run: vorn ends at once, as the signal
// would end it, takes every pytest process and warm worker with it, and
// leaves the cache as the previous run wrote it.
TEST_F(RunFaults, InterruptEndsTheRunAndItsChildren) {
    test_file("test_a_slow.py",
              "import pathlib\nimport time\n\n\ndef test_slow():\n"
              "    pathlib.Path(__file__).with_name('started').touch()\n    time.sleep(120)\n",
              1'300'000'000);
    test_file("test_b_slow.py", "import time\n\n\ndef test_slow_too():\n    time.sleep(120)\n", 1'200'000'000);
    m_dir.write(".vorn/lastfailed", "tests/test_a_slow.py::test_slow\n");
    for (int sig : {SIGINT, SIGTERM}) {
        for (const std::string mode : {"subprocess", "warm"}) {
            SCOPED_TRACE(mode + " " + std::to_string(sig));
            std::filesystem::remove(path("tests/started"));
            std::vector<std::string> argv = {vorn_executable(), "run", "--python", test_python(), "-n", "2",
                                             "--chunk", "0"};
            if (mode == "warm") argv.push_back("--warm");
            LiveProgram vorn(argv, ProgramOptions{.cwd = m_dir.path()});
            ASSERT_TRUE(wait_for_file(path("tests/started")));
            // Sent to vorn alone: its children must not depend on getting it too.
            ASSERT_EQ(::kill(vorn.pid(), sig), 0);
            std::optional<ProgramResult> result = vorn.wait(std::chrono::seconds(10));
            ASSERT_TRUE(result) << "vorn did not end promptly";
            EXPECT_EQ(result->signal, sig) << result->err;
            // Whatever vorn started is gone, or ends within moments (killed, not left to finish its sleep).
            EXPECT_THAT(vorn.wait_for_group_end(std::chrono::seconds(5)), IsEmpty());
            EXPECT_EQ(reap_leftover_children(), 0u);
            EXPECT_THAT(processes_working_in(m_dir.path()), IsEmpty());
            EXPECT_EQ(read(".vorn/lastfailed"), "tests/test_a_slow.py::test_slow\n");
        }
    }
}

}  // namespace
}  // namespace vorn::test
