// Dispatch of the parsed command line: what collect_command and run_command
// are handed, -x folded into maxfail, and the daemon refusal.
#include <gtest/gtest.h>

#include <variant>

#include "cli_test_util.h"
#include "main/command_line.h"
#include "main/dispatch.h"

namespace vorn {
namespace {

struct Recorder {
    // Stays empty unless dispatch calls collect; tests check both members to prove that only one
    // function ran.
    std::optional<Collect> collect;
    std::optional<Run> run;

    CommandFunctions functions() {
        CommandFunctions f;
        // The lambdas capture this, so the Recorder has to outlive every call through the returned
        // CommandFunctions; each test keeps it as a local for that reason.
        f.collect = [this](Collect c) {
            collect = std::move(c);
            // 7 here and 5 for run differ, so comparing dispatch's result shows whose code was
            // returned.
            return 7;
        };
        f.run = [this](Run r) {
            run = std::move(r);
            return 5;
        };
        return f;
    }
};

// Prepends a program name because parse_command_line treats the first element as argv[0]; a parse
// that exits instead of yielding a Cli records a failure and returns a default Cli so the test can
// go on.
Cli parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "vorn");
    ParseOutcome outcome = parse_command_line(args);
    EXPECT_TRUE(std::holds_alternative<Cli>(outcome));
    return std::holds_alternative<Cli>(outcome) ? std::get<Cli>(std::move(outcome)) : Cli{};
}

TEST(Dispatch, CollectGetsTheRecordAndItsExitCodeIsReturned) {
    Recorder recorder;
    EXPECT_EQ(dispatch(parsed({"collect", "--ignore", "a", "--ignore", "b", "-k", "x"}), recorder.functions()), 7);
    ASSERT_TRUE(recorder.collect);
    EXPECT_EQ(*recorder.collect, (Collect{.keyword = "x", .ignore = {"a", "b"}}));
    EXPECT_FALSE(recorder.run);
}

TEST(Dispatch, MaxfailHandedToRun) {
    // -x reaches run as maxfail 1 with fail_fast already cleared, --maxfail 3 as 3, and no option
    // as 0, the value for never stopping.
    for (const auto& [args, maxfail] : std::vector<std::pair<std::vector<std::string>, std::uint64_t>>{
             {{"run", "-x"}, 1}, {{"run", "--maxfail", "3"}, 3}, {{"run"}, 0}}) {
        Recorder recorder;
        EXPECT_EQ(dispatch(parsed(args), recorder.functions()), 5);
        ASSERT_TRUE(recorder.run);
        EXPECT_EQ(recorder.run->maxfail, maxfail);
        EXPECT_FALSE(recorder.run->fail_fast);
    }
}

TEST(Dispatch, RunGetsEveryArgument) {
    Recorder recorder;
    dispatch(parsed({"run", "p", "-n", "0", "--chunk", "9", "--python", "py", "--warm", "--lf", "-x", "-k", "kw",
                     "--json", "-m", "mk", "--ignore", "ig", "--changed", "--", "-q"}),
             recorder.functions());
    ASSERT_TRUE(recorder.run);
    // Compared as records of the command line, which print readably.
    EXPECT_EQ(Cli{*recorder.run}, (Cli{vorn::Run{.paths = {"p"},
                                  .workers = 0,
                                  .chunk = 9,
                                  .python = "py",
                                  .warm = true,
                                  .lf = true,
                                  .maxfail = 1,
                                  .keyword = "kw",
                                  .json = true,
                                  .marker = "mk",
                                  .ignore = {"ig"},
                                  .changed = true,
                                  .pytest_args = {"-q"}}}));

    // Options left out take the record's defaults; watch and daemon are the two flags the first
    // call did not set.
    Recorder defaults;
    dispatch(parsed({"run", "--watch", "--daemon"}), defaults.functions());
    ASSERT_TRUE(defaults.run);
    EXPECT_EQ(Cli{*defaults.run}, (Cli{vorn::Run{.watch = true, .daemon = true}}));
}

// Every action, known or not, gets one stderr line and exit code 1, and neither command function
// is called.
TEST(Dispatch, DaemonIsRefusedWhateverTheAction) {
    for (const char* action : {"start", "stop", "status", "serve", "anything"}) {
        SCOPED_TRACE(action);
        Recorder recorder;
        // Capture has to start before dispatch so the refusal line is caught.
        testing::internal::CaptureStderr();
        const int code = dispatch(Cli{Daemon{action}}, recorder.functions());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: the daemon is not available in this version\n");
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(recorder.collect);
        EXPECT_FALSE(recorder.run);
    }
}

}  // namespace
}  // namespace vorn
