// Dispatch of the parsed command line: what collect_command and run_command
// are handed, -x folded into maxfail, and the daemon refusal.
#include <gtest/gtest.h>

#include <tuple>
#include <variant>

#include "main/command_line.h"
#include "main/dispatch.h"

namespace vorn {
namespace {

using RunCall = std::tuple<std::vector<std::string>, std::optional<std::uint64_t>, std::uint64_t, std::string, bool,
                           bool, bool, std::uint64_t, std::optional<std::string>, bool, std::vector<std::string>,
                           std::optional<std::string>, std::vector<std::string>, bool, bool>;

struct Recorder {
    std::optional<Collect> collect;
    std::optional<RunCall> run;

    CommandFunctions functions() {
        CommandFunctions f;
        f.collect = [this](Collect c) {
            collect = std::move(c);
            return 7;
        };
        f.run = [this](std::vector<std::string> paths, std::optional<std::uint64_t> workers, std::uint64_t chunk,
                       std::string python, bool warm, bool lf, bool watch, std::uint64_t maxfail,
                       std::optional<std::string> keyword, bool json, std::vector<std::string> pytest_args,
                       std::optional<std::string> marker, std::vector<std::string> ignore, bool changed,
                       bool daemon) {
            run = RunCall{paths, workers, chunk, python, warm, lf, watch, maxfail, keyword, json, pytest_args,
                          marker, ignore, changed, daemon};
            return 5;
        };
        return f;
    }
};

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
    for (const auto& [args, maxfail] : std::vector<std::pair<std::vector<std::string>, std::uint64_t>>{
             {{"run", "-x"}, 1}, {{"run", "--maxfail", "3"}, 3}, {{"run"}, 0}}) {
        Recorder recorder;
        EXPECT_EQ(dispatch(parsed(args), recorder.functions()), 5);
        ASSERT_TRUE(recorder.run);
        EXPECT_EQ(std::get<7>(*recorder.run), maxfail);
    }
}

TEST(Dispatch, RunGetsTheFifteenArgumentsInOrder) {
    Recorder recorder;
    dispatch(parsed({"run", "p", "-n", "0", "--chunk", "9", "--python", "py", "--warm", "--lf", "-x", "-k", "kw",
                     "--json", "-m", "mk", "--ignore", "ig", "--changed", "--", "-q"}),
             recorder.functions());
    ASSERT_TRUE(recorder.run);
    EXPECT_EQ(*recorder.run, (RunCall{{"p"}, 0, 9, "py", true, true, false, 1, "kw", true, {"-q"}, "mk", {"ig"}, true,
                                      false}));

    Recorder defaults;
    dispatch(parsed({"run", "--watch", "--daemon"}), defaults.functions());
    ASSERT_TRUE(defaults.run);
    EXPECT_EQ(*defaults.run, (RunCall{{}, std::nullopt, 256, "python3", false, false, true, 0, std::nullopt, false,
                                      {}, std::nullopt, {}, false, true}));
}

TEST(Dispatch, DaemonIsRefusedWhateverTheAction) {
    for (const char* action : {"start", "stop", "status", "serve", "anything"}) {
        SCOPED_TRACE(action);
        Recorder recorder;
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
