// The parse result and its mapping into the records: extract_arg reads each
// id once, a type mismatch is a broken invariant, and the safeguards report a
// field the parser should always have supplied.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "main/parse_result.h"

namespace vorn {
namespace {

// A run ParseResult with every field the mapping insists on, set to the values the Run record
// defaults to; paths, workers and pytest_args are left out because the mapping accepts their
// absence.
ParseResult complete_run() {
    ParseResult result;
    result.subcommand = "run";
    result.args["chunk"] = OptionalUnsigned{256};
    result.args["python"] = OptionalText{"python3"};
    for (const char* flag : {"warm", "lf", "watch", "fail_fast", "json", "changed", "daemon"}) {
        result.args[flag] = OptionalBool{false};
    }
    result.args["maxfail"] = OptionalUnsigned{0};
    return result;
}

// extract_arg takes the value out of the map, so a second read of an id gives the type's empty
// value, an empty list or nullopt, the same as an id never set.
TEST(ParseResult, ExtractArgTakesEachIdOut) {
    ParseResult result;
    result.args["paths"] = PathList{{"a", "b"}};
    result.args["workers"] = OptionalUnsigned{0};
    EXPECT_EQ(extract_arg<PathList>(result, "paths"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(extract_arg<PathList>(result, "paths"), std::vector<std::string>{});
    // workers 0 is a present value and comes back as 0, not as nullopt.
    EXPECT_EQ(extract_arg<OptionalUnsigned>(result, "workers"), std::optional<std::uint64_t>(0));
    EXPECT_EQ(extract_arg<OptionalUnsigned>(result, "workers"), std::nullopt);
    EXPECT_EQ(extract_arg<OptionalText>(result, "never"), std::nullopt);
}

TEST(ParseResultDeathTest, TypeMismatchIsABrokenInvariant) {
    ParseResult result;
    result.args["chunk"] = OptionalUnsigned{8};
    // Reading an id as another type than the one stored exits the process with code 101 and names
    // both types, hence the death test.
    EXPECT_EXIT(extract_arg<OptionalText>(result, "chunk"), testing::ExitedWithCode(101),
                "Mismatch between definition and access of `chunk`. Could not downcast to an optional text, need to "
                "downcast to an optional unsigned integer");
}

TEST(ParseResult, MapsAFullRunRecord) {
    ParseResult result = complete_run();
    result.args["paths"] = PathList{{"t"}};
    result.args["pytest_args"] = TextList{{"-q"}};
    result.args["workers"] = OptionalUnsigned{3};
    auto cli = map_parse_result(std::move(result));
    ASSERT_TRUE(cli.has_value()) << cli.error().message;
    EXPECT_EQ(*cli, (Cli{vorn::Run{.paths = {"t"}, .workers = 3, .pytest_args = {"-q"}}}));
}

// Dropping any one required field makes the mapping fail with an error naming run and that field,
// instead of filling in a default.
TEST(ParseResult, SafeguardsNameTheMissingField) {
    for (const char* field : {"chunk", "python", "maxfail", "warm", "lf", "watch", "fail_fast", "json", "changed",
                              "daemon"}) {
        SCOPED_TRACE(field);
        ParseResult result = complete_run();
        result.args.erase(field);
        auto cli = map_parse_result(std::move(result));
        ASSERT_FALSE(cli.has_value());
        EXPECT_EQ(cli.error().command, "run");
        EXPECT_EQ(cli.error().message, std::string("the following required argument was not provided: ") + field);
    }

    // A daemon without its action fails the same way, naming action.
    ParseResult daemon;
    daemon.subcommand = "daemon";
    auto refused = map_parse_result(std::move(daemon));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "the following required argument was not provided: action");

    // collect needs count as well as json.
    ParseResult collect;
    collect.subcommand = "collect";
    collect.args["json"] = OptionalBool{true};
    auto no_count = map_parse_result(std::move(collect));
    ASSERT_FALSE(no_count.has_value());
    EXPECT_EQ(no_count.error().message, "the following required argument was not provided: count");
}

TEST(ParseResult, SafeguardsForTheSubcommand) {
    // An empty ParseResult has no subcommand at all.
    auto none = map_parse_result(ParseResult{});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message, "a subcommand is required but one was not provided");

    ParseResult other;
    // serve is no subcommand at this level, so it is reported as unrecognized.
    other.subcommand = "serve";
    auto unknown = map_parse_result(std::move(other));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message, "the subcommand 'serve' wasn't recognized");
}

// Accepts a leading plus and leading zeros; rejects an empty text, a lone sign, any minus even on
// zero, prefixes, spaces, separators, non-ASCII bytes and anything above the largest uint64_t
// value.
TEST(ParseResult, ParseUnsigned) {
    EXPECT_EQ(*parse_unsigned("0"), 0u);
    EXPECT_EQ(*parse_unsigned("+8"), 8u);
    EXPECT_EQ(*parse_unsigned("010"), 10u);
    EXPECT_EQ(*parse_unsigned("18446744073709551615"), 18446744073709551615u);
    // Leading zeros do not count toward overflow, so 45 characters still parse to the maximum.
    EXPECT_EQ(*parse_unsigned("000000000000000000000000018446744073709551615"), 18446744073709551615u);
    for (const char* bad : {"", "+", "-1", "-0", "0x10", " 5", "5 ", "1_000", "\xd9\xa1", "18446744073709551616",
                            "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_unsigned(bad).has_value());
    }
}

}  // namespace
}  // namespace vorn
