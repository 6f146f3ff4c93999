// Parametrize ids: usable id texts, the rendering of single values (integers
// of any size in decimal), the ids of one parametrize call over the literal
// forms and the ways they fall back to "dynamic", and the expansion of a test
// name into its cases.
#include "params/param_ids.h"

#include <gtest/gtest.h>

#include <random>

#include "params/int_literal.h"
#include "support/parsed_source.h"

namespace vorn {
namespace {

// Turns an id result into one comparable text: nullopt becomes "none", ids are joined with " | ",
// and an empty list becomes "". For example {"1", "2"} gives "1 | 2", so an empty list and a
// refusal stay distinct.
std::string joined(const std::optional<std::vector<std::string>>& ids) {
    if (!ids) return "none";
    std::string out;
    for (const std::string& id : *ids) out += (out.empty() ? "" : " | ") + id;
    return out;
}

// The accepted texts show letters, digits and the characters + - . = _ passing. The refused ones
// show that the empty text, space, comma, slash, tab, brackets, colon, quotes and any non-ASCII
// character each make the whole text unusable.
TEST(ParamIdString, AcceptsOnlyNonEmptyAsciiIdCharacters) {
    for (std::string_view text : {"a", "Z9", "x+y-z.w=v_u", "1.5", "-", "__init__"}) {
        // Comparing with the input itself checks that an accepted text comes back unchanged, not
        // rewritten. The streamed text names the input that failed.
        EXPECT_EQ(param_id_string(text), std::optional<std::string_view>(text)) << text;
    }
    for (std::string_view text : {"", "a b", "a,b", "a/b", "é", "a\tb", "[x]", "a:b", "\"q\""}) {
        EXPECT_EQ(param_id_string(text), std::nullopt) << text;
    }
}

// Each pair maps a source snippet to its expected id. Adjacent strings concatenate and a u prefix
// is accepted, but bytes, f-strings, and strings that are empty, hold a space or are non-ASCII are
// refused. Integers of any base and size come out in decimal without underscores. Unary minus
// applies only to integer literals, even parenthesised, and minus zero prints "0".
TEST(RenderParamValue, RendersLiteralsAsPytestShowsThem) {
    // Null: no rendering.
    const std::pair<const char*, const char*> cases[] = {
        {"'abc'", "abc"},
        {"'a' 'b'", "ab"},
        {"u'x.y'", "x.y"},
        {"'a b'", nullptr},
        {"''", nullptr},
        {"'caf\u00e9'", nullptr},
        {"b'abc'", nullptr},
        {"f'abc'", nullptr},
        {"0", "0"},
        {"42", "42"},
        {"1_000_000", "1000000"},
        {"0x10", "16"},
        {"0XfF", "255"},
        {"0o17", "15"},
        {"0b101", "5"},
        {"0b_1010_1010", "170"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"0x1_0000_0000_0000_0000", "18446744073709551616"},
        {"0xFFFFFFFFFFFFFFFFFFFF", "1208925819614629174706175"},
        {"0o7777777777777777777777777", "37778931862957161709567"},
        {"-5", "-5"},
        {"-0", "0"},  // the integer 0
        {"-0x0", "0"},
        {"-0.0", nullptr},
        {"-0x10", "-16"},
        {"-(7)", "-7"},
        {"+5", nullptr},
        {"--5", nullptr},
        {"-x", nullptr},
        {"-1.5", nullptr},
        {"not 1", nullptr},
        {"~1", nullptr},
        {"True", "True"},
        {"False", "False"},
        {"None", "None"},
        {"1.5", nullptr},
        {"1e3", nullptr},
        {"2j", nullptr},
        {"...", nullptr},
        {"name", nullptr},
        {"call()", nullptr},
        {"(1, 2)", nullptr},
        {"[1]", nullptr},
    };
    // The lambda adapts render_param_value to the helper, which checks every pair of the table
    // above against it.
    test::expect_optional_texts(cases, [](const python::Expr& expr) { return render_param_value(expr); });
}

// Leading zeros and underscores are accepted in every base, so "000" and "0x_0000" both give "0".
TEST(IntegerLiteralDecimal, ConvertsEveryBaseAndRefusesWhatIsNoInteger) {
    EXPECT_EQ(integer_literal_decimal("0"), "0");
    EXPECT_EQ(integer_literal_decimal("000"), "0");
    EXPECT_EQ(integer_literal_decimal("0_0"), "0");
    EXPECT_EQ(integer_literal_decimal("0x0"), "0");
    EXPECT_EQ(integer_literal_decimal("0x_0000"), "0");
    EXPECT_EQ(integer_literal_decimal("0b1"), "1");
    EXPECT_EQ(integer_literal_decimal("0o777"), "511");
    // 2^64 and 2^128 - 1, which cross the limbs of the conversion.
    EXPECT_EQ(integer_literal_decimal("0x10000000000000000"), "18446744073709551616");
    EXPECT_EQ(integer_literal_decimal("0xffffffffffffffffffffffffffffffff"), "340282366920938463463374607431768211455");
    // 10^18 exactly: a limb boundary.
    EXPECT_EQ(integer_literal_decimal("0xde0b6b3a7640000"), "1000000000000000000");
    // These are refused: the empty text, a prefix with no digits, a digit outside its base, a
    // stray letter, a fraction and an exponent.
    for (std::string_view bad : {"", "0x", "0b2", "0o8", "12a", "1.5", "0xg", "1e3"}) {
        EXPECT_EQ(integer_literal_decimal(bad), std::nullopt) << bad;
    }
}

// Random numbers of up to 4096 bits, written in binary, octal and hex, must
// all give one decimal text; values that fit in 64 bits must give to_string's.
TEST(IntegerLiteralDecimal, AgreesAcrossBasesForLargeValues) {
    // The fixed seed makes every run check the same 200 numbers.
    std::mt19937_64 random(12345);
    // Writes the most-significant-first bits as digits of base 2^bits_per_digit, left-padding with
    // zeros to a whole digit. For example bits 1,0,1,1 at 3 bits per digit pad to 001 011 and give
    // "13", which is octal 11, binary 1011.
    auto digits_in_base = [](const std::vector<bool>& bits, int bits_per_digit) {
        std::string out;
        // Rounds the bit count up to a multiple of bits_per_digit, so 4 bits at 3 per digit give
        // 6.
        size_t padded = (bits.size() + bits_per_digit - 1) / bits_per_digit * bits_per_digit;
        for (size_t start = 0; start < padded; start += bits_per_digit) {
            int digit = 0;
            for (int k = 0; k < bits_per_digit; ++k) {
                size_t index = start + k;  // index into the zero-padded, most significant first bits
                size_t pad = padded - bits.size();
                // The first pad positions lie before the real bits and read as zero; later
                // positions map back by subtracting pad.
                digit = digit * 2 + (index >= pad && bits[index - pad] ? 1 : 0);
            }
            // A digit has at most 4 bits here, so it stays below 16 and the lookup string is long
            // enough.
            out += "0123456789abcdef"[digit];
        }
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        // The first 100 rounds stay within 64 bits so the to_string cross-check below runs often;
        // the rest go up to 4096 bits.
        size_t length = 1 + random() % (round < 100 ? 64 : 4096);
        std::vector<bool> bits(length);
        // Leading bits may come out zero, so the literals also exercise leading zeros.
        for (size_t i = 0; i < length; ++i) bits[i] = random() & 1;
        auto binary = integer_literal_decimal("0b" + digits_in_base(bits, 1));
        auto octal = integer_literal_decimal("0o" + digits_in_base(bits, 3));
        auto hex = integer_literal_decimal("0x" + digits_in_base(bits, 4));
        // ASSERT ends the test here, before any of the three results could be dereferenced empty.
        ASSERT_TRUE(binary && octal && hex);
        EXPECT_EQ(*binary, *octal);
        EXPECT_EQ(*binary, *hex);
        if (length <= 64) {
            uint64_t value = 0;
            // Builds the same value directly in a uint64_t, which is exact because length is at
            // most 64 bits.
            for (bool bit : bits) value = value * 2 + (bit ? 1 : 0);
            EXPECT_EQ(*binary, std::to_string(value));
            // A plain decimal literal must come back as the same decimal text.
            EXPECT_EQ(integer_literal_decimal(std::to_string(value)), std::to_string(value));
        }
    }
}

TEST(ComputeParametrizeIds, ReadsTheLiteralFormsAndGivesUpOnTheRest) {
    struct Case {
        const char* call;
        const char* ids;  // " | "-joined, or "none"
    };
    // Each call is expected to yield either every id or "none". A single value it cannot render, a
    // duplicate id, a count mismatch, an extra keyword, or a non-literal names or values argument
    // makes the whole call give up. An extra positional argument after the values is ignored.
    const Case cases[] = {
        {"pytest.mark.parametrize('x', [1, 2, 3])", "1 | 2 | 3"},
        {"mark.parametrize('x', (1, 2))", "1 | 2"},
        {"parametrize('x', ['a', 'b'])", "a | b"},
        {"anything.parametrize('x', [True, None])", "True | None"},
        // Several argument names: one tuple or list of values per case.
        {"pytest.mark.parametrize('a,b', [(1, 'x'), (2, 'y')])", "1-x | 2-y"},
        {"pytest.mark.parametrize('a, b', [[1, 'x']])", "1-x"},
        {"pytest.mark.parametrize(('a', 'b'), [(1, 2)])", "1-2"},
        {"pytest.mark.parametrize(['a', 'b', 'c'], [(1, 2, 3)])", "1-2-3"},
        {"pytest.mark.parametrize('a,b', [(1, 'x'), (2,)])", "none"},
        {"pytest.mark.parametrize('a,b', [1, 2])", "none"},
        // Empty names are dropped: "x," names x alone, whose values are taken whole.
        {"pytest.mark.parametrize('x,', [1])", "1"},
        {"pytest.mark.parametrize('x,', [(1, 2), (3, 4)])", "x0 | x1"},
        {"pytest.mark.parametrize('a, b,', [(1, 2)])", "1-2"},
        {"pytest.mark.parametrize(' , ', [1])", "none"},
        {"pytest.mark.parametrize('', [1])", "none"},
        // A list of names takes each case as a sequence of values.
        {"pytest.mark.parametrize(['x'], [(1,)])", "1"},
        {"pytest.mark.parametrize(['x'], [1])", "none"},
        // A container value is shown by its argument's name and the case's index.
        {"pytest.mark.parametrize('x', [(1, 2), [3], {'k': 4}, {5}])", "x0 | x1 | x2 | x3"},
        {"pytest.mark.parametrize('a,b', [(1, (2,)), (3, [])])", "1-b0 | 3-b1"},
        {"pytest.mark.parametrize('x', [pytest.param((1, 2))])", "x0"},
        {"pytest.mark.parametrize([name, 'b'], [((1,), 2)])", "none"},
        // Explicit ids.
        {"pytest.mark.parametrize('x', [1, 2], ids=['one', 'two'])", "one | two"},
        {"pytest.mark.parametrize('x', [1.5, object()], ids=('a', 'b'))", "a | b"},
        {"pytest.mark.parametrize('x', [1, 2, 3], ids=['one', 'two'])", "none"},
        {"pytest.mark.parametrize('x', [1, 2], ids=['one', 't wo'])", "none"},
        {"pytest.mark.parametrize('x', [1, 2], ids=['a', 'a'])", "none"},
        {"pytest.mark.parametrize('x', [1, 2], ids=make_ids)", "none"},
        {"pytest.mark.parametrize('x', [1, 2], ids=lambda v: str(v))", "none"},
        {"pytest.mark.parametrize('x', [1, 2], ids=None)", "none"},
        {"pytest.mark.parametrize('x', [1], ids=[name])", "none"},
        // A case's own id wins over the ids list.
        {"pytest.mark.parametrize('x', [pytest.param(1, id='own'), 2], ids=['one', 'two'])", "own | two"},
        {"pytest.mark.parametrize('x', [pytest.param(1), 2], ids=['one', 'two'])", "one | two"},
        {"pytest.mark.parametrize('x', [pytest.param(1, id='two'), 2], ids=['one', 'two'])", "none"},
        {"pytest.mark.parametrize('x', [pytest.param(1, id='a b'), 2], ids=['one', 'two'])", "none"},
        {"pytest.mark.parametrize('x', [pytest.param(1, foo=1), 2], ids=['one', 'two'])", "none"},
        // pytest.param cases.
        {"pytest.mark.parametrize('x', [pytest.param(1, id='first'), 2])", "first | 2"},
        {"pytest.mark.parametrize('x', [pytest.param(1, marks=pytest.mark.slow)])", "1"},
        {"pytest.mark.parametrize('x', [param(1, marks=[m], id='p')])", "p"},
        {"pytest.mark.parametrize('x', [pytest.param(object(), id='obj')])", "obj"},
        {"pytest.mark.parametrize('a,b', [pytest.param(1, 2)])", "1-2"},
        {"pytest.mark.parametrize('x', [pytest.param(1, 2)])", "none"},
        {"pytest.mark.parametrize('x', [pytest.param(1, foo=2)])", "none"},
        {"pytest.mark.parametrize('x', [pytest.param(1, **extra)])", "none"},
        {"pytest.mark.parametrize('x', [pytest.param(1, id='a b')])", "none"},
        {"pytest.mark.parametrize('x', [pytest.param(1, id=name)])", "none"},
        // Values that cannot be rendered, and duplicates.
        {"pytest.mark.parametrize('x', [1.5])", "none"},
        {"pytest.mark.parametrize('x', [value])", "none"},
        {"pytest.mark.parametrize('x', [make()])", "none"},
        {"pytest.mark.parametrize('x', ['a b'])", "none"},
        {"pytest.mark.parametrize('x', ['\u00e9t\u00e9'])", "none"},
        {"pytest.mark.parametrize('x', [''])", "none"},
        {"pytest.mark.parametrize('x', [+5])", "none"},
        {"pytest.mark.parametrize('x', [-5, 0x10])", "-5 | 16"},
        {"pytest.mark.parametrize('x', [1, 1])", "none"},
        {"pytest.mark.parametrize('x', [1, '1'])", "none"},
        {"pytest.mark.parametrize('x', [*values])", "none"},
        // The shape of the call itself.
        {"pytest.mark.parametrize('x', [1], indirect=True)", "none"},
        {"pytest.mark.parametrize('x', [1], scope='module')", "none"},
        {"pytest.mark.parametrize('x', [1], **options)", "none"},
        {"pytest.mark.parametrize('x', [])", "none"},
        {"pytest.mark.parametrize('x', ())", "none"},
        {"pytest.mark.parametrize('x')", "none"},
        {"pytest.mark.parametrize(argnames='x', argvalues=[1])", "none"},
        {"pytest.mark.parametrize('x', values)", "none"},
        {"pytest.mark.parametrize(names, [1])", "none"},
        {"pytest.mark.parametrize(*arguments)", "none"},
        {"pytest.mark.parametrize('x', [1, 2], 'ignored')", "1 | 2"},
    };
    for (const Case& c : cases) {
        auto source = test::ParsedSource::expression(c.call);
        const python::Expr* value = source.value();
        // A snippet that yields no expression is skipped, not reported.
        if (!value) continue;
        // as<python::Call>() yields null for any other expression, and ASSERT stops before it is
        // dereferenced.
        const auto* call = value->as<python::Call>();
        ASSERT_NE(call, nullptr) << c.call;
        // joined turns the optional result into the table's text form, with "none" for a refusal.
        EXPECT_EQ(joined(compute_parametrize_ids(*call)), c.ids) << c.call;
    }
}

// The test checks only that each element is a usable string literal; duplicates pass here.
TEST(ExplicitParamIds, NeedsUsableStringLiteralsOnly) {
    auto ids_of = [](const char* list) -> std::string {
        auto source = test::ParsedSource::expression(list);
        const python::Expr* value = source.value();
        if (!value) return "unparsed";
        // Every input below is a list literal, and only its elements go to explicit_param_ids, not
        // the call around them.
        return joined(explicit_param_ids(value->as<python::List>()->elts));
    };
    EXPECT_EQ(ids_of("['a', 'b']"), "a | b");
    EXPECT_EQ(ids_of("['a', 'a']"), "a | a");  // uniqueness is the caller's test
    // An empty list gives an empty id list, which joins to "" and not to "none".
    EXPECT_EQ(ids_of("[]"), "");
    EXPECT_EQ(ids_of("['a', 1]"), "none");
    EXPECT_EQ(ids_of("['a', 'b c']"), "none");
}

// Each id becomes the test name followed by the id in brackets, in order. Both none() and
// dynamic() keep the single plain name.
TEST(ExpandParamIds, GivesOneNamePerIdOrThePlainName) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(expand_param_ids("test_a", ParamIds::ids({"1", "2", "3"})), (Names{"test_a[1]", "test_a[2]", "test_a[3]"}));
    // An empty id list gives no names at all, so the test disappears rather than falling back to
    // its plain name.
    EXPECT_EQ(expand_param_ids("test_a", ParamIds::ids({})), Names{});
    EXPECT_EQ(expand_param_ids("test_a", ParamIds::none()), Names{"test_a"});
    EXPECT_EQ(expand_param_ids("test_a", ParamIds::dynamic()), Names{"test_a"});
}

}  // namespace
}  // namespace vorn
