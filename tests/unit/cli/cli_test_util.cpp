// Printing and row checks for the command-line tests.
#include "cli_test_util.h"

#include <cstdint>
#include <optional>

namespace vorn {

namespace {

// Writes a list as a bracketed, comma-separated row whose items are each quoted by PrintToString,
// so empty strings and odd bytes stay visible in a failure message; an empty list prints as [].
void print(std::ostream& os, const std::vector<std::string>& list) {
    os << "[";
    for (std::size_t i = 0; i < list.size(); ++i) os << (i ? ", " : "") << testing::PrintToString(list[i]);
    os << "]";
}

// A set text is quoted and an unset one prints as the bare word absent, so a failure message tells
// a set but empty value from no value at all.
void print(std::ostream& os, const std::optional<std::string>& value) {
    if (value) {
        os << testing::PrintToString(*value);
    } else {
        os << "absent";
    }
}

// Numbers print unquoted, and absent stands for an unset value, so it cannot be mistaken for a set
// 0.
void print(std::ostream& os, const std::optional<std::uint64_t>& value) {
    if (value) {
        os << *value;
    } else {
        os << "absent";
    }
}

}  // namespace

// gtest finds this overload by argument-dependent lookup when a Cli appears in a failed
// comparison; Collect and Run are tried in turn, and anything else is read as Daemon through
// std::get, which throws std::bad_variant_access if the command holds some other alternative.
void PrintTo(const Cli& cli, std::ostream* os) {
    if (const auto* c = std::get_if<Collect>(&cli.command)) {
        *os << "Collect{paths=";
        print(*os, c->paths);
        *os << " json=" << c->json << " count=" << c->count << " python=";
        print(*os, c->python);
        *os << " keyword=";
        print(*os, c->keyword);
        *os << " marker=";
        print(*os, c->marker);
        *os << " ignore=";
        print(*os, c->ignore);
        *os << "}";
    } else if (const auto* r = std::get_if<Run>(&cli.command)) {
        *os << "Run{paths=";
        print(*os, r->paths);
        *os << " workers=";
        print(*os, r->workers);
        *os << " chunk=" << r->chunk << " python=" << testing::PrintToString(r->python) << " warm=" << r->warm
            << " lf=" << r->lf << " watch=" << r->watch << " maxfail=" << r->maxfail << " fail_fast=" << r->fail_fast
            << " keyword=";
        print(*os, r->keyword);
        *os << " json=" << r->json << " marker=";
        print(*os, r->marker);
        *os << " ignore=";
        print(*os, r->ignore);
        *os << " changed=" << r->changed << " daemon=" << r->daemon << " pytest_args=";
        print(*os, r->pytest_args);
        *os << "}";
    } else {
        *os << "Daemon{action=" << testing::PrintToString(std::get<Daemon>(cli.command).action) << "}";
    }
}

void PrintTo(const ParseExit& exit, std::ostream* os) {
    *os << "ParseExit{code=" << exit.code << " out=" << testing::PrintToString(exit.out)
        << " err=" << testing::PrintToString(exit.err) << "}";
}

}  // namespace vorn

namespace vorn::test {

// Builds the trace label shown on failure: args {"run", "-k", "x y"} give vorn "run" "-k" "x y",
// each argument quoted so spaces and empty arguments can be seen.
std::string joined(const std::vector<std::string>& args) {
    std::string text = "vorn";
    for (const std::string& arg : args) text += " " + testing::PrintToString(arg);
    return text;
}

void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        // Rows leave the program name out, so it is put back in front before parsing.
        std::vector<std::string> argv{"vorn"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const ParseOutcome outcome = parse_command_line(argv);
        if (const auto* cli = std::get_if<Cli>(&row.expect)) {
            // A Cli expectation compares the whole outcome, so a row that ended in a ParseExit
            // instead fails here too.
            EXPECT_EQ(outcome, ParseOutcome(*cli));
            continue;
        }
        const Exit& expected = std::get<Exit>(row.expect);
        const auto* exit = std::get_if<ParseExit>(&outcome);
        // ASSERT returns from check_rows itself, so the rows after one that parsed unexpectedly
        // are not checked.
        ASSERT_NE(exit, nullptr) << "parsed as " << testing::PrintToString(std::get<Cli>(outcome));
        EXPECT_EQ(exit->code, expected.code);
        const std::string& shown = expected.stream == Stream::Out ? exit->out : exit->err;
        const std::string& other = expected.stream == Stream::Out ? exit->err : exit->out;
        const std::size_t at = shown.find(expected.contains);
        // With at_start the text must begin at offset 0 of the chosen stream, as usage() rows
        // require for the "vorn: " prefix; otherwise any position other than npos will do.
        EXPECT_TRUE(expected.at_start ? at == 0 : at != std::string::npos)
            << "expected " << testing::PrintToString(expected.contains) << " in " << testing::PrintToString(shown);
        // Whatever the row expects on one stream, the other must hold nothing at all.
        EXPECT_EQ(other, "");
    }
}

}  // namespace vorn::test
