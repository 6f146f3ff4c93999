// The reader of pytest's command line. It walks the texts once, as argparse
// does in pytest: each text is first classified (a path, "--", a known option
// with or without an attached value, or an option nobody here knows), then a
// known option takes its value from the rest of the text or from the next
// one. The options that matter to vorn carry an effect; every other known
// option only says how many texts it takes, so that its value is never read
// as a flag. `-p` is read a second time the way pytest's plugin manager reads
// it before parsing: any text that starts with "-p", wherever it stands.
#include "config/pytest_options.h"

#include <algorithm>
#include <cstdlib>

#include "config/ini_reader.h"
#include "platform/unicode.h"

namespace vorn {

namespace {

// How many following texts an option takes: None takes nothing, One takes one value (attached or
// the next text), and Optional takes the next text only when it is not an option.
enum class Arity : std::uint8_t { None, One, Optional };

// What a known option changes in PytestOptions; Other changes nothing but still consumes its
// value, so that value is not read as a flag.
enum class Effect : std::uint8_t {
    Other,
    Verbose,
    Quiet,
    Verbosity,
    ExitFirst,
    MaxFail,
    Keyword,
    Marker,
    Ignore,
    IgnoreGlob,
    Deselect,
    ReportChars,
    DisableWarnings,
    NoSummary,
    LastFailed,
    Stepwise,
    ImportMode,
    RunsNoTests,
    Xdist,
};

struct OptionSpec {
    std::string_view name;
    Arity arity;
    Effect effect;
};

// pytest 7.2's own options, then pytest-xdist's and pytest-cov's.
constexpr OptionSpec kOptions[] = {
    {"-h", Arity::None, Effect::RunsNoTests},
    {"--help", Arity::None, Effect::RunsNoTests},
    {"-V", Arity::None, Effect::RunsNoTests},
    {"--version", Arity::None, Effect::RunsNoTests},
    {"-v", Arity::None, Effect::Verbose},
    {"--verbose", Arity::None, Effect::Verbose},
    {"-q", Arity::None, Effect::Quiet},
    {"--quiet", Arity::None, Effect::Quiet},
    {"--verbosity", Arity::One, Effect::Verbosity},
    {"-x", Arity::None, Effect::ExitFirst},
    {"--exitfirst", Arity::None, Effect::ExitFirst},
    {"--maxfail", Arity::One, Effect::MaxFail},
    {"-k", Arity::One, Effect::Keyword},
    {"-m", Arity::One, Effect::Marker},
    {"--ignore", Arity::One, Effect::Ignore},
    {"--ignore-glob", Arity::One, Effect::IgnoreGlob},
    {"--deselect", Arity::One, Effect::Deselect},
    {"-r", Arity::One, Effect::ReportChars},
    {"--disable-warnings", Arity::None, Effect::DisableWarnings},
    {"--disable-pytest-warnings", Arity::None, Effect::DisableWarnings},
    {"--no-summary", Arity::None, Effect::NoSummary},
    {"--lf", Arity::None, Effect::LastFailed},
    {"--last-failed", Arity::None, Effect::LastFailed},
    {"--sw", Arity::None, Effect::Stepwise},
    {"--stepwise", Arity::None, Effect::Stepwise},
    {"--sw-skip", Arity::None, Effect::Stepwise},
    {"--stepwise-skip", Arity::None, Effect::Stepwise},
    {"--co", Arity::None, Effect::RunsNoTests},
    {"--collect-only", Arity::None, Effect::RunsNoTests},
    {"--collectonly", Arity::None, Effect::RunsNoTests},
    {"--setuponly", Arity::None, Effect::RunsNoTests},
    {"--setup-only", Arity::None, Effect::RunsNoTests},
    {"--setupplan", Arity::None, Effect::RunsNoTests},
    {"--setup-plan", Arity::None, Effect::RunsNoTests},
    {"--fixtures", Arity::None, Effect::RunsNoTests},
    {"--funcargs", Arity::None, Effect::RunsNoTests},
    {"--fixtures-per-test", Arity::None, Effect::RunsNoTests},
    {"--markers", Arity::None, Effect::RunsNoTests},
    {"--cache-show", Arity::Optional, Effect::RunsNoTests},
    // Options that matter only for what they take.
    {"-p", Arity::One, Effect::Other},
    {"-c", Arity::One, Effect::Other},
    {"-o", Arity::One, Effect::Other},
    {"--override-ini", Arity::One, Effect::Other},
    {"-W", Arity::One, Effect::Other},
    {"--pythonwarnings", Arity::One, Effect::Other},
    {"-s", Arity::None, Effect::Other},
    {"-l", Arity::None, Effect::Other},
    {"--showlocals", Arity::None, Effect::Other},
    {"--no-showlocals", Arity::None, Effect::Other},
    {"--assert", Arity::One, Effect::Other},
    {"--basetemp", Arity::One, Effect::Other},
    {"--cache-clear", Arity::None, Effect::Other},
    {"--capture", Arity::One, Effect::Other},
    {"--code-highlight", Arity::One, Effect::Other},
    {"--collect-in-virtualenv", Arity::None, Effect::Other},
    {"--color", Arity::One, Effect::Other},
    {"--confcutdir", Arity::One, Effect::Other},
    {"--continue-on-collection-errors", Arity::None, Effect::Other},
    {"--debug", Arity::Optional, Effect::Other},
    {"--doctest-continue-on-failure", Arity::None, Effect::Other},
    {"--doctest-glob", Arity::One, Effect::Other},
    {"--doctest-ignore-import-errors", Arity::None, Effect::Other},
    {"--doctest-modules", Arity::None, Effect::Other},
    {"--doctest-report", Arity::One, Effect::Other},
    {"--durations", Arity::One, Effect::Other},
    {"--durations-min", Arity::One, Effect::Other},
    {"--ff", Arity::None, Effect::Other},
    {"--failed-first", Arity::None, Effect::Other},
    {"--fulltrace", Arity::None, Effect::Other},
    {"--full-trace", Arity::None, Effect::Other},
    {"--import-mode", Arity::One, Effect::ImportMode},
    {"--junitprefix", Arity::One, Effect::Other},
    {"--junit-prefix", Arity::One, Effect::Other},
    {"--junitxml", Arity::One, Effect::Other},
    {"--junit-xml", Arity::One, Effect::Other},
    {"--keepduplicates", Arity::None, Effect::Other},
    {"--keep-duplicates", Arity::None, Effect::Other},
    {"--lfnf", Arity::One, Effect::Other},
    {"--last-failed-no-failures", Arity::One, Effect::Other},
    {"--log-auto-indent", Arity::One, Effect::Other},
    {"--log-cli-date-format", Arity::One, Effect::Other},
    {"--log-cli-format", Arity::One, Effect::Other},
    {"--log-cli-level", Arity::One, Effect::Other},
    {"--log-date-format", Arity::One, Effect::Other},
    {"--log-file", Arity::One, Effect::Other},
    {"--log-file-date-format", Arity::One, Effect::Other},
    {"--log-file-format", Arity::One, Effect::Other},
    {"--log-file-level", Arity::One, Effect::Other},
    {"--log-format", Arity::One, Effect::Other},
    {"--log-level", Arity::One, Effect::Other},
    {"--nf", Arity::None, Effect::Other},
    {"--new-first", Arity::None, Effect::Other},
    {"--no-header", Arity::None, Effect::Other},
    {"--noconftest", Arity::None, Effect::Other},
    {"--pastebin", Arity::One, Effect::Other},
    {"--pdb", Arity::None, Effect::Other},
    {"--pdbcls", Arity::One, Effect::Other},
    {"--pyargs", Arity::None, Effect::Other},
    {"--rootdir", Arity::One, Effect::Other},
    {"--runxfail", Arity::None, Effect::Other},
    {"--setupshow", Arity::None, Effect::Other},
    {"--setup-show", Arity::None, Effect::Other},
    {"--show-capture", Arity::One, Effect::Other},
    {"--strict", Arity::None, Effect::Other},
    {"--strict-config", Arity::None, Effect::Other},
    {"--strict-markers", Arity::None, Effect::Other},
    {"--tb", Arity::One, Effect::Other},
    {"--trace", Arity::None, Effect::Other},
    {"--traceconfig", Arity::None, Effect::Other},
    {"--trace-config", Arity::None, Effect::Other},
    // pytest-xdist
    {"-n", Arity::One, Effect::Xdist},
    {"--numprocesses", Arity::One, Effect::Xdist},
    {"--maxprocesses", Arity::One, Effect::Xdist},
    {"--dist", Arity::One, Effect::Xdist},
    {"-d", Arity::None, Effect::Xdist},
    {"--tx", Arity::One, Effect::Xdist},
    {"--max-worker-restart", Arity::One, Effect::Other},
    {"-f", Arity::None, Effect::Other},
    {"--looponfail", Arity::None, Effect::Other},
    {"--rsyncdir", Arity::One, Effect::Other},
    {"--rsyncignore", Arity::One, Effect::Other},
    {"--testrunuid", Arity::One, Effect::Other},
    // pytest-cov
    {"--cov", Arity::Optional, Effect::Other},
    {"--cov-report", Arity::Optional, Effect::Other},
    {"--cov-config", Arity::One, Effect::Other},
    {"--no-cov-on-fail", Arity::None, Effect::Other},
    {"--no-cov", Arity::None, Effect::Other},
    {"--cov-fail-under", Arity::One, Effect::Other},
    {"--cov-append", Arity::None, Effect::Other},
    {"--cov-branch", Arity::None, Effect::Other},
    {"--cov-context", Arity::One, Effect::Other},
};

// An exact, linear search, so a prefix such as "--maxf" never matches "--maxfail".
const OptionSpec* find_option(std::string_view name) {
    for (const OptionSpec& spec : kOptions) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

// What argparse makes of one text before it looks at the next.
struct Classified {
    // Positional is also given to texts argparse takes as values: negative numbers and texts that
    // hold a space.
    enum Kind : std::uint8_t { Positional, EndOfOptions, Known, Unknown } kind = Positional;
    const OptionSpec* spec = nullptr;
    // "--maxfail=3" gives "3" and "-kfoo" gives "foo"; it may be empty, as for "--maxfail=", whose
    // empty value then fails python_int.
    std::optional<std::string_view> explicit_value;  // "=value", or the rest of a short group
};

// Called only from classify, on a text of at least two characters starting with "-". "-5" and
// "-.5" count as numbers; "-5." does not, since the part after a dot must be nonempty digits.
bool looks_negative_number(std::string_view text) {
    // argparse's '^-\d+$|^-\d*\.\d+$'
    std::string_view rest = text.substr(1);
    const std::size_t dot = rest.find('.');
    auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string_view::npos) return !rest.empty() && digits(rest);
    return digits(rest.substr(0, dot)) && dot + 1 < rest.size() && digits(rest.substr(dot + 1));
}

// The order of checks matters: an exact name first, then the part before "=", then a short-option
// prefix. "-vv" is no exact name and has no "=", so it becomes -v with "v" attached.
Classified classify(std::string_view text) {
    if (text.empty() || text.front() != '-') return {};
    if (text == "--") return {Classified::EndOfOptions};
    if (const OptionSpec* spec = find_option(text)) return {Classified::Known, spec, std::nullopt};
    // A lone "-" is a positional.
    if (text.size() == 1) return {};
    if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
        if (const OptionSpec* spec = find_option(text.substr(0, eq))) {
            return {Classified::Known, spec, text.substr(eq + 1)};
        }
    }
    // Long options are never abbreviated in pytest; a short one may carry
    // its value or further flags in the same text.
    if (text[1] != '-') {
        if (const OptionSpec* spec = find_option(text.substr(0, 2))) {
            return {Classified::Known, spec, text.substr(2)};
        }
    }
    // Only texts that matched no option get here. A negative number or a text with a space stays
    // positional, so "--maxfail -1" can take -1 as its value.
    if (looks_negative_number(text)) return {};
    if (text.find(' ') != std::string_view::npos) return {};
    // Unknown options are skipped without taking the next text, so "--foo bar" leaves bar as a
    // positional.
    return {Classified::Unknown};
}

// int() of Python for a count: blanks around, a sign, digits with single
// underscores between them.
std::optional<std::int64_t> python_int(std::string_view text) {
    text = platform::trim_white_space(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Rejecting a leading or trailing underscore here also keeps text[i + 1] below in range, since
    // an underscore is then never the last character.
    if (text.empty() || text.front() == '_' || text.back() == '_') return std::nullopt;
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{1} << 40;  // far beyond any count that matters
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            if (text[i + 1] == '_') return std::nullopt;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        // Saturates instead of overflowing: a hundred-digit count gives 2^40, and the sign applied
        // afterwards gives -2^40 for a negative one.
        value = std::min(kLimit, value * 10 + (c - '0'));
    }
    return negative ? -value : value;
}

// Holds a view of the texts, which must outlive it; read() moves m_options out, so it gives a full
// result only on its first call.
class Reader {
public:
    // config_texts counts the leading texts that came from configuration (addopts and
    // PYTEST_ADDOPTS); the texts after them came from the command line.
    Reader(std::span<const std::string> texts, std::size_t config_texts)
        : m_texts(texts), m_config_texts(config_texts) {}

    PytestOptions read() {
        bool options_ended = false;
        // take_option advances m_at too when it consumes the next text as a value, so that text is
        // not classified again.
        for (m_at = 0; m_at < m_texts.size(); ++m_at) {
            const std::string& text = m_texts[m_at];
            // After "--" every text is positional, even one that looks like an option.
            if (options_ended) {
                m_options.positional.push_back(text);
                continue;
            }
            const Classified what = classify(text);
            switch (what.kind) {
                case Classified::Positional:
                    m_options.positional.push_back(text);
                    break;
                case Classified::EndOfOptions:
                    options_ended = true;
                    // A "--" from configuration makes every command-line text after it a
                    // positional, which callers learn through this flag.
                    if (m_at < m_config_texts) m_options.config_ends_options = true;
                    break;
                case Classified::Unknown:
                    break;
                case Classified::Known:
                    take_option(*what.spec, what.explicit_value);
                    break;
            }
        }
        // Runs over all the texts whatever the parse above made of them, including positionals and
        // the values of other options.
        read_plugins();
        return std::move(m_options);
    }

private:
    // Applies the option at m_at and whatever it takes.
    void take_option(const OptionSpec& first, std::optional<std::string_view> attached) {
        // Trace "-vvx": -v with "vx" attached applies -v and moves on to -v with "x", applies that
        // and moves on to -x with nothing attached, then leaves the loop to apply -x. Verbosity
        // rises by 2 and maxfail becomes 1.
        const OptionSpec* spec = &first;
        for (;;) {
            if (!attached) break;
            // An option that takes a value takes the whole attached rest: "-vkfoo" applies -v,
            // then -k with "foo".
            if (spec->arity != Arity::None) {
                apply(*spec, *attached);
                return;
            }
            // A flag in a short group: the next letter is another option.
            if (spec->name.size() != 2 || spec->name[1] == '-' || attached->empty()) {
                m_options.usage_error = true;
                return;
            }
            apply(*spec, std::nullopt);
            const std::string next{'-', attached->front()};
            spec = find_option(next);
            if (!spec) {
                m_options.usage_error = true;
                return;
            }
            // No letter left means the group has ended.
            attached = attached->size() > 1 ? std::optional(attached->substr(1)) : std::nullopt;
        }
        if (spec->arity == Arity::None) {
            apply(*spec, std::nullopt);
            return;
        }
        // The value is the next text unless that is an option or "--" (which
        // argparse never gives an option as its value).
        if (m_at + 1 < m_texts.size() && classify(m_texts[m_at + 1]).kind == Classified::Positional) {
            apply(*spec, m_texts[m_at + 1]);
            ++m_at;
        } else if (spec->arity == Arity::Optional) {
            apply(*spec, std::nullopt);
        } else {
            m_options.usage_error = true;
        }
    }

    void apply(const OptionSpec& spec, std::optional<std::string_view> value) {
        PytestOptions& o = m_options;
        // An absent value becomes the empty text; only options with arity None or Optional receive
        // one.
        const std::string text = value ? std::string(*value) : std::string();
        switch (spec.effect) {
            case Effect::Other:
                break;
            case Effect::Verbose:
                // The caps keep repeated flags from overflowing; -v and -q cancel each other out.
                o.verbosity = std::min(o.verbosity + 1, kVerbosityLimit);
                break;
            case Effect::Quiet:
                o.verbosity = std::max(o.verbosity - 1, -kVerbosityLimit);
                break;
            case Effect::Verbosity:
                if (auto number = python_int(text)) {
                    // Out-of-range numbers are clamped: "--verbosity 99999999" gives
                    // kVerbosityLimit.
                    o.verbosity = static_cast<int>(std::clamp<std::int64_t>(*number, -kVerbosityLimit, kVerbosityLimit));
                } else {
                    o.usage_error = true;
                }
                break;
            case Effect::ExitFirst:
                // Options apply in order and the last wins: "-x --maxfail 3" ends with 3, while
                // "--maxfail 3 -x" ends with 1.
                o.maxfail = 1;
                break;
            case Effect::MaxFail:
                if (auto number = python_int(text)) {
                    // Kept as parsed, zero and negative values included, within the ±2^40 that
                    // python_int saturates to.
                    o.maxfail = *number;
                } else {
                    o.usage_error = true;
                }
                break;
            case Effect::Keyword:
                // A later -k or -m replaces an earlier one; they are not combined.
                o.keyword = text;
                break;
            case Effect::Marker:
                o.marker = text;
                break;
            case Effect::Ignore:
                o.ignore.push_back(text);
                break;
            case Effect::IgnoreGlob:
                o.ignore_glob.push_back(text);
                break;
            case Effect::Deselect:
                o.deselect.push_back(text);
                break;
            case Effect::ReportChars:
                o.report_chars = text;
                break;
            case Effect::DisableWarnings:
                o.disable_warnings = true;
                break;
            case Effect::NoSummary:
                o.no_summary = true;
                break;
            case Effect::LastFailed:
                o.last_failed = true;
                break;
            case Effect::Stepwise:
                o.stepwise = true;
                break;
            case Effect::ImportMode:
                o.import_mode = text;
                break;
            case Effect::RunsNoTests:
                o.runs_no_tests = true;
                break;
            case Effect::Xdist:
                // Only xdist options that come from configuration are recorded; on the command
                // line they change nothing here.
                if (m_at < m_config_texts) o.xdist_in_config = true;
                break;
        }
    }

    // pytest's plugin manager looks at every text before the parser does:
    // "-p" takes the next text, "-pNAME" names NAME, and nothing else counts.
    void read_plugins() {
        // "-p no:NAME" removes NAME from loaded and blocks it, and "-p NAME" unblocks and loads
        // it, so the later text wins: "-p foo -p no:foo" leaves foo only blocked. Neither list
        // takes a duplicate.
        std::vector<std::string>& loaded = m_options.plugins;
        std::vector<std::string>& blocked = m_options.blocked_plugins;
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            std::string_view text = m_texts[i];
            std::string_view name;
            if (text == "-p") {
                // A "-p" as the last text names nothing and ends the scan.
                if (i + 1 >= m_texts.size()) break;
                // The next text is taken as the name whatever it is, and the scan steps past it.
                name = m_texts[++i];
            } else if (text.starts_with("-p")) {
                name = text.substr(2);
            } else {
                continue;
            }
            if (name.starts_with("no:")) {
                const std::string blocked_name(name.substr(3));
                std::erase(loaded, blocked_name);
                if (std::find(blocked.begin(), blocked.end(), blocked_name) == blocked.end()) {
                    blocked.push_back(blocked_name);
                }
            } else {
                std::erase(blocked, std::string(name));
                if (std::find(loaded.begin(), loaded.end(), name) == loaded.end()) loaded.emplace_back(name);
            }
        }
    }

    // Far from the ends of int, so that no count of flags overflows.
    static constexpr int kVerbosityLimit = 1 << 20;

    std::span<const std::string> m_texts;
    std::size_t m_config_texts;
    std::size_t m_at = 0;
    PytestOptions m_options;
};

}  // namespace

bool PytestOptions::may_leave_tests_unrun(const std::optional<std::string>& applied_keyword,
                                          const std::optional<std::string>& applied_marker) const {
    // A set option counts when it differs from the applied one, including when nothing was
    // applied; a -k equal to applied_keyword does not count.
    if (keyword && keyword != applied_keyword) return true;
    if (marker && marker != applied_marker) return true;
    return last_failed || stepwise || runs_no_tests;
}

// Walks the -r characters in order: "F" and "S" become lower case, "a" and "A" replace everything
// so far with their sets, "N" clears, and any other character is added once. "sa" gives "sxXEf",
// and then the warning step gives "wsxXEf"; an empty report_chars gives "w".
std::string PytestOptions::effective_report_chars() const {
    std::string chars;
    for (char c : report_chars) {
        if (c == 'F' || c == 'S') c = static_cast<char>(c - 'A' + 'a');
        if (c == 'a') {
            chars = "sxXEf";
        } else if (c == 'A') {
            chars = "PpsxXEf";
        } else if (c == 'N') {
            chars.clear();
        } else if (chars.find(c) == std::string::npos) {
            chars.push_back(c);
        }
    }
    // "w" goes in front unless warnings are disabled, in which case every "w" is removed, even one
    // asked for explicitly.
    if (!disable_warnings && chars.find('w') == std::string::npos) {
        chars.insert(0, 1, 'w');
    } else if (disable_warnings) {
        std::erase(chars, 'w');
    }
    return chars;
}

bool PytestOptions::reports_failures() const {
    // no_summary overrides the characters, so with it neither failures nor errors are reported.
    return !no_summary && effective_report_chars().find('f') != std::string::npos;
}

bool PytestOptions::reports_errors() const {
    return !no_summary && effective_report_chars().find('E') != std::string::npos;
}

PytestOptions read_pytest_options(std::span<const std::string> addopts, std::string_view env_addopts,
                                  std::span<const std::string> args) {
    // The texts form one sequence: configuration addopts, then PYTEST_ADDOPTS split the way a
    // shell line is, then the command line. Two addopts and one environment text give config_texts
    // 3, so a "--" or xdist option at index 2 still counts as configuration.
    std::vector<std::string> texts(addopts.begin(), addopts.end());
    std::vector<std::string> from_env = split_quoted(env_addopts);
    texts.insert(texts.end(), std::make_move_iterator(from_env.begin()), std::make_move_iterator(from_env.end()));
    const std::size_t config_texts = texts.size();
    texts.insert(texts.end(), args.begin(), args.end());
    // texts outlives the temporary Reader, whose span points into it.
    return Reader(texts, config_texts).read();
}

std::string_view environment_addopts() {
    const char* value = std::getenv("PYTEST_ADDOPTS");
    // An unset variable and an empty one both give the empty view.
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace vorn
