// The reader of pytest's command line: one table of command lines, each with
// what it says in a short canonical form, read by vorn and, in the second
// test, by pytest's own parser (pytest_parse.py prints the same form from the
// namespace pytest builds). A row that vorn and pytest read differently fails
// one of the two tests, so the table cannot drift from pytest.
#include "config/pytest_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/json.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using Texts = std::vector<std::string>;

struct Case {
    Texts addopts;
    std::string env;
    Texts args;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << "addopts=" << testing::PrintToString(c.addopts) << " env='" << c.env
         << "' args=" << testing::PrintToString(c.args);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out.push_back(',');
        out += text;
    }
    return out;
}

// Only what differs from pytest's defaults, in pytest_parse.py's order.
std::string describe(const PytestOptions& o) {
    if (o.usage_error) return "usage-error";
    std::vector<std::string> parts;
    if (o.verbosity != 0) parts.push_back("v=" + std::to_string(o.verbosity));
    if (o.maxfail != 0) parts.push_back("maxfail=" + std::to_string(o.maxfail));
    if (o.keyword && !o.keyword->empty()) parts.push_back("k=" + *o.keyword);
    if (o.marker && !o.marker->empty()) parts.push_back("m=" + *o.marker);
    if (!o.plugins.empty()) parts.push_back("p=" + joined(o.plugins));
    if (!o.blocked_plugins.empty()) parts.push_back("no=" + joined(o.blocked_plugins));
    if (!o.ignore.empty()) parts.push_back("ignore=" + joined(o.ignore));
    if (!o.ignore_glob.empty()) parts.push_back("ignore-glob=" + joined(o.ignore_glob));
    if (!o.deselect.empty()) parts.push_back("deselect=" + joined(o.deselect));
    if (o.report_chars != "fE") parts.push_back("r=" + o.report_chars);
    if (o.no_summary) parts.push_back("no-summary");
    if (o.disable_warnings) parts.push_back("disable-warnings");
    if (o.last_failed) parts.push_back("lf");
    if (o.stepwise) parts.push_back("sw");
    if (o.import_mode != "prepend") parts.push_back("import-mode=" + o.import_mode);
    if (o.runs_no_tests) parts.push_back("runs-nothing");
    if (o.xdist_in_config) parts.push_back("xdist");
    if (!o.positional.empty()) parts.push_back("paths=" + joined(o.positional));
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out.push_back(' ');
        out += part;
    }
    return out;
}

const Case kCases[] = {
    {{}, "", {}, ""},
    // Grouped short flags, from every source.
    {{}, "", {"-sx"}, "maxfail=1"},
    {{}, "", {"-vx"}, "v=1 maxfail=1"},
    {{}, "-x", {}, "maxfail=1"},
    {{}, "--exitfirst", {}, "maxfail=1"},
    {{"-x"}, "", {}, "maxfail=1"},
    {{}, "", {"-qq"}, "v=-2"},
    {{}, "", {"-vv", "-q", "--verbose"}, "v=2"},
    {{}, "", {"-lqx"}, "v=-1 maxfail=1"},
    {{}, "", {"-sZ"}, "usage-error"},  // a flag group with a letter pytest lacks
    // Values attached or separate.
    {{}, "", {"-vk", "expr", "a.py"}, "v=1 k=expr paths=a.py"},
    {{}, "", {"-kexpr"}, "k=expr"},
    {{}, "", {"-k", "expr"}, "k=expr"},
    {{}, "", {"-k=expr"}, "k=expr"},
    {{}, "", {"-svkexpr"}, "v=1 k=expr"},
    {{}, "", {"-k", "-x"}, "usage-error"},
    {{}, "", {"-k"}, "usage-error"},
    {{}, "", {"-k", "--", "x"}, "usage-error"},
    {{}, "", {"--maxfail=2"}, "maxfail=2"},
    {{}, "", {"--maxfail", "2"}, "maxfail=2"},
    {{}, "", {"--maxfail", " +1_0 "}, "maxfail=10"},
    {{}, "", {"-x", "--maxfail=0"}, ""},
    {{"--maxfail=3"}, "", {"-x"}, "maxfail=1"},
    {{}, "", {"--maxfail=x"}, "usage-error"},
    {{}, "", {"--lf=1"}, "usage-error"},
    {{}, "", {"--verbosity=3", "-q"}, "v=2"},
    {{}, "", {"--verbosity", "-2"}, "v=-2"},
    {{}, "", {"-s="}, "usage-error"},
    // "--" ends the options, wherever it stands.
    {{}, "", {"--", "-x"}, "paths=-x"},
    {{}, "", {"-q", "--", "-q", "--"}, "v=-1 paths=-q,--"},
    {{"-qq", "--", "tests"}, "", {"-x"}, "v=-2 paths=tests,-x"},
    // Options vorn does not know: passed over, their values read as paths.
    {{}, "", {"--foo", "-x"}, "maxfail=1"},
    {{}, "", {"--foo=bar", "-x"}, "maxfail=1"},
    {{}, "", {"-Zx"}, ""},
    {{}, "", {"--timeout", "5"}, "paths=5"},
    {{}, "", {"--maxfail2"}, ""},  // no abbreviations, and no prefixes either
    {{}, "", {"--exit"}, ""},
    {{}, "", {"-1", "-"}, "paths=-1,-"},  // a negative number and "-" are paths
    {{}, "", {"-k foo bar"}, "k= foo bar"},
    // The last -k and -m win, across the sources in pytest's order.
    {{}, "", {"-m", "not slow"}, "m=not slow"},
    {{"-m", "a"}, "", {"-m", "b"}, "m=b"},
    {{"-k", "a"}, "-k b", {}, "k=b"},
    {{}, "-k 'x and y'", {}, "k=x and y"},
    // -p as pytest's plugin manager reads it, before the parser.
    {{}, "", {"-p", "myplugin", "-p", "no:cacheprovider"}, "p=myplugin no=cacheprovider"},
    {{}, "-p helper_plugin", {}, "p=helper_plugin"},
    {{"-pfoo"}, "", {"-p", "no:foo"}, "no=foo"},
    {{"-p", "no:foo"}, "", {"-p", "foo"}, "p=foo"},
    {{}, "", {"-sp", "foo"}, ""},  // the parser takes foo, the plugin manager never sees it
    {{}, "", {"--", "-pbar"}, "p=bar paths=-pbar"},
    // What the project leaves out.
    {{"--ignore=tests/legacy", "--ignore-glob=*_slow.py", "--deselect", "tests/test_x.py::test_old"},
     "",
     {},
     "ignore=tests/legacy ignore-glob=*_slow.py deselect=tests/test_x.py::test_old"},
    {{"--ignore", "a"}, "--ignore=b", {"--ignore", "c"}, "ignore=a,b,c"},
    // The summary options.
    {{}, "", {"-rN"}, "r=N"},
    {{}, "", {"-r", "s"}, "r=s"},
    {{}, "", {"-rsq"}, "r=sq"},
    {{}, "", {"-ra", "-q"}, "v=-1 r=a"},
    {{}, "", {"--no-summary"}, "no-summary"},
    {{}, "", {"--disable-warnings", "-rw"}, "r=w disable-warnings"},
    // Options that leave tests unrun or run none.
    {{}, "", {"--lf"}, "lf"},
    {{}, "", {"--last-failed", "--lfnf", "none"}, "lf"},
    {{}, "", {"--sw"}, "sw"},
    {{}, "", {"--stepwise-skip"}, "sw"},
    {{}, "", {"--co"}, "runs-nothing"},
    {{}, "", {"--setup-plan"}, "runs-nothing"},
    {{}, "", {"--fixtures"}, "runs-nothing"},
    {{}, "", {"--version"}, "runs-nothing"},
    {{}, "", {"-h"}, "runs-nothing"},
    {{}, "", {"--cache-show"}, "runs-nothing"},
    {{}, "", {"--cache-show", "x", "-q"}, "v=-1 runs-nothing"},
    // pytest-xdist's options count only in the configuration and the environment.
    {{"-n", "4"}, "", {}, "xdist"},
    {{}, "-n4", {}, "xdist"},
    {{}, "", {"-n", "4"}, ""},
    {{"--dist=load"}, "", {}, "xdist"},
    {{"--tx", "popen"}, "", {}, "xdist"},
    // Options whose value must not be read as flags.
    {{}, "", {"-W", "error::DeprecationWarning", "-v"}, "v=1"},
    {{}, "", {"-o", "addopts=-x", "-v"}, "v=1"},
    {{}, "", {"-c", "other.ini", "-q"}, "v=-1"},
    {{}, "", {"--tb", "short", "--color=yes", "-q"}, "v=-1"},
    {{}, "", {"-Werror", "-q"}, "v=-1"},
    {{"--import-mode=importlib"}, "", {}, "import-mode=importlib"},
    {{"--import-mode", "importlib"}, "", {"--import-mode=append"}, "import-mode=append"},
};

TEST(PytestOptions, ReadsEachCommandLineAsTheTableSays) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c));
        EXPECT_EQ(describe(read_pytest_options(c.addopts, c.env, c.args)), c.expected);
    }
}

json::Value texts_json(const Texts& texts) { return json::Array(texts.begin(), texts.end()); }

TEST(PytestOptions, PytestsOwnParserReadsTheTableAlike) {
    std::string input;
    for (const Case& c : kCases) {
        input += json::dump_compact(json::Array{texts_json(c.addopts), c.env, texts_json(c.args)});
        input += '\n';
    }
    const test::ProgramResult parsed = test::run_program(
        {test::test_python(), std::string(VORN_SOURCE_DIR) + "/tests/unit/config/pytest_parse.py"},
        {.stdin_text = input});
    ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
    std::istringstream lines(parsed.out);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, c.expected);
    }
}

TEST(PytestOptions, AnswersWhatARunAsks) {
    struct Question {
        Texts args;
        std::optional<std::string> applied_keyword;
        bool stops_early;
        bool leaves_unrun;
    };
    const Question questions[] = {
        {{}, {}, false, false},
        {{"-x"}, {}, true, false},
        {{"--maxfail=-1"}, {}, true, false},
        {{"-x", "--maxfail", "0"}, {}, false, false},
        {{"--sw"}, {}, true, true},
        {{"-k", "a"}, {}, false, true},
        {{"-k", "a"}, "a", false, false},  // the expression vorn applied itself
        {{"-k", "a"}, "b", false, true},
        {{"-m", "slow"}, {}, false, true},
        {{"--lf"}, {}, false, true},
        {{"--co"}, {}, false, true},
        {{"--deselect", "t.py::x"}, {}, false, false},  // vorn deselects it itself
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(testing::PrintToString(q.args));
        const PytestOptions options = read_pytest_options({}, "", q.args);
        EXPECT_EQ(options.may_stop_early(), q.stops_early);
        EXPECT_EQ(options.may_leave_tests_unrun(q.applied_keyword, std::nullopt), q.leaves_unrun);
    }
}

TEST(PytestOptions, WorksOutTheReportCharactersAsPytestsReporter) {
    struct Chars {
        Texts args;
        std::string effective;
        bool failures;
        bool errors;
    };
    const Chars table[] = {
        {{}, "wfE", true, true},
        {{"-rN"}, "w", false, false},
        {{"-r", "s"}, "ws", false, false},
        {{"-rfN"}, "w", false, false},
        {{"-rNf"}, "wf", true, false},
        {{"-ra"}, "wsxXEf", true, true},
        {{"-rA"}, "wPpsxXEf", true, true},
        {{"-rF"}, "wf", true, false},
        {{"-rff"}, "wf", true, false},
        {{"-rfE", "--disable-warnings"}, "fE", true, true},
        {{"-rwf", "--disable-warnings"}, "f", true, false},
        {{"--no-summary"}, "wfE", false, false},
    };
    for (const Chars& c : table) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const PytestOptions options = read_pytest_options({}, "", c.args);
        EXPECT_EQ(options.effective_report_chars(), c.effective);
        EXPECT_EQ(options.reports_failures(), c.failures);
        EXPECT_EQ(options.reports_errors(), c.errors);
    }
}

}  // namespace
}  // namespace vorn
