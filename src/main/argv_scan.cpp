// The argv scanner: one left-to-right pass, the forms of each command taken
// from the argument tables.
#include "main/argv_scan.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace vorn {

using platform::to_utf8_lossy;

namespace {

// A lone "-" is not option-like, so it stays positional or serves as a value; "--" is option-like,
// but run tests for it first.
bool is_option_like(std::string_view token) { return token.size() > 1 && token.front() == '-'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
public:
    explicit Scanner(const std::vector<std::string>& args) : m_args(args) {}

    // The first loop handles top-level options until the first plain element, which must name a
    // subcommand; the second uses that subcommand's options, sends plain elements to before_escape
    // and copies everything after the first bare "--" to after_escape.
    Expected<ScannedCommandLine, UsageError> run() {
        const CommandDef& top = top_command();
        while (m_pos < m_args.size()) {
            const std::string& token = m_args[m_pos];
            if (token == "--") {
                // At top level "--" may only end the line: ["--", "run"] fails on 'run' against
                // the top-level usage.
                if (m_pos + 1 < m_args.size()) return fail(top, unexpected_argument(m_args[m_pos + 1]));
                return std::move(m_out);
            }
            if (is_option_like(token)) {
                if (auto failed = scan_option(top)) return unexpected(std::move(*failed));
                if (m_out.stopped_for_help) return std::move(m_out);
                continue;
            }
            const CommandDef* sub = find_subcommand(token);
            if (sub == nullptr) return fail(top, "unrecognized subcommand '" + to_utf8_lossy(token) + "'");
            m_out.subcommand = sub;
            // The name goes into parser_tokens so CLI11 selects the same subcommand; the break
            // leaves m_pos just past it.
            m_out.parser_tokens.push_back(token);
            ++m_pos;
            break;
        }
        if (m_out.subcommand == nullptr) return std::move(m_out);

        const CommandDef& sub = *m_out.subcommand;
        while (m_pos < m_args.size()) {
            const std::string& token = m_args[m_pos];
            if (token == "--") {
                // The elements after this "--" are copied unscanned, even those beginning with
                // "-"; a "--" that follows a value option never gets here, since next_value
                // refuses it.
                m_out.after_escape.assign(m_args.begin() + static_cast<std::ptrdiff_t>(m_pos) + 1, m_args.end());
                break;
            }
            if (is_option_like(token)) {
                if (auto failed = scan_option(sub)) return unexpected(std::move(*failed));
                // Breaking keeps the positional values already seen but scans nothing further.
                if (m_out.stopped_for_help) break;
                continue;
            }
            m_out.before_escape.push_back(token);
            ++m_pos;
        }
        return std::move(m_out);
    }

private:
    static UsageError error(const CommandDef& command, std::string message) {
        // The top command is recognized by address; its errors carry an empty command name, which
        // usage_exit turns into the top-level usage line.
        const bool top = &command == &top_command();
        return UsageError{top ? std::string() : std::string(command.name), std::move(message)};
    }
    static Unexpected<UsageError> fail(const CommandDef& command, std::string message) {
        return unexpected(error(command, std::move(message)));
    }
    static std::string unexpected_argument(std::string_view token) {
        return "unexpected argument '" + to_utf8_lossy(token) + "' found";
    }

    // Records one occurrence of `arg`; help and version end the scan.
    void emit_flag(const ArgDef& arg) {
        m_out.parser_tokens.push_back(option_form(arg));
        // Arguments are compared by address, so only these two table entries end the scan.
        if (&arg == &kHelpFlag || &arg == &kVersionFlag) m_out.stopped_for_help = true;
    }

    // The value of `arg` in the next element. An element that begins with "-"
    // is an option (or "--"), not a value, except "-" itself and, for an
    // unsigned argument, a negative number, which then fails as a value.
    std::optional<std::string> next_value(const ArgDef& arg) {
        if (m_pos >= m_args.size()) return std::nullopt;
        const std::string& next = m_args[m_pos];
        // For an unsigned argument, "--maxfail -1" takes "-1" as the value, so parse_unsigned
        // reports it later; for a text argument "-1" is refused here and the value counts as
        // missing.
        const bool negative_number = arg.kind == ArgKind::Unsigned && next.size() > 1 && is_digit(next[1]);
        if (is_option_like(next) && !negative_number) return std::nullopt;
        ++m_pos;
        return next;
    }

    // The option and its value become two elements whatever form they came in, so "--key=v", "-kv"
    // and "--key v" reach CLI11 alike; "--key=" gives an empty element instead of letting CLI11
    // take the next one.
    std::optional<UsageError> emit_value(const CommandDef& command, const ArgDef& arg,
                                         std::optional<std::string> value) {
        if (!value) {
            return error(command, "a value is required for '" + arg_display(arg) + "' but none was supplied");
        }
        m_out.parser_tokens.push_back(option_form(arg));
        m_out.parser_tokens.push_back(std::move(*value));
        return std::nullopt;
    }

    std::optional<UsageError> scan_option(const CommandDef& command) {
        // The cursor moves past the option first, so next_value looks at the following element.
        const std::string token = m_args[m_pos++];
        if (token.starts_with("--")) {
            const std::string_view body = std::string_view(token).substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const ArgDef* arg = find_long_option(command, name);
            if (arg == nullptr) {
                const bool has_value = equals != std::string_view::npos;
                // Only the name is shown: for "--colr=red" the '=' sits at index 6 of the token,
                // and substr(0, 6) gives "--colr".
                return error(command, unexpected_argument(has_value ? token.substr(0, equals + 2) : token));
            }
            if (arg->kind == ArgKind::Flag) {
                // Any "=..." after a flag fails, "--json=" included, with its empty value shown.
                if (equals != std::string_view::npos) return flag_value_error(command, *arg, body.substr(equals + 1));
                emit_flag(*arg);
                return std::nullopt;
            }
            if (equals != std::string_view::npos) {
                return emit_value(command, *arg, std::string(body.substr(equals + 1)));
            }
            return emit_value(command, *arg, next_value(*arg));
        }

        // A cluster of short forms: flags, then at most one option with its
        // value in the rest of the element ("-kslow", "-k=slow") or the next one.
        const ArgDef* last_flag = nullptr;
        for (std::size_t i = 1; i < token.size(); ++i) {
            const ArgDef* arg = find_short_option(command, token[i]);
            if (arg == nullptr) {
                // An '=' right after a flag, as in "-j=1", is a value for that flag; with no flag
                // before it, as in "-=", it is an unknown argument.
                if (token[i] == '=' && last_flag != nullptr) {
                    return flag_value_error(command, *last_flag, std::string_view(token).substr(i + 1));
                }
                return error(command, unexpected_argument("-" + token.substr(i, 1)));
            }
            if (arg->kind == ArgKind::Flag) {
                emit_flag(*arg);
                if (m_out.stopped_for_help) return std::nullopt;
                last_flag = arg;
                continue;
            }
            std::string_view rest = std::string_view(token).substr(i + 1);
            // An option ends the cluster: an empty rest takes the next element as value, otherwise
            // the rest is the value, e.g. "-kslow" gives "slow".
            if (rest.empty()) return emit_value(command, *arg, next_value(*arg));
            // Only one '=' is dropped: "-k=" gives an empty value, "-k==a" the value "=a".
            if (rest.front() == '=') rest.remove_prefix(1);
            return emit_value(command, *arg, std::string(rest));
        }
        return std::nullopt;
    }

    static UsageError flag_value_error(const CommandDef& command, const ArgDef& arg, std::string_view value) {
        return error(command, "unexpected value '" + to_utf8_lossy(value) + "' for '" + arg_display(arg) +
                                  "' found; no more were expected");
    }

    // A reference: the list must outlive the Scanner, which scan_command_line keeps within one
    // expression.
    const std::vector<std::string>& m_args;
    std::size_t m_pos = 0;
    ScannedCommandLine m_out;
};

}  // namespace

Expected<ScannedCommandLine, UsageError> scan_command_line(const std::vector<std::string>& args) {
    return Scanner(args).run();
}

}  // namespace vorn
