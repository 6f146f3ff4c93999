// The command-line table: each row a command line and either the records it
// parses into or the stream, text and exit code the parser ends with. Rows
// marked "CLI11:" pin a place where CLI11 2.1 alone behaves differently.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cli_test_util.h"

namespace vorn::test {
namespace {

// Wraps one record into the Cli that check_rows compares against. The empty-braced default gives
// the record with its own default member values, so collect() stands for a plain "vorn collect".
// Rows pass designated initialisers such as collect({.json = true}), which set only the named
// fields, must name them in declaration order, and leave every other field at its default, so a
// row fails if the parser also sets something it was not asked to.
Cli collect(Collect c = {}) { return Cli{std::move(c)}; }
// Like collect(): run({.fail_fast = true}) expects every other field to hold the value a bare
// "vorn run" gives, including maxfail at 0.
Cli run(Run r = {}) { return Cli{std::move(r)}; }
// The action is kept as given; the Daemon rows show that any text, one with a space or one that
// follows "--" such as "-x", lands in it unchanged.
Cli daemon(std::string action) { return Cli{Daemon{std::move(action)}}; }

// Before the subcommand name only help and version are accepted; any other option, or a value
// after "--", is rejected, and help wins over everything that follows it. Rows written as Exit{2,
// Stream::Err, ...} rather than usage() only require the usage line somewhere in standard error,
// while usage() also demands the "vorn: " prefix at the start.
TEST(CommandLineTable, TopLevel) {
    // In "collect -xh" the error names -x, because -x is unknown to collect and is met before h;
    // in "run -xh" -x is a flag, so the bundled h prints help. In "collect -k --help", --help does
    // not count as a value, so the missing value is reported before help is considered.
    // "--version" is accepted only before a subcommand. The help subcommand accepts one command
    // name and rejects an unknown or extra one as an unrecognized subcommand.
    check_rows({
        {{}, Exit{2, Stream::Err, "Usage: vorn <COMMAND>"}},
        {{"--help"}, help("Usage: vorn <COMMAND>")},
        {{"-h"}, help("Usage: vorn <COMMAND>")},
        {{"-V"}, help("vorn 0.3.0\n")},
        {{"--version"}, help("vorn 0.3.0\n")},
        {{"-h", "run", "-k"}, help("Usage: vorn")},  // help wins over what follows it
        {{"--"}, Exit{2, Stream::Err, "Usage: vorn <COMMAND>"}},
        {{"--", "collect"}, usage("unexpected argument 'collect' found")},
        {{"foo"}, usage("unrecognized subcommand 'foo'")},
        {{"Run"}, usage("unrecognized subcommand 'Run'")},
        {{"--json", "collect"}, usage("unexpected argument '--json' found")},
        {{"-k", "x", "collect"}, usage("unexpected argument '-k' found")},
        {{"collect", "--version"}, usage("unexpected argument '--version' found")},
        {{"run", "-V"}, usage("unexpected argument '-V' found")},
        // CLI11: there is no help subcommand.
        {{"help"}, help("Usage: vorn <COMMAND>")},
        {{"help", "run"}, help("Usage: vorn run [OPTIONS] [PATHS]... [-- <PYTEST_ARGS>...]")},
        {{"help", "collect"}, help("Usage: vorn collect [OPTIONS] [PATHS]...")},
        {{"help", "daemon"}, help("Usage: vorn daemon <ACTION>")},
        {{"help", "help"}, help("Usage: vorn help [COMMAND]...")},
        {{"help", "--help"}, help("Usage: vorn help [COMMAND]...")},
        {{"help", "nope"}, usage("unrecognized subcommand 'nope'")},
        {{"help", "run", "extra"}, usage("unrecognized subcommand 'extra'")},
        {{"run", "--help"}, help("--chunk <CHUNK>")},
        {{"collect", "-h"}, help("Usage: vorn collect")},
        {{"daemon", "--help"}, help("Usage: vorn daemon <ACTION>")},  // help wins over the missing action
        {{"collect", "--help", "-k"}, help("Usage: vorn collect")},
        {{"collect", "-xh"}, usage("unexpected argument '-x' found")},
        {{"run", "-xh"}, help("Usage: vorn run")},
        {{"collect", "-k", "--help"}, usage("a value is required for '-k <KEYWORD>' but none was supplied")},
    });
}

// The conflict rows show that -x and --maxfail clash in either order and even with "--maxfail 0",
// so the check is on presence, not value, and each message names the pair in one fixed order
// whatever order the command line used. --workers takes its value as a separate argument, attached
// with "=", or glued to -n.
TEST(CommandLineTable, Run) {
    // The largest value --chunk accepts, 18446744073709551615; the row with one more must report
    // that it does not fit in 64 bits instead of wrapping to 0.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The number rows fix the accepted form as decimal digits with at most one leading plus sign:
    // "+8" is 8, "010" is ten, and "0x10", "-1", "1e3", "++1", a blank at either end, a lone "+"
    // and empty text are all invalid. A separate value may not start with "-" unless it is exactly
    // "-": "--chunk --json" and "-k -slow" report a missing value, while the attached forms
    // "-k=-slow" and "-kslow" take the text as given. Flags refuse repetition and attached values;
    // --ignore may repeat, keeps duplicates in order, and takes a single value, so in "--ignore a
    // b" b is a path.
    check_rows({
        {{"run"}, run()},
        {{"run", "-x"}, run({.fail_fast = true})},  // maxfail keeps its default 0 and takes no part in the conflict
        {{"run", "--maxfail", "3"}, run({.maxfail = 3})},
        {{"run", "-x", "--maxfail", "3"}, usage("the argument '-x' cannot be used with '--maxfail <MAXFAIL>'")},
        {{"run", "--maxfail", "3", "-x"}, usage("the argument '-x' cannot be used with '--maxfail <MAXFAIL>'")},
        {{"run", "-x", "--maxfail", "0"}, usage("the argument '-x' cannot be used with '--maxfail <MAXFAIL>'")},
        {{"run", "--json", "--watch"}, usage("the argument '--json' cannot be used with '--watch'")},
        {{"run", "--watch", "--json"}, usage("the argument '--json' cannot be used with '--watch'")},
        {{"run", "--warm", "--daemon"}, usage("the argument '--daemon' cannot be used with '--warm'")},
        {{"run", "--daemon", "--warm"}, usage("the argument '--daemon' cannot be used with '--warm'")},
        {{"run", "--workers", "0"}, run({.workers = 0})},
        {{"run", "-n", "4"}, run({.workers = 4})},
        {{"run", "-n4"}, run({.workers = 4})},
        {{"run", "--workers=4"}, run({.workers = 4})},
        {{"run", "-n"}, usage("a value is required for '--workers <WORKERS>' but none was supplied")},

        // Positional values, "--" and pytest_args. CLI11: after a positional
        // value, "--" would hand the rest back to the top-level command.
        {{"run", "tests", "--", "-x", "-k", "slow"}, run({.paths = {"tests"}, .pytest_args = {"-x", "-k", "slow"}})},
        {{"run", "--", "tests"}, run({.pytest_args = {"tests"}})},
        {{"run", "a", "b", "--", "-k", "x"}, run({.paths = {"a", "b"}, .pytest_args = {"-k", "x"}})},
        {{"run", "--", "--help"}, run({.pytest_args = {"--help"}})},
        {{"run", "--", "a", "--", "b"}, run({.pytest_args = {"a", "--", "b"}})},
        {{"run", "-k", "x", "--", "-k", "y"}, run({.keyword = "x", .pytest_args = {"-k", "y"}})},
        {{"run", "a", "--json", "b"}, run({.paths = {"a", "b"}, .json = true})},
        {{"run", "--"}, run()},
        // CLI11: a subcommand name after a positional would start that subcommand.
        {{"run", "collect", "daemon", "help"}, run({.paths = {"collect", "daemon", "help"}})},
        // CLI11: "[a,b]" would be split into two values.
        {{"run", "[a,b]", "--ignore", "[c,d]"}, run({.paths = {"[a,b]"}, .ignore = {"[c,d]"}})},
        {{"run", "-"}, run({.paths = {"-"}})},

        // Unsigned integers. CLI11: strtoull with base 0 would read "0x10" as 16,
        // "010" as 8 and "-1" as 2^64-1.
        {{"run", "--chunk", "+8"}, run({.chunk = 8})},
        {{"run", "--chunk", "010"}, run({.chunk = 10})},
        {{"run", "--chunk", "0"}, run({.chunk = 0})},
        {{"run", "--chunk=18446744073709551615"}, run({.chunk = kMax})},
        {{"run", "--maxfail", "+0"}, run({.maxfail = 0})},
        {{"run", "--chunk", "abc"}, usage("invalid value 'abc' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", ""}, usage("invalid value '' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "-1"}, usage("invalid value '-1' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "0x10"}, usage("invalid value '0x10' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", " 5"}, usage("invalid value ' 5' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "5 "}, usage("invalid value '5 ' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "+"}, usage("invalid value '+' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "++1"}, usage("invalid value '++1' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "1e3"}, usage("invalid value '1e3' for '--chunk <CHUNK>'")},
        {{"run", "--chunk", "18446744073709551616"},
         usage("invalid value '18446744073709551616' for '--chunk <CHUNK>': the number does not fit in 64 bits")},
        {{"run", "-n", "-1"}, usage("invalid value '-1' for '--workers <WORKERS>'")},
        {{"run", "--maxfail", "0x1"}, usage("invalid value '0x1' for '--maxfail <MAXFAIL>'")},
        {{"run", "--chunk"}, usage("a value is required for '--chunk <CHUNK>' but none was supplied")},
        // CLI11: would take "--json" as the value.
        {{"run", "--chunk", "--json"}, usage("a value is required for '--chunk <CHUNK>' but none was supplied")},
        // CLI11: an empty "--opt=" value would take the next element instead.
        {{"run", "--chunk=", "8"}, usage("invalid value '' for '--chunk <CHUNK>'")},
        {{"run", "--python=", "tests"}, run({.paths = {"tests"}, .python = ""})},

        // Repetition. CLI11: flags accept repetition.
        {{"run", "--json", "--json"}, usage("the argument '--json' cannot be used multiple times")},
        {{"run", "-x", "-x"}, usage("the argument '-x' cannot be used multiple times")},
        {{"run", "-xx"}, usage("the argument '-x' cannot be used multiple times")},
        {{"run", "--lf", "--lf"}, usage("the argument '--lf' cannot be used multiple times")},
        {{"run", "--python", "a", "--python", "b"},
         usage("the argument '--python <PYTHON>' cannot be used multiple times")},
        {{"run", "-k", "a", "-k", "b"}, usage("the argument '-k <KEYWORD>' cannot be used multiple times")},
        {{"run", "--workers", "1", "-n", "2"},
         usage("the argument '--workers <WORKERS>' cannot be used multiple times")},
        {{"run", "--chunk", "1", "--chunk", "1"},
         usage("the argument '--chunk <CHUNK>' cannot be used multiple times")},
        {{"run", "--ignore", "a", "--ignore", "b"}, run({.ignore = {"a", "b"}})},
        {{"run", "--ignore", "a", "b"}, run({.paths = {"b"}, .ignore = {"a"}})},
        {{"run", "--ignore=a", "--ignore", "a"}, run({.ignore = {"a", "a"}})},

        // Forms of values and flags. CLI11: "--json=false" would be read as false.
        {{"run", "--json=false"}, usage("unexpected value 'false' for '--json' found; no more were expected")},
        {{"run", "-x=1"}, usage("unexpected value '1' for '-x' found; no more were expected")},
        {{"run", "-kslow"}, run({.keyword = "slow"})},
        {{"run", "-k=slow"}, run({.keyword = "slow"})},
        {{"run", "-xkslow"}, run({.fail_fast = true, .keyword = "slow"})},
        {{"run", "-xk", "slow"}, run({.fail_fast = true, .keyword = "slow"})},
        {{"run", "-k", ""}, run({.keyword = ""})},
        {{"run", "-k", "-"}, run({.keyword = "-"})},
        {{"run", "-k", "-slow"}, usage("a value is required for '-k <KEYWORD>' but none was supplied")},
        {{"run", "-k=-slow"}, run({.keyword = "-slow"})},
        {{"run", "-m", "not slow"}, run({.marker = "not slow"})},
        {{"run", "--bogus"}, usage("unexpected argument '--bogus' found")},
        {{"run", "--bogus=1"}, usage("unexpected argument '--bogus' found")},
        {{"run", "--jso"}, usage("unexpected argument '--jso' found")},
        {{"run", "-z"}, usage("unexpected argument '-z' found")},
        {{"run", "-xz"}, usage("unexpected argument '-z' found")},
        {{"run", "--count"}, usage("unexpected argument '--count' found")},

        {{"run", "--warm", "--lf", "--changed"}, run({.warm = true, .lf = true, .changed = true})},
        {{"run", "--watch"}, run({.watch = true})},
        {{"run", "--json"}, run({.json = true})},
        {{"run", "--daemon"}, run({.daemon = true})},
        {{"run", "t", "-n", "2", "--chunk", "9", "--python", "py", "--warm", "--lf", "--maxfail", "4", "-k", "kw",
          "--json", "-m", "mk", "--ignore", "i", "--changed", "--", "-q"},
         run({.paths = {"t"}, .workers = 2, .chunk = 9, .python = "py", .warm = true, .lf = true, .maxfail = 4,
              .keyword = "kw", .json = true, .marker = "mk", .ignore = {"i"}, .changed = true,
              .pytest_args = {"-q"}})},
    });
}

// For collect, --count and --json exclude each other in either order. Unlike run, "--" starts no
// pass-through list here: every argument after it, even "-odd" or a second "--", is taken as one
// more path, and subcommand names such as run or daemon after collect are plain paths too.
TEST(CommandLineTable, Collect) {
    // Options that exist only under run (--maxfail, -x, --chunk) are unknown to collect and
    // reported as unexpected; for "--chunk=3" the message names only --chunk without the attached
    // value, as "--bogus=1" does under run. An empty attached value, "--python=", is accepted as
    // an empty text rather than treated as missing.
    check_rows({
        {{"collect"}, collect()},
        {{"collect", "--json"}, collect({.json = true})},
        {{"collect", "--count"}, collect({.count = true})},
        {{"collect", "--json", "--count"}, usage("the argument '--count' cannot be used with '--json'")},
        {{"collect", "--count", "--json"}, usage("the argument '--count' cannot be used with '--json'")},
        {{"collect", "--count", "--count"}, usage("the argument '--count' cannot be used multiple times")},
        // collect has no list after "--": what follows it is more paths.
        {{"collect", "--", "-odd"}, collect({.paths = {"-odd"}})},
        {{"collect", "a", "--", "-b", "--", "c"}, collect({.paths = {"a", "-b", "--", "c"}})},
        {{"collect", "--ignore", "a", "--ignore", "b"}, collect({.ignore = {"a", "b"}})},
        {{"collect", "-k"}, usage("a value is required for '-k <KEYWORD>' but none was supplied")},
        {{"collect", "-k", "x", "-m", "not slow", "--python", "py", "tests"},
         collect({.paths = {"tests"}, .python = "py", .keyword = "x", .marker = "not slow"})},
        {{"collect", "run", "daemon"}, collect({.paths = {"run", "daemon"}})},
        {{"collect", "-k", ""}, collect({.keyword = ""})},
        {{"collect", "--python="}, collect({.python = ""})},
        // Arguments belong to their subcommand.
        {{"collect", "--maxfail", "1"}, usage("unexpected argument '--maxfail' found")},
        {{"collect", "-x"}, usage("unexpected argument '-x' found")},
        {{"collect", "--chunk=3"}, usage("unexpected argument '--chunk' found")},
    });
}

// Daemon takes exactly one required action: with none, the error lists <ACTION> on its own
// indented line after the required-arguments sentence, and a second value is reported as
// unexpected.
TEST(CommandLineTable, Daemon) {
    // A bare "-x" is read as an unknown option, while after "--" the same text becomes the action,
    // as the row "daemon -- -x" shows.
    check_rows({
        {{"daemon"}, usage("the following required arguments were not provided:\n  <ACTION>")},
        {{"daemon", "start"}, daemon("start")},
        {{"daemon", "status"}, daemon("status")},
        {{"daemon", "anything else"}, daemon("anything else")},
        {{"daemon", "--", "-x"}, daemon("-x")},
        {{"daemon", "a", "b"}, usage("unexpected argument 'b' found")},
        {{"daemon", "-x"}, usage("unexpected argument '-x' found")},
    });
}

// CLI11: no UTF-8 check. Texts must be valid UTF-8; paths take any bytes.
TEST(CommandLineTable, Utf8) {
    // Values that are texts (the keyword, marker, python, the daemon action and each argument
    // after "--" for run) must be valid UTF-8, and each malformed sequence here is reported with
    // the name of its argument. Paths and --ignore values keep any bytes, including after "--"
    // under collect. When a message has to quote a rejected byte, as for --chunk or an unknown
    // subcommand, that byte shows as the three bytes \xef\xbf\xbd instead.
    check_rows({
        {{"collect", "-k", "\xff"}, usage("invalid UTF-8 was detected in the value of '-k <KEYWORD>'")},
        {{"collect", "--python", "\xc3\x28"}, usage("invalid UTF-8 was detected in the value of '--python <PYTHON>'")},
        {{"run", "-m", "\xed\xa0\x80"}, usage("invalid UTF-8 was detected in the value of '-m <MARKER>'")},
        {{"run", "--python", "py\xc0\xaf"}, usage("invalid UTF-8 was detected in the value of '--python <PYTHON>'")},
        {{"run", "--", "ok", "\xfe"}, usage("invalid UTF-8 was detected in the value of '[PYTEST_ARGS]...'")},
        {{"daemon", "\xff"}, usage("invalid UTF-8 was detected in the value of '<ACTION>'")},
        {{"collect", "\xff", "--ignore", "\xfe\xff"}, collect({.paths = {"\xff"}, .ignore = {"\xfe\xff"}})},
        {{"collect", "--", "\xff"}, collect({.paths = {"\xff"}})},
        {{"run", "\xff", "--", "\xc3\xa9"}, run({.paths = {"\xff"}, .pytest_args = {"\xc3\xa9"}})},
        {{"run", "-k", "caf\xc3\xa9 or \xe2\x80\x94 or \xf0\x9f\x98\x80"},
         run({.keyword = "caf\xc3\xa9 or \xe2\x80\x94 or \xf0\x9f\x98\x80"})},
        // Bytes that are not UTF-8 are shown replaced in messages.
        {{"run", "--chunk", "\xff"}, usage("invalid value '\xef\xbf\xbd' for '--chunk <CHUNK>'")},
        {{"\xff"}, usage("unrecognized subcommand '\xef\xbf\xbd'")},
    });
}

}  // namespace
}  // namespace vorn::test
