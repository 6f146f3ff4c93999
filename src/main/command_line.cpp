// The command description in CLI11 and the parse around it. This is the only
// file that includes CLI11. CLI11 holds the description (built from the
// argument tables), counts the occurrences of the options the scanner has
// normalized, reports help and version requests, and renders help through our
// formatter. What CLI11 2.1 gets wrong is handled around it: the scanner
// (argv_scan.h) takes the positional values and the "--" cut, and
// convert_args (parse_result.h) refuses repeated flags and options, checks
// UTF-8 and reads unsigned integers (CLI11 would accept "0x10", "010" as
// eight and "-1" as 2^64-1 through strtoull).
#include "main/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "main/arg_table.h"
#include "main/argv_scan.h"
#include "main/parse_result.h"
#include "platform/files.h"

namespace vorn {

using platform::to_utf8_lossy;

static_assert(std::string_view(VORN_VERSION) == kVersionText, "the project version and the version text agree");

namespace {

std::string cli11_names(const ArgDef& arg) {
    std::string names;
    if (arg.short_name != 0) names = std::string("-") + arg.short_name;
    if (!arg.long_name.empty()) {
        if (!names.empty()) names += ",";
        names += "--" + std::string(arg.long_name);
    }
    return names;
}

const CommandDef& command_def(const CLI::App& app) {
    if (app.get_parent() == nullptr) return top_command();
    const CommandDef* def = find_subcommand(app.get_name());
    VORN_CHECK(def != nullptr, "every CLI11 subcommand comes from the argument tables");
    return *def;
}

std::string positional_usage(const ArgDef& arg) {
    if (arg.after_escape) return "[-- <" + std::string(arg.value_name) + ">...]";
    return arg_display(arg);
}

// "Usage: vorn run [OPTIONS] [PATHS]... [-- <PYTEST_ARGS>...]"
std::string usage_line(const CLI::App& app, const std::string& path) {
    const CommandDef& def = command_def(app);
    std::string line = "Usage: " + path;
    const bool has_options = std::any_of(def.args.begin(), def.args.end(),
                                         [](const ArgDef& arg) { return arg.shape == ArgShape::Option; });
    if (has_options) line += " [OPTIONS]";
    for (const ArgDef& arg : def.args) {
        if (arg.shape != ArgShape::Option) line += " " + positional_usage(arg);
    }
    if (!app.get_subcommands({}).empty()) line += " <COMMAND>";
    return line + "\n";
}

struct HelpRow {
    std::string left;
    std::string right;
};

std::string render_rows(const std::string& title, const std::vector<HelpRow>& rows) {
    if (rows.empty()) return {};
    std::size_t width = 0;
    for (const HelpRow& row : rows) width = std::max(width, row.left.size());
    std::string out = "\n" + title + ":\n";
    for (const HelpRow& row : rows) {
        out += "  " + row.left;
        if (!row.right.empty()) out += std::string(width - row.left.size() + 2, ' ') + row.right;
        out += "\n";
    }
    return out;
}

std::string option_left(const CLI::Option& option) {
    std::string left;
    const bool has_short = !option.get_snames().empty();
    if (has_short) left = "-" + option.get_snames().front();
    if (!option.get_lnames().empty()) left += (has_short ? ", --" : "    --") + option.get_lnames().front();
    if (!option.get_option_text().empty()) left += " " + option.get_option_text();
    return left;
}

// Help in the familiar layout: about text, usage, then the positional
// arguments, the subcommands and the options, each with its help text and
// default. Help texts are never wrapped, so they read exactly as defined.
class HelpFormatter : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string path, CLI::AppFormatMode) const override {
        std::string out = app->get_description() + "\n\n" + usage_line(*app, path);

        std::vector<HelpRow> arguments;
        std::vector<HelpRow> options;
        std::optional<HelpRow> help;
        std::optional<HelpRow> version;
        for (const CLI::Option* option : app->get_options()) {
            std::string right = option->get_description();
            if (!option->get_default_str().empty()) right += " [default: " + option->get_default_str() + "]";
            HelpRow row{option->get_positional() ? option->get_option_text() : option_left(*option), right};
            if (option->get_positional()) {
                arguments.push_back(std::move(row));
            } else if (option == app->get_help_ptr()) {
                help = std::move(row);
            } else if (option == app->get_version_ptr()) {
                version = std::move(row);
            } else {
                options.push_back(std::move(row));
            }
        }
        // -h and -V come after the command's own options.
        if (help) options.push_back(std::move(*help));
        if (version) options.push_back(std::move(*version));

        std::vector<HelpRow> commands;
        for (const CLI::App* sub : app->get_subcommands({})) {
            commands.push_back({sub->get_name(), sub->get_description()});
        }

        out += render_rows("Arguments", arguments);
        out += render_rows("Commands", commands);
        out += render_rows("Options", options);
        return out;
    }
};

void add_argument(CLI::App& command, const ArgDef& arg) {
    const std::string help(arg.help);
    switch (arg.shape) {
    case ArgShape::PositionalList:
        // CLI11 refuses a second unbounded positional list; the list after
        // "--" is therefore given a finite bound. Positional values never
        // reach CLI11 (the scanner takes them), so the bound plays no part.
        command.add_option(std::string(arg.id), help)
            ->type_name(std::string(arg.value_name))
            ->option_text(arg_display(arg))
            ->expected(0, arg.after_escape ? CLI::detail::expected_max_vector_size - 1 : -1);
        return;
    case ArgShape::PositionalOne:
        command.add_option(std::string(arg.id), help)
            ->type_name(std::string(arg.value_name))
            ->option_text(arg_display(arg))
            ->expected(1);
        return;
    case ArgShape::Option:
        break;
    }
    if (arg.kind == ArgKind::Flag) {
        command.add_flag(cli11_names(arg))->description(help);
        return;
    }
    CLI::Option* option = command.add_option(cli11_names(arg), help)
                              ->type_name(std::string(arg.value_name))
                              ->option_text("<" + std::string(arg.value_name) + ">")
                              ->expected(1)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    if (arg.has_default) option->default_str(std::string(arg.default_text));
}

CLI::Option* find_option(CLI::App& command, const ArgDef& arg) { return command.get_option(option_form(arg)); }

// Adds `collect`, `run`, `daemon` and `help` with their arguments in definition order.
CLI::App& add_subcommands(CLI::App& app) {
    for (const CommandDef& def : subcommands()) {
        CLI::App* command = app.add_subcommand(std::string(def.name), std::string(def.about));
        for (const ArgDef& arg : def.args) add_argument(*command, arg);
        for (const ArgDef& arg : def.args) {
            if (arg.conflicts_with.empty()) continue;
            const ArgDef* other = find_arg(def, arg.conflicts_with);
            VORN_CHECK(other != nullptr, "a conflict names an argument of the same command");
            find_option(*command, arg)->excludes(find_option(*command, *other));
        }
    }
    return app;
}

std::unique_ptr<CLI::App> build_command() {
    const CommandDef& top = top_command();
    auto app = std::make_unique<CLI::App>(std::string(top.about), std::string(top.name));
    // Subcommands copy the formatter and the help flag when they are added.
    app->formatter(std::make_shared<HelpFormatter>());
    app->set_help_flag(cli11_names(kHelpFlag), std::string(kHelpFlag.help));
    app->set_version_flag(cli11_names(kVersionFlag), std::string(kProgramName) + " " + std::string(kVersionText),
                          std::string(kVersionFlag.help));
    // At most one subcommand; none is reported by us, with the help as the error.
    app->require_subcommand(0, 1);
    add_subcommands(*app);
    return app;
}

std::string program_file_name(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::string(kProgramName);
    std::string_view path = argv.front();
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path.empty() ? std::string(kProgramName) : to_utf8_lossy(path);
}

// The help of `command` ("" = top level) without delegating to a parsed subcommand.
std::string help_text(const CLI::App& app, const std::string& program, const std::string& command) {
    if (command.empty()) return app.get_formatter()->make_help(&app, program, CLI::AppFormatMode::Normal);
    return app.get_formatter()->make_help(app.get_subcommand(command), program + " " + command,
                                          CLI::AppFormatMode::Normal);
}

// A usage error, formatted against a freshly built description.
ParseExit usage_exit(const std::string& program, const UsageError& error) {
    auto app = build_command();
    app->name(program);
    const CLI::App& command = error.command.empty() ? *app : *app->get_subcommand(error.command);
    const std::string path = error.command.empty() ? program : program + " " + error.command;
    return ParseExit{2, "",
                     "vorn: " + to_utf8_lossy(error.message) + "\n\n" + usage_line(command, path) +
                         "\nFor more information, try '" + path + " --help'.\n"};
}

// The help subcommand: the top-level help, or that of the named subcommand.
ParseExit help_subcommand(const CLI::App& app, const std::string& program, const std::vector<std::string>& names) {
    if (names.empty()) return ParseExit{0, help_text(app, program, ""), ""};
    const auto unrecognized = [&program](const std::string& name) {
        return usage_exit(program, UsageError{std::string(kHelpSubcommand), "unrecognized subcommand '" + name + "'"});
    };
    if (find_subcommand(names.front()) == nullptr) return unrecognized(names.front());
    // None of the subcommands has subcommands of its own.
    if (names.size() > 1) return unrecognized(names[1]);
    return ParseExit{0, help_text(app, program, names.front()), ""};
}

}  // namespace

ParseOutcome parse_command_line(const std::vector<std::string>& argv) {
    const std::string program = program_file_name(argv);
    const std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());

    auto scanned = scan_command_line(args);
    if (!scanned) return usage_exit(program, scanned.error());

    auto app = build_command();
    app->name(program);
    std::vector<std::string> reversed(scanned->parser_tokens.rbegin(), scanned->parser_tokens.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return ParseExit{0, app->help(), ""};
    } catch (const CLI::CallForVersion& version) {
        return ParseExit{0, std::string(version.what()) + "\n", ""};
    } catch (const CLI::ExcludesError&) {
        // convert_args names both arguments of the conflict below.
    } catch (const CLI::ParseError& error) {
        const std::string command = scanned->subcommand ? std::string(scanned->subcommand->name) : "";
        return usage_exit(program, UsageError{command, error.what()});
    }

    if (scanned->subcommand == nullptr) return ParseExit{2, "", help_text(*app, program, "")};
    const CommandDef& def = *scanned->subcommand;
    if (def.name == kHelpSubcommand) {
        std::vector<std::string> names = std::move(scanned->before_escape);
        names.insert(names.end(), scanned->after_escape.begin(), scanned->after_escape.end());
        for (std::string& name : names) name = to_utf8_lossy(name);
        return help_subcommand(*app, program, names);
    }

    CLI::App& command = *app->get_subcommand(std::string(def.name));
    RawArgs options;
    for (const ArgDef& arg : def.args) {
        if (arg.shape != ArgShape::Option) continue;
        const CLI::Option* option = find_option(command, arg);
        options[std::string(arg.id)] = RawArg{option->count(), option->results()};
    }
    auto converted = convert_args(def, std::move(options), std::move(scanned->before_escape),
                                  std::move(scanned->after_escape));
    if (!converted) return usage_exit(program, converted.error());
    auto cli = map_parse_result(std::move(*converted));
    if (!cli) return usage_exit(program, cli.error());
    return std::move(*cli);
}

}  // namespace vorn
