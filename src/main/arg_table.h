// The command-line definition as plain data: the top-level command, its
// subcommands and every argument with its id, forms, value name, kind,
// default, conflict and help text. The CLI11 description, the argv scanner,
// the value conversion and the help output are all built from these tables,
// so a form or a default is written down exactly once.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn {

enum class ArgKind {
    Path,      // any bytes, taken unchanged
    Text,      // must be valid UTF-8
    Unsigned,  // decimal digits after an optional '+', within 64 bits
    Flag,      // no value: true when given
};

enum class ArgShape {
    Option,          // a named form with one value per occurrence, or a flag
    PositionalList,  // every positional value that falls to it
    PositionalOne,   // exactly one positional value, required
};

struct ArgDef {
    std::string_view id;
    char short_name = 0;          // 'k' for -k; 0 when there is no short form
    std::string_view long_name;   // "workers" for --workers; empty when there is none
    std::string_view value_name;  // never shown for flags
    ArgKind kind = ArgKind::Flag;
    ArgShape shape = ArgShape::Option;
    bool repeatable = false;      // an option that collects one value per occurrence
    bool after_escape = false;    // a positional list fed only by the values after "--"
    bool has_default = false;
    std::string_view default_text;  // read like a command-line value when not given
    std::string_view conflicts_with;  // id of the argument this one may not meet
    std::string_view help;
};

struct CommandDef {
    std::string_view name;
    std::string_view about;
    std::span<const ArgDef> args;  // in definition order
    bool has_version = false;      // -V/--version (top level only)
};

// Texts of the options the parser adds by itself.
inline constexpr std::string_view kProgramName = "vorn";
inline constexpr std::string_view kVersionText = "0.3.0";
inline constexpr std::string_view kHelpSubcommand = "help";
extern const ArgDef kHelpFlag;     // -h, --help on every command
extern const ArgDef kVersionFlag;  // -V, --version on the top level

const CommandDef& top_command();
// collect, run, daemon and the help subcommand, in that order.
std::span<const CommandDef> subcommands();
const CommandDef* find_subcommand(std::string_view name);
const ArgDef* find_arg(const CommandDef& command, std::string_view id);

// The option forms a command accepts: its own options, then -h/--help, then
// -V/--version where the command has it.
const ArgDef* find_long_option(const CommandDef& command, std::string_view name);
const ArgDef* find_short_option(const CommandDef& command, char name);

// The form that names an option: "--workers" where it has a long form, else "-x".
std::string option_form(const ArgDef& arg);

// How an argument is named in messages: "--chunk <CHUNK>", "-x", "[PATHS]...", "<ACTION>".
std::string arg_display(const ArgDef& arg);

}  // namespace vorn
