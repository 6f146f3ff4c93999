// The command line of the built binary: which stream help, version, usage
// errors and the daemon refusal go to, and the exit codes. Each runs in an
// empty directory, so no command ever collects the repository itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace vorn::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Each call makes a new TempDir of its own, so two calls in one test never share a working
// directory.
ProgramResult vorn_in_empty_dir(const std::vector<std::string>& args) {
    TempDir dir;
    return run_vorn(args, ProgramOptions{.cwd = dir.path()});
}

// With no arguments, help goes to standard error with exit 2, and standard output stays empty.
TEST(CliE2E, NoArgumentsPrintsHelpOnStandardErrorWithExitCode2) {
    const ProgramResult result = vorn_in_empty_dir({});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr("Usage: vorn <COMMAND>"));
    EXPECT_THAT(result.err, HasSubstr("  collect  "));
}

TEST(CliE2E, HelpGoesToStandardOutputWithExitCode0) {
    const ProgramResult result = vorn_in_empty_dir({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, StartsWith("A fast collector and runner of tests for pytest projects\n"));
    // The --help output must match, byte for byte, the standard error of a run with no arguments.
    EXPECT_EQ(result.out, vorn_in_empty_dir({}).err);
}

TEST(CliE2E, HelpSubcommandPrintsTheRunHelp) {
    const ProgramResult result = vorn_in_empty_dir({"help", "run"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, HasSubstr("Usage: vorn run [OPTIONS] [PATHS]... [-- <PYTEST_ARGS>...]\n"));
    // "help run" and "run -h" must print identical text.
    EXPECT_EQ(result.out, vorn_in_empty_dir({"run", "-h"}).out);
}

TEST(CliE2E, Version) {
    // The short and long flags must give the same output. A subcommand does not take the flag:
    // "collect --version" is a usage error with exit 2 and prints nothing on standard output.
    for (const char* flag : {"-V", "--version"}) {
        const ProgramResult result = vorn_in_empty_dir({flag});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, "vorn 0.3.0\n");
        EXPECT_EQ(result.err, "");
    }
    const ProgramResult sub = vorn_in_empty_dir({"collect", "--version"});
    EXPECT_EQ(sub.exit_code, 2);
    EXPECT_EQ(sub.out, "");
}

TEST(CliE2E, DaemonIsRefusedWithExitCode1) {
    // Any action word, including the unknown "whatever", gets the same refusal and exit 1.
    // "daemon" without an action is a usage error instead, with exit 2.
    for (const char* action : {"start", "status", "whatever"}) {
        const ProgramResult result = vorn_in_empty_dir({"daemon", action});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vorn: the daemon is not available in this version\n");
    }
    EXPECT_EQ(vorn_in_empty_dir({"daemon"}).exit_code, 2);
}

TEST(CliE2E, UsageErrorGoesToStandardErrorWithExitCode2) {
    // A hexadecimal value is refused for --chunk. The error line comes first, and the usage of
    // "run" follows on standard error.
    const ProgramResult result = vorn_in_empty_dir({"run", "--chunk", "0x10"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, StartsWith("vorn: invalid value '0x10' for '--chunk <CHUNK>'"));
    EXPECT_THAT(result.err, HasSubstr("\nUsage: vorn run [OPTIONS]"));
}

// The program is started through a symlink named "vt". The usage line names "vt", but the error
// line still begins with "vorn:".
TEST(CliE2E, UsageLinesNameTheProgramByItsFileName) {
    TempDir dir;
    const std::string link = dir / "vt";
    ASSERT_EQ(::symlink(vorn_executable().c_str(), link.c_str()), 0);
    const ProgramResult result = run_program({link, "collect", "--json", "--count"}, ProgramOptions{.cwd = dir.path()});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_THAT(result.err, StartsWith("vorn: the argument '--count' cannot be used with '--json'\n"));
    EXPECT_THAT(result.err, HasSubstr("\nUsage: vt collect [OPTIONS] [PATHS]...\n"));
}

TEST(CliE2E, InvalidUtf8IsRefusedInTextsButNotInPaths) {
    // An invalid byte in a text option such as -k is a usage error with exit 2. The same kind of
    // bytes in --ignore and in a positional path are accepted, so the run's exit code only has to
    // differ from 2, and the standard error must not mention UTF-8.
    const ProgramResult text = vorn_in_empty_dir({"collect", "-k", "bad\xff"});
    EXPECT_EQ(text.exit_code, 2);
    EXPECT_THAT(text.err, StartsWith("vorn: invalid UTF-8 was detected in the value of '-k <KEYWORD>'"));

    const ProgramResult path = vorn_in_empty_dir({"collect", "--count", "--ignore", "x\xfe", "missing\xff"});
    EXPECT_NE(path.exit_code, 2) << path.err;
    EXPECT_THAT(path.err, testing::Not(HasSubstr("UTF-8")));
}

}  // namespace
}  // namespace vorn::test
