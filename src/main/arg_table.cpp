// The tables of the command line. Help texts are shown exactly as written.
#include "main/arg_table.h"

#include <array>

namespace vorn {

namespace {

// Builds each argument as a constexpr ArgDef through small helpers that fill designated fields,
// with modifiers that take an ArgDef by value and return it changed, so they nest around a base
// definition. Each command's arguments sit in a std::array whose span becomes CommandDef::args,
// and kTop and kSubcommands are the roots the lookups search. The lookups scan linearly and check
// the built-in help and version flags after a command's own options. The two formatting functions
// derive the names used in messages from the same fields. Every table is static, so the pointers
// and spans handed out stay valid for the whole run.
constexpr std::string_view kPathsHelp = "Directories or files to search (defaults to the current directory)";
constexpr std::string_view kIgnoreHelp = "Ignore this file or directory during collection (repeatable)";

// Leaves short_name and long_name empty, and since the option lookups check for ArgShape::Option,
// they never return a positional list.
constexpr ArgDef positional_list(std::string_view id, std::string_view value_name, ArgKind kind,
                                 std::string_view help) {
    return ArgDef{.id = id, .value_name = value_name, .kind = kind, .shape = ArgShape::PositionalList, .help = help};
}

// A flag keeps its value_name, but arg_display omits it because kind is Flag; shape stays the
// default Option.
constexpr ArgDef flag(std::string_view id, char short_name, std::string_view long_name, std::string_view value_name,
                      std::string_view help) {
    return ArgDef{.id = id, .short_name = short_name, .long_name = long_name, .value_name = value_name,
                  .kind = ArgKind::Flag, .help = help};
}

constexpr ArgDef option(std::string_view id, char short_name, std::string_view long_name,
                        std::string_view value_name, ArgKind kind, std::string_view help) {
    return ArgDef{.id = id, .short_name = short_name, .long_name = long_name, .value_name = value_name,
                  .kind = kind, .help = help};
}

// default_text is kept as text, so "256" goes through the same conversion as a value typed on the
// command line.
constexpr ArgDef with_default(ArgDef arg, std::string_view default_text) {
    arg.has_default = true;
    arg.default_text = default_text;
    return arg;
}

// Only this argument records the pair: in kCollectArgs "count" names "json", while "json" itself
// names nothing.
constexpr ArgDef conflicting(ArgDef arg, std::string_view other) {
    arg.conflicts_with = other;
    return arg;
}

constexpr ArgDef repeatable(ArgDef arg) {
    arg.repeatable = true;
    return arg;
}

// Marks a positional list that takes only the values after "--", which lets kRunArgs hold two
// positional lists, paths and pytest_args.
constexpr ArgDef escaped_list(ArgDef arg) {
    arg.after_escape = true;
    return arg;
}

// The element type is deduced from the ArgDef initializers; the order here is the definition order
// that CommandDef::args keeps.
const std::array kCollectArgs = {
    positional_list("paths", "PATHS", ArgKind::Path, kPathsHelp),
    flag("json", 0, "json", "JSON", "Emit JSON grouped by file instead of plain node IDs"),
    conflicting(flag("count", 0, "count", "COUNT", "Print only the number of collected tests"), "json"),
    option("python", 0, "python", "PYTHON", ArgKind::Text,
           "Probe this Python for module-level `pytest.importorskip(...)` dependencies, dropping modules pytest "
           "would skip in that environment. Without it, collection is fully static"),
    option("keyword", 'k', "", "KEYWORD", ArgKind::Text, "Only list tests matching this keyword expression"),
    option("marker", 'm', "", "MARKER", ArgKind::Text,
           "Only list tests matching this mark expression (e.g. \"not slow\")"),
    repeatable(option("ignore", 0, "ignore", "IGNORE", ArgKind::Path, kIgnoreHelp)),
};

// "keyword", "marker" and "fail_fast" have no long name, so they are named by their short forms
// alone.
const std::array kRunArgs = {
    positional_list("paths", "PATHS", ArgKind::Path, kPathsHelp),
    option("workers", 'n', "workers", "WORKERS", ArgKind::Unsigned,
           "Number of worker processes (defaults to the number of logical CPUs)"),
    with_default(option("chunk", 0, "chunk", "CHUNK", ArgKind::Unsigned, "Maximum node IDs per pytest invocation"),
                 "256"),
    with_default(option("python", 0, "python", "PYTHON", ArgKind::Text, "Python executable used to run pytest"),
                 "python3"),
    flag("warm", 0, "warm", "WARM",
         "Keep pytest workers warm across chunks (v0.2 preview): each worker imports pytest once and runs chunks "
         "in-process"),
    flag("lf", 0, "lf", "LF", "Run only the tests that failed on the previous run"),
    flag("watch", 0, "watch", "WATCH",
         "After running, watch for file changes and rerun affected test files (failed-first ordering applies on "
         "every rerun)"),
    with_default(option("maxfail", 0, "maxfail", "MAXFAIL", ArgKind::Unsigned,
                        "Stop after this many test failures (0 = never)"),
                 "0"),
    conflicting(flag("fail_fast", 'x', "", "FAIL_FAST", "Stop after the first failure (same as --maxfail 1)"),
                "maxfail"),
    option("keyword", 'k', "", "KEYWORD", ArgKind::Text,
           "Only run tests matching this keyword expression (substrings combined with and/or/not, pytest-style)"),
    conflicting(flag("json", 0, "json", "JSON", "Print a machine-readable JSON summary to stdout after the run"),
                "watch"),
    option("marker", 'm', "", "MARKER", ArgKind::Text,
           "Only run tests matching this mark expression (e.g. \"not slow\")"),
    repeatable(option("ignore", 0, "ignore", "IGNORE", ArgKind::Path, kIgnoreHelp)),
    flag("changed", 0, "changed", "CHANGED",
         "Only run tests impacted by changes since the last run \u2014 a test file counts as impacted when it, a "
         "conftest above it, the config file, or any project file it transitively imports changed"),
    conflicting(flag("daemon", 0, "daemon", "DAEMON",
                     "Execute on the per-project warm daemon (started on demand); workers keep pytest and conftest "
                     "imported across invocations"),
                "warm"),
    escaped_list(positional_list("pytest_args", "PYTEST_ARGS", ArgKind::Text,
                                 "Extra arguments passed through to every pytest invocation (e.g. `vorn run -- "
                                 "--cov=mypkg --tb=short`)")),
};

// Written out in full because no helper builds the PositionalOne shape.
const std::array kDaemonArgs = {
    ArgDef{.id = "action", .value_name = "ACTION", .kind = ArgKind::Text, .shape = ArgShape::PositionalOne,
           .help = "start | stop | status (serve is internal)"},
};

const std::array kHelpArgs = {
    positional_list("command", "COMMAND", ArgKind::Text, "Print help for the subcommand(s)"),
};

// No arguments of its own; has_version is set only here, so -V and --version exist only at the top
// level.
const CommandDef kTop{.name = kProgramName,
                      .about = "A fast collector and runner of tests for pytest projects",
                      .args = {},
                      .has_version = true};

// The order of this array is the order subcommands() returns.
const std::array kSubcommands = {
    CommandDef{.name = "collect", .about = "Discover pytest-style tests and print their node IDs",
               .args = kCollectArgs},
    CommandDef{.name = "run",
               .about = "Run tests by fanning collected node IDs out across pytest processes (experimental)",
               .args = kRunArgs},
    CommandDef{.name = "daemon",
               .about = "Manage the per-project warm-worker daemon (not available in this version)",
               .args = kDaemonArgs},
    CommandDef{.name = kHelpSubcommand, .about = "Print this message or the help of the given subcommand(s)",
               .args = kHelpArgs},
};

}  // namespace

// Kept out of every table and declared extern in the header, so the lookups add it to each command
// after the command's own options.
const ArgDef kHelpFlag = flag("help", 'h', "help", "HELP", "Print help");
const ArgDef kVersionFlag = flag("version", 'V', "version", "VERSION", "Print version");

const CommandDef& top_command() { return kTop; }

std::span<const CommandDef> subcommands() { return kSubcommands; }

// Linear search by name; an unknown name gives nullptr.
const CommandDef* find_subcommand(std::string_view name) {
    for (const CommandDef& command : kSubcommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Matches an id of any shape, positionals included, but never the built-in help or version flags.
const ArgDef* find_arg(const CommandDef& command, std::string_view id) {
    for (const ArgDef& arg : command.args) {
        if (arg.id == id) return &arg;
    }
    return nullptr;
}

const ArgDef* find_long_option(const CommandDef& command, std::string_view name) {
    // Without this check, an empty name would match options with no long form, such as -k or -x,
    // whose long_name is empty.
    if (name.empty()) return nullptr;
    for (const ArgDef& arg : command.args) {
        if (arg.shape == ArgShape::Option && arg.long_name == name) return &arg;
    }
    // A command's own options are checked first, so one of them with the same long name would take
    // precedence over --help.
    if (name == kHelpFlag.long_name) return &kHelpFlag;
    if (command.has_version && name == kVersionFlag.long_name) return &kVersionFlag;
    return nullptr;
}

const ArgDef* find_short_option(const CommandDef& command, char name) {
    // 0 is the short_name of every option without a short form, so it must not match them.
    if (name == 0) return nullptr;
    for (const ArgDef& arg : command.args) {
        if (arg.shape == ArgShape::Option && arg.short_name == name) return &arg;
    }
    if (name == kHelpFlag.short_name) return &kHelpFlag;
    if (command.has_version && name == kVersionFlag.short_name) return &kVersionFlag;
    return nullptr;
}

std::string option_form(const ArgDef& arg) {
    // "fail_fast" has no long name and gives "-x", while "workers" gives "--workers".
    return arg.long_name.empty() ? std::string("-") + arg.short_name : "--" + std::string(arg.long_name);
}

// More cases traced through the switch: "keyword" gives "-k <KEYWORD>" and "pytest_args" gives
// "[PYTEST_ARGS]...".
std::string arg_display(const ArgDef& arg) {
    const std::string value_name(arg.value_name);
    switch (arg.shape) {
    case ArgShape::PositionalList:
        return "[" + value_name + "]...";
    case ArgShape::PositionalOne:
        return "<" + value_name + ">";
    case ArgShape::Option:
        // Options leave the switch and are formatted below, where only non-flags get a value name.
        break;
    }
    std::string text = option_form(arg);
    if (arg.kind != ArgKind::Flag) text += " <" + value_name + ">";
    return text;
}

}  // namespace vorn
