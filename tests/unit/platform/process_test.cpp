// The process layer: start failures and their texts, PATH lookup, environment
// and working directory, exit statuses, the line reader used by warm workers,
// closed pipes, killing and reaping, and capture of two flooding streams.
// Suites ending in "Threads" run children from several threads at once.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace vorn::platform {
namespace {

SpawnOptions sh(const std::string& script) {
    SpawnOptions o;
    o.program = "sh";
    o.args = {"-c", script};
    return o;
}

SpawnOptions python(const std::string& code) {
    SpawnOptions o;
    o.program = test::test_python();
    o.args = {"-c", code};
    return o;
}

// A pid that has been reaped is gone; one that was only killed is a zombie.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(Process, StartFailuresCarryTheSystemMessage) {
    test::TempDir dir;
    struct Case {
        std::string program;
        std::optional<std::string> cwd;
        std::string error;
    } cases[] = {
        {"vorn-no-such-program-anywhere", {}, "No such file or directory (os error 2)"},
        {dir / "missing/tool", {}, "No such file or directory (os error 2)"},
        {dir.path(), {}, "Permission denied (os error 13)"},
        {"sh", dir / "no-such-dir", "No such file or directory (os error 2)"},
        {"", {}, "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SpawnOptions o = sh("exit 0");
        o.program = c.program;
        o.cwd = c.cwd;
        auto child = Child::spawn(o);
        ASSERT_FALSE(child) << c.program;
        EXPECT_EQ(child.error(), c.error) << c.program;
        auto run = run_captured(o);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(), c.error);
    }
    EXPECT_EQ(os_error_text(EPIPE), "Broken pipe (os error 32)");
}

// vorn ignores SIGPIPE and SIGXFSZ for itself; its children start with the
// default actions, as they would when run directly.
TEST(Process, SignalsVornIgnoresAreDefaultInChildren) {
    struct sigaction ignore {}, old_pipe {}, old_size {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    ::sigaction(SIGXFSZ, &ignore, &old_size);
    restore_default_in_children(SIGXFSZ);
    auto result = run_captured(sh("grep '^SigIgn:' /proc/self/status"));
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGXFSZ, &old_size, nullptr);
    ASSERT_TRUE(result);
    const unsigned long long ignored = std::stoull(result->out.substr(result->out.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << result->out;
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << result->out;
}

TEST(Process, ExitCodesAndSignals) {
    auto ok = run_captured(sh("printf out; printf err >&2"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(ok->status.success());
    EXPECT_EQ(ok->out, "out");
    EXPECT_EQ(ok->err, "err");

    auto three = run_captured(sh("exit 3"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->status.code, 3);
    EXPECT_FALSE(three->status.success());

    auto killed = run_captured(sh("kill -9 $$"));
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->status.code);
    EXPECT_EQ(killed->status.signal, SIGKILL);
}

TEST(Process, ArgumentsEnvironmentAndWorkingDirectory) {
    test::TempDir dir;
    SpawnOptions o = sh("printf '%s|' \"$0\" \"$1\" \"$VORN_T1\" \"$VORN_T2\" \"$(pwd)\"");
    o.args.push_back("first arg");
    o.args.push_back("second");
    o.env_overrides = {{"VORN_T1", "one"}, {"VORN_T2", "x"}, {"VORN_T2", "two"}};
    o.cwd = dir.path();
    auto r = run_captured(o);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, "first arg|second|one|two|" + dir.path() + "|");

    // The rest of the environment is inherited.
    ::setenv("VORN_PROCESS_TEST_INHERITED", "kept", 1);
    auto inherited = run_captured(sh("printf %s \"$VORN_PROCESS_TEST_INHERITED\""));
    ::unsetenv("VORN_PROCESS_TEST_INHERITED");
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->out, "kept");
}

TEST(Process, BareNamesAreLookedUpAlongTheChildsPath) {
    test::TempDir dir;
    std::string tool = dir.write("bin/vorn-test-tool", "#!/bin/sh\nprintf found\n");
    ::chmod(tool.c_str(), 0755);
    dir.write("first/vorn-test-tool", "not executable");  // skipped, like execvp does
    SpawnOptions o;
    o.program = "vorn-test-tool";
    o.env_overrides = {{"PATH", dir / "first" + ":" + dir / "bin"}};
    auto r = run_captured(o);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, "found");

    o.env_overrides = {{"PATH", dir / "first"}};
    auto denied = run_captured(o);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
}

TEST(Process, StandardInputModes) {
    // run_captured always gives an empty standard input.
    auto empty = run_captured(sh("cat; printf end"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->out, "end");

    SpawnOptions o = sh("cat");
    o.stdin_mode = Stdio::Pipe;
    o.stderr_mode = Stdio::Null;
    auto child = Child::spawn(o);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->write_stdin("hello\nworld"));
    auto r = child->capture_and_wait();  // closes standard input first
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "hello\nworld");
    EXPECT_EQ(r->err, "");
}

TEST(Process, NullOutputsDiscardWhatTheChildWrites) {
    SpawnOptions o = sh("printf gone; printf gone >&2; printf kept >&2");
    o.stdout_mode = Stdio::Null;
    auto child = Child::spawn(o);
    ASSERT_TRUE(child);
    auto r = child->capture_and_wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "");
    EXPECT_EQ(r->err, "gonekept");
}

TEST(Process, ReadsLinesThroughTheBufferUpToTheEnd) {
    std::string long_line(20000, 'x');
    SpawnOptions o = python("import sys; sys.stdout.write('a\\n\\nbb\\n' + 'x' * 20000 + '\\nlast')");
    auto child = Child::spawn(o);
    ASSERT_TRUE(child) << child.error();
    std::vector<std::string> lines;
    while (true) {
        auto line = child->read_stdout_line();
        ASSERT_TRUE(line) << line.error();
        if (line->empty()) break;
        lines.push_back(*line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "\n", "bb\n", long_line + "\n", "last"}));
    auto again = child->read_stdout_line();  // the end stays the end
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "");
    EXPECT_TRUE(child->wait().success());
}

TEST(Process, WarmWorkerStyleConversation) {
    SpawnOptions o = python(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    sys.stdout.write('re:' + line); sys.stdout.flush()\n");
    o.stdin_mode = Stdio::Pipe;
    o.stderr_mode = Stdio::Inherit;
    auto child = Child::spawn(o);
    ASSERT_TRUE(child) << child.error();
    for (const std::string& request : std::vector<std::string>{"one\n", "two\n", std::string(10000, 'r') + "\n"}) {
        ASSERT_TRUE(child->write_stdin(request));
        auto reply = child->read_stdout_line();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, "re:" + request);
    }
    // Bytes read ahead of a line stay for the next call and for the capture.
    ASSERT_TRUE(child->write_stdin("a\nb\n"));
    EXPECT_EQ(*child->read_stdout_line(), "re:a\n");
    auto rest = child->capture_and_wait();
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->out, "re:b\n");
    EXPECT_TRUE(rest->status.success());
}

TEST(Process, DeadChildGivesEndOfStreamAndABrokenPipe) {
    SpawnOptions o = sh("exec sleep 100");
    o.stdin_mode = Stdio::Pipe;
    auto child = Child::spawn(o);
    ASSERT_TRUE(child);
    child->kill();
    auto line = child->read_stdout_line();  // must not hang
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, "");
    // SIGPIPE keeps its default action in this test program: the write must
    // still come back as an error instead of ending it.
    auto written = child->write_stdin(std::string(200000, 'x'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe (os error 32)");
    ExitStatus status = child->wait();
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_EQ(child->wait().signal, SIGKILL);  // the same status again
}

// A child that leaves a background process holding its output pipes must not
// keep the reader waiting for that process: the child's own end ends the stream.
TEST(Process, OutputEndsWithTheChildNotWithWhatItLeftBehind) {
    SpawnOptions o = sh("sleep 30 & echo $!; echo second");
    o.stdin_mode = Stdio::Pipe;
    auto child = Child::spawn(o);
    ASSERT_TRUE(child);
    auto first = child->read_stdout_line();
    ASSERT_TRUE(first) << first.error();
    pid_t orphan = std::stoi(*first);
    auto second = child->read_stdout_line();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "second\n");
    auto end = child->read_stdout_line();  // the orphan still holds the pipe
    ASSERT_TRUE(end) << end.error();
    EXPECT_EQ(*end, "");
    EXPECT_EQ(child->wait().code, 0);

    auto captured = run_captured(sh("sleep 30 & echo $!; printf tail >&2"));
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_EQ(captured->err, "tail");
    pid_t orphan2 = std::stoi(captured->out);
    ::kill(orphan, SIGKILL);
    ::kill(orphan2, SIGKILL);
}

TEST(Process, ChildDestroyedWhileRunningIsKilledAndReaped) {
    pid_t pid;
    {
        auto child = Child::spawn(sh("exec sleep 100"));
        ASSERT_TRUE(child);
        pid = child->pid();
        Child moved = std::move(*child);  // the moved-from Child owns nothing
        EXPECT_EQ(moved.pid(), pid);
        EXPECT_FALSE(process_gone(pid));
    }
    EXPECT_TRUE(process_gone(pid));
}

TEST(Process, FloodOnBothStreamsIsCapturedWhole) {
    // Writes alternate between the streams in pieces larger than a pipe holds,
    // so reading one stream to its end before the other would deadlock.
    constexpr int kPieces = 160;  // 160 x 64 KiB = 10 MiB on each stream
    auto r = run_captured(python(
        "import sys\n"
        "o, e = sys.stdout.buffer, sys.stderr.buffer\n"
        "for i in range(" + std::to_string(kPieces) + "):\n"
        "    o.write(bytes([65 + i % 26]) * 65536); o.flush()\n"
        "    e.write(bytes([97 + i % 26]) * 65536); e.flush()\n"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->status.success());
    ASSERT_EQ(r->out.size(), size_t{kPieces} * 65536);
    ASSERT_EQ(r->err.size(), size_t{kPieces} * 65536);
    for (int i = 0; i < kPieces; ++i) {
        ASSERT_EQ(r->out[size_t(i) * 65536], char(65 + i % 26)) << i;
        ASSERT_EQ(r->err[size_t(i) * 65536 + 65535], char(97 + i % 26)) << i;
    }
}

// Several threads start, talk to and capture children at once; the pipes of
// one child must never end up in another (a leaked write end would keep a
// reader waiting for an end of stream that never comes).
TEST(ProcessThreads, ConcurrentChildrenKeepTheirOwnPipes) {
    SpawnOptions cat = sh("exec cat");
    cat.stdin_mode = Stdio::Pipe;
    auto echo = Child::spawn(cat);
    ASSERT_TRUE(echo);

    std::vector<std::thread> threads;
    std::vector<std::string> outputs(8);
    for (size_t t = 0; t < outputs.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                auto r = run_captured(sh("printf '%s' " + std::to_string(t) + "; head -c 300000 /dev/zero >&2"));
                if (r && r->err.size() == 300000) outputs[t] += r->out;
            }
        });
    }
    // A long-lived child spawned while the others run holds none of their ends.
    auto bystander = Child::spawn(python(
        "import os, sys, time\n"
        "for fd in os.listdir('/proc/self/fd'):\n"
        "    try: sys.stdout.write(os.readlink('/proc/self/fd/' + fd) + ' ')\n"
        "    except OSError: pass\n"
        "print(); sys.stdout.flush(); time.sleep(100)\n"));
    ASSERT_TRUE(bystander);
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < outputs.size(); ++t) EXPECT_EQ(outputs[t], std::string(5, char('0' + t)));

    std::string bystander_fds = *bystander->read_stdout_line();
    for (const char* fd : {"0", "1"}) {
        std::string echo_pipe = std::filesystem::read_symlink("/proc/" + std::to_string(echo->pid()) + "/fd/" + fd);
        EXPECT_EQ(bystander_fds.find(echo_pipe + " "), std::string::npos) << echo_pipe << " in " << bystander_fds;
    }
    ASSERT_TRUE(echo->write_stdin("ping\n"));
    EXPECT_EQ(*echo->read_stdout_line(), "ping\n");
    echo->close_stdin();
    EXPECT_EQ(*echo->read_stdout_line(), "");  // would hang if the bystander held our pipe
    EXPECT_TRUE(echo->wait().success());
    bystander->kill();
    EXPECT_EQ(bystander->wait().signal, SIGKILL);
}

TEST(Process, KillLiveChildrenReachesEveryUnreapedChild) {
    auto a = Child::spawn(sh("exec sleep 100"));
    auto b = Child::spawn(sh("exec sleep 100"));
    ASSERT_TRUE(a && b);
    auto done = run_captured(sh("exit 0"));  // already reaped: no longer listed
    ASSERT_TRUE(done);
    kill_live_children();
    EXPECT_EQ(a->wait().signal, SIGKILL);
    EXPECT_EQ(b->wait().signal, SIGKILL);
}

}  // namespace
}  // namespace vorn::platform
