// Help, version and usage-error output: the exact help texts, defaults,
// subcommand order, the program name taken from argv[0], and the shape of a
// usage error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli_test_util.h"
#include "main/command_line.h"

namespace vorn::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Parses argv as given, argv[0] included, and expects the parse to end in a ParseExit rather than
// a Cli; otherwise it records a failure naming the joined arguments and returns a default
// ParseExit so the caller's checks still run.
ParseExit exit_of(const std::vector<std::string>& argv) {
    ParseOutcome outcome = parse_command_line(argv);
    const auto* exit = std::get_if<ParseExit>(&outcome);
    EXPECT_NE(exit, nullptr) << joined(argv);
    return exit ? *exit : ParseExit{};
}

// The line of `help` that holds `text`, which must be whole and unwrapped.
void expect_help_line(const std::string& help, const std::string& text) {
    // find takes the first match, so text has to be distinctive enough that its first occurrence
    // is the row meant.
    const std::size_t at = help.find(text);
    ASSERT_NE(at, std::string::npos) << "missing help text: " << text;
    // With no newline after the match, line_end is npos and substr runs to the end of help, so the
    // last line works too.
    const std::size_t line_end = help.find('\n', at);
    // The line is cut from the match to its newline: for "a\n  -x  Stop\n" and text "-x  Stop", at
    // is 4, line_end is 12, and the cut "-x  Stop" holds text at 0.
    EXPECT_EQ(help.substr(at, line_end - at).find(text), 0u);
}

// With no subcommand the top-level help is a usage error on stderr with code 2, while --help, -h
// and help print the same text to stdout with code 0.
TEST(HelpOutput, NoArgumentsPrintsTheTopLevelHelpAsAnError) {
    const ParseExit none = exit_of({"vorn"});
    const ParseExit requested = exit_of({"vorn", "--help"});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(requested.code, 0);
    EXPECT_EQ(requested.err, "");
    // Byte equality ties the error text to the requested help, so the two paths cannot drift
    // apart.
    EXPECT_EQ(none.err, requested.out);
    EXPECT_EQ(exit_of({"vorn", "help"}), requested);
    EXPECT_EQ(exit_of({"vorn", "-h"}), requested);
}

TEST(HelpOutput, TopLevelListsTheSubcommandsInOrder) {
    const std::string out = exit_of({"vorn", "--help"}).out;
    EXPECT_THAT(out, StartsWith("A fast collector and runner of tests for pytest projects\n"));
    // Each row is searched with its newline and padding, so it must be whole and laid out in the
    // aligned column.
    const std::size_t collect = out.find("\n  collect  Discover pytest-style tests and print their node IDs\n");
    const std::size_t run = out.find(
        "\n  run      Run tests by fanning collected node IDs out across pytest processes (experimental)\n");
    const std::size_t daemon =
        out.find("\n  daemon   Manage the per-project warm-worker daemon (not available in this version)\n");
    const std::size_t help = out.find("\n  help     Print this message or the help of the given subcommand(s)\n");
    ASSERT_NE(collect, std::string::npos) << out;
    ASSERT_NE(run, std::string::npos) << out;
    ASSERT_NE(daemon, std::string::npos) << out;
    ASSERT_NE(help, std::string::npos) << out;
    // The rows' positions prove the listing order collect, run, daemon, help.
    EXPECT_LT(collect, run);
    EXPECT_LT(run, daemon);
    EXPECT_LT(daemon, help);
    EXPECT_THAT(out, HasSubstr("-h, --help     Print help\n"));
    EXPECT_THAT(out, HasSubstr("-V, --version  Print version\n"));
}

TEST(HelpOutput, HelpSubcommandMatchesTheHelpFlag) {
    // help followed by a command must give the very same ParseExit as that command with --help,
    // code, out and err alike.
    for (const std::string command : {"collect", "run", "daemon"}) {
        SCOPED_TRACE(command);
        const ParseExit flag = exit_of({"vorn", command, "--help"});
        EXPECT_EQ(flag.code, 0);
        EXPECT_EQ(exit_of({"vorn", "help", command}), flag);
    }
}

TEST(HelpOutput, RunHelpShowsEveryArgumentWithItsTextAndDefault) {
    const std::string out = exit_of({"vorn", "run", "--help"}).out;
    EXPECT_THAT(out, StartsWith("Run tests by fanning collected node IDs out across pytest processes (experimental)\n"
                                "\nUsage: vorn run [OPTIONS] [PATHS]... [-- <PYTEST_ARGS>...]\n"));
    // Each text includes its left padding, so the width of the option column is checked with it; a
    // row that wrapped would not be found whole.
    for (const std::string text : {
             "[PATHS]...        Directories or files to search (defaults to the current directory)",
             "[PYTEST_ARGS]...  Extra arguments passed through to every pytest invocation (e.g. `vorn run -- "
             "--cov=mypkg --tb=short`)",
             "-n, --workers <WORKERS>  Number of worker processes (defaults to the number of logical CPUs)",
             "    --chunk <CHUNK>      Maximum node IDs per pytest invocation [default: 256]",
             "    --python <PYTHON>    Python executable used to run pytest [default: python3]",
             "    --warm               Keep pytest workers warm across chunks (v0.2 preview): each worker imports "
             "pytest once and runs chunks in-process",
             "    --lf                 Run only the tests that failed on the previous run",
             "    --watch              After running, watch for file changes and rerun affected test files "
             "(failed-first ordering applies on every rerun)",
             "    --maxfail <MAXFAIL>  Stop after this many test failures (0 = never) [default: 0]",
             "-x                       Stop after the first failure (same as --maxfail 1)",
             "-k <KEYWORD>             Only run tests matching this keyword expression (substrings combined with "
             "and/or/not, pytest-style)",
             "    --json               Print a machine-readable JSON summary to stdout after the run",
             "-m <MARKER>              Only run tests matching this mark expression (e.g. \"not slow\")",
             "    --ignore <IGNORE>    Ignore this file or directory during collection (repeatable)",
             "    --changed            Only run tests impacted by changes since the last run \xe2\x80\x94 a test "
             "file counts as impacted when it, a conftest above it, the config file, or any project file it "
             "transitively imports changed",
             "    --daemon             Execute on the per-project warm daemon (started on demand); workers keep "
             "pytest and conftest imported across invocations",
             "-h, --help               Print help",
         }) {
        expect_help_line(out, text);
    }
    // Definition order: the options appear as the table lists them.
    EXPECT_LT(out.find("--workers"), out.find("--chunk"));
    // The padded form matches the -x row itself rather than some other occurrence of those two
    // characters.
    EXPECT_LT(out.find("--maxfail"), out.find("  -x "));
    EXPECT_LT(out.find("--daemon"), out.find("--help"));
}

TEST(HelpOutput, CollectAndDaemonHelpTexts) {
    const std::string collect = exit_of({"vorn", "collect", "--help"}).out;
    EXPECT_THAT(collect, StartsWith("Discover pytest-style tests and print their node IDs\n\n"
                                    "Usage: vorn collect [OPTIONS] [PATHS]...\n"));
    for (const std::string text : {
             "[PATHS]...  Directories or files to search (defaults to the current directory)",
             "--json             Emit JSON grouped by file instead of plain node IDs",
             "--count            Print only the number of collected tests",
             "--python <PYTHON>  Probe this Python for module-level `pytest.importorskip(...)` dependencies, "
             "dropping modules pytest would skip in that environment. Without it, collection is fully static",
             "-k <KEYWORD>           Only list tests matching this keyword expression",
             "-m <MARKER>            Only list tests matching this mark expression (e.g. \"not slow\")",
             "--ignore <IGNORE>  Ignore this file or directory during collection (repeatable)",
         }) {
        expect_help_line(collect, text);
    }
    // Collect's options carry no defaults, so no default marker may appear anywhere in its help.
    EXPECT_EQ(collect.find("[default:"), std::string::npos);

    const std::string daemon = exit_of({"vorn", "daemon", "--help"}).out;
    EXPECT_THAT(daemon, StartsWith("Manage the per-project warm-worker daemon (not available in this version)\n\n"
                                   "Usage: vorn daemon <ACTION>\n"));
    expect_help_line(daemon, "<ACTION>  start | stop | status (serve is internal)");
}

// The version line keeps the fixed name vorn even when argv[0] names another file, unlike the
// usage lines below.
TEST(HelpOutput, VersionIsTheProgramNameAndVersion) {
    EXPECT_EQ(exit_of({"vorn", "-V"}), (ParseExit{0, "vorn 0.3.0\n", ""}));
    EXPECT_EQ(exit_of({"/opt/bin/vorn-dev", "--version"}), (ParseExit{0, "vorn 0.3.0\n", ""}));
}

// A usage error is the fault, a blank line, the usage line of the subcommand being parsed and a
// hint to that subcommand's help; before any subcommand the top-level usage is used.
TEST(HelpOutput, UsageErrorCarriesTheUsageLineOfItsSubcommand) {
    EXPECT_EQ(exit_of({"vorn", "run", "--json", "--json"}).err,
              "vorn: the argument '--json' cannot be used multiple times\n"
              "\n"
              "Usage: vorn run [OPTIONS] [PATHS]... [-- <PYTEST_ARGS>...]\n"
              "\n"
              "For more information, try 'vorn run --help'.\n");
    EXPECT_EQ(exit_of({"vorn", "--bogus"}).err,
              "vorn: unexpected argument '--bogus' found\n"
              "\n"
              "Usage: vorn <COMMAND>\n"
              "\n"
              "For more information, try 'vorn --help'.\n");
}

// Usage lines and help hints take the last path component of argv[0] as the program name.
TEST(HelpOutput, ProgramIsNamedByTheFileNameOfArgvZero) {
    // -k without its keyword is a usage error with code 2.
    const ParseExit error = exit_of({"/usr/local/bin/vorn-dev", "collect", "-k"});
    EXPECT_EQ(error.code, 2);
    EXPECT_THAT(error.err, HasSubstr("\nUsage: vorn-dev collect [OPTIONS] [PATHS]...\n"));
    EXPECT_THAT(error.err, HasSubstr("try 'vorn-dev collect --help'"));
    // The help subcommand and --help carry that name through too, for the top level and for run.
    EXPECT_THAT(exit_of({"../tools/vt", "--help"}).out, HasSubstr("\nUsage: vt <COMMAND>\n"));
    EXPECT_THAT(exit_of({"../tools/vt", "help", "run"}).out, HasSubstr("\nUsage: vt run [OPTIONS]"));
    EXPECT_THAT(exit_of({"vt"}).err, HasSubstr("\nUsage: vt <COMMAND>\n"));
    // No usable file name: the command's own name.
    EXPECT_THAT(exit_of({""}).err, HasSubstr("\nUsage: vorn <COMMAND>\n"));
    // An empty argv has no argv[0] at all and also falls back to vorn.
    EXPECT_THAT(exit_of({}).err, HasSubstr("\nUsage: vorn <COMMAND>\n"));
    // A file name with bytes that are not well-formed text is still used, converted rather than
    // replaced by vorn.
    EXPECT_THAT(exit_of({"bin/\xffvorn", "--help"}).out, HasSubstr("\nUsage: \xef\xbf\xbdvorn <COMMAND>\n"));
}

}  // namespace
}  // namespace vorn::test
