// Static conditions judged for Linux (os.name "posix", sys.platform "linux"),
// and guards read from import flags and calls.
#include "collector/static_conditions.h"

#include <gtest/gtest.h>

#include "collector/module_info_dump.h"
#include "support/parsed_source.h"

namespace vorn {
namespace {

// Each case pairs a Python expression with the text describe_static_truth gives for it when no
// StaticScope is passed, so no interpreter version and no import bindings are known. For example,
// "sys.platform.startswith('lin')" is true because "linux" begins with "lin", while a chained "'a'
// == 'b' == 'c'" stays unknown.
TEST(EvalStaticCondition, JudgesPlatformTestsForLinux) {
    // Only ==, !=, membership in a bare sys.argv, not/and/or, constant truth and startswith with
    // one string literal get decided here; ordering, is, tuple prefixes, endswith and sliced
    // sys.argv stay unknown, and an unknown operand of and/or makes the whole unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"sys.platform == 'win32'", "false"},
        {"sys.platform != 'win32'", "true"},
        {"sys.platform == 'linux'", "true"},
        {"'linux' == sys.platform", "true"},
        {"os.name == 'nt'", "false"},
        {"os.name == 'posix'", "true"},
        {"os.name != 'posix'", "false"},
        {"sys.platform.startswith('win')", "false"},
        {"sys.platform.startswith('linux')", "true"},
        {"sys.platform.startswith('lin')", "true"},
        {"sys.platform.startswith('')", "true"},
        {"os.name.startswith('po')", "true"},
        {"'abc'.startswith('ab')", "true"},
        {"sys.platform.startswith(('linux', 'darwin'))", "unknown"},
        {"sys.platform.startswith()", "unknown"},
        {"sys.platform.startswith(prefix)", "unknown"},
        {"sys.platform.endswith('ux')", "unknown"},
        {"platform.system() == 'Linux'", "true"},
        {"platform.system() != 'Windows'", "true"},
        {"platform.system() == 'Darwin'", "false"},
        {"platform.system().startswith('Lin')", "true"},
        {"platform.system(1) == 'Linux'", "unknown"},
        {"platform.release() == 'Linux'", "unknown"},
        {"__name__ == '__main__'", "false"},
        {"'__main__' != __name__", "true"},
        {"__name__ == 'test_mod'", "unknown"},
        {"name == '__main__'", "unknown"},
        {"'a' == 'a'", "true"},
        {"'a' 'b' == 'ab'", "true"},
        {"'a' != 'a'", "false"},
        {"'a' == 'b' == 'c'", "unknown"},
        {"sys.platform < 'x'", "unknown"},
        {"sys.platform is 'linux'", "unknown"},
        {"sys.version_info >= (3, 8)", "unknown"},  // no interpreter known
        {"sys.version_info == (3, 8)", "false"},  // a whole version_info is longer than any such tuple
        {"os.environ.get('CI') == 'true'", "unknown"},
        {"'--slow' in sys.argv", "false"},
        {"'--slow' not in sys.argv", "true"},
        {"anything() in sys.argv", "false"},
        {"'--slow' in sys.argv[1:]", "unknown"},
        {"'--slow' in argv", "unknown"},
        {"sys.argv[1:]", "unknown"},
        {"not sys.platform == 'win32'", "true"},
        {"not sys.platform.startswith('linux')", "false"},
        {"not flag", "unknown"},
        {"-x", "unknown"},
        {"sys.platform == 'linux' and os.name == 'posix'", "true"},
        {"sys.platform == 'linux' and os.name == 'nt'", "false"},
        {"sys.platform == 'win32' or os.name == 'posix'", "true"},
        {"sys.platform == 'win32' or os.name == 'nt'", "false"},
        // One unknown value makes the whole unknown, even where the others decide.
        {"sys.platform == 'win32' and flag", "unknown"},
        {"sys.platform == 'linux' or flag", "unknown"},
        {"True", "true"},
        {"False", "false"},
        {"None", "false"},
        {"0", "false"},
        {"1", "true"},
        {"123456789012345678901234567890", "true"},
        {"not None", "true"},
        {"'text'", "true"},
        {"''", "false"},
        {"'' ''", "false"},
        {"b''", "false"},
        {"not ''", "true"},
        {"f'{x}'", "unknown"},
        {"0.0", "unknown"},
        {"name", "unknown"},
        {"typing.TYPE_CHECKING", "false"},
        {"not typing.TYPE_CHECKING", "true"},
        {"TYPE_CHECKING", "unknown"},
        {"other.TYPE_CHECKING", "unknown"},
        {"True and flag", "unknown"},
    };
    for (const auto& [expression, expected] : cases) {
        auto source = test::ParsedSource::expression(expression);
        // A case that does not parse is skipped without failing, unlike the later tests, which
        // assert that every case parses.
        if (!source.value()) continue;
        // Streaming the expression into the failure message names the case that failed, since
        // every case shares this one check.
        EXPECT_EQ(describe_static_truth(eval_static_condition(*source.value())), expected) << expression;
    }
}

// Names bound by the module's imports: TYPE_CHECKING and version_info count
// only as imported from typing and sys.
TEST(EvalStaticCondition, ReadsImportedNames) {
    // Each key is a local name the module binds. From holds the imported name and its source
    // module; Module holds the module an import statement binds to that name.
    TextMap<ImportBinding> imports;
    imports.insert_or_assign("TYPE_CHECKING", ImportBinding{ImportBinding::From{"TYPE_CHECKING", ModuleRef::absolute("typing")}});
    // TC is an alias of typing's TYPE_CHECKING and still counts, while OTHER imports the same name
    // from mypkg and so stays unknown.
    imports.insert_or_assign("TC", ImportBinding{ImportBinding::From{"TYPE_CHECKING", ModuleRef::absolute("typing")}});
    imports.insert_or_assign("OTHER", ImportBinding{ImportBinding::From{"TYPE_CHECKING", ModuleRef::absolute("mypkg")}});
    imports.insert_or_assign("t", ImportBinding{ImportBinding::Module{"typing"}});
    // Binding "typing" to mypkg.typing overrides the usual meaning of the bare name, so
    // typing.TYPE_CHECKING becomes unknown here although it is false with no imports given.
    imports.insert_or_assign("typing", ImportBinding{ImportBinding::Module{"mypkg.typing"}});
    // version_info imported from sys lets the bare name stand for sys.version_info, so
    // "version_info >= (3, 8)" is judged against the version below.
    imports.insert_or_assign("version_info", ImportBinding{ImportBinding::From{"version_info", ModuleRef::absolute("sys")}});
    // With 3.11.2, "version_info >= (3, 8)" is true because 11 > 8 once the majors tie.
    const PythonVersion version{3, 11, 2};
    const std::pair<const char*, const char*> cases[] = {
        {"TYPE_CHECKING", "false"},
        {"TC", "false"},
        {"OTHER", "unknown"},
        {"t.TYPE_CHECKING", "false"},
        {"typing.TYPE_CHECKING", "unknown"},  // typing here is another module
        {"version_info >= (3, 8)", "true"},
        {"UNBOUND", "unknown"},
    };
    for (const auto& [expression, expected] : cases) {
        auto source = test::ParsedSource::expression(expression);
        // Unlike the first test, an unparsable case stops the test here instead of being skipped.
        ASSERT_TRUE(source.value()) << expression;
        // StaticScope takes the version and the imports by address; both are locals that live for
        // the whole loop.
        EXPECT_EQ(describe_static_truth(eval_static_condition(*source.value(), StaticScope{&version, &imports})),
                  expected)
            << expression;
    }
}

// Version tests against an interpreter 3.11.2, and without one: a test
// that every Python 3 answers alike is certain either way.
TEST(EvalStaticCondition, JudgesVersionTestsForAKnownInterpreter) {
    // For example, "> (3, 11, 2)" is true and "<= (3, 11, 2)" false: the first three fields tie,
    // and version_info carries further fields after micro, so it compares as the longer, greater
    // tuple.
    const PythonVersion version{3, 11, 2};
    struct Case {
        const char* expression;
        // Expected text when 3.11.2 is passed, while without is the text when no version is known
        // at all.
        const char* with_interpreter;
        const char* without;
    };
    // Cases fall into three groups: tests only a known version decides, tests every Python 3
    // answers alike (major is 3, so bounds such as (3,), (3, 0) or (2, 7) decide), and forms that
    // stay unknown. "== (3, 11)" is false either way because the whole version_info is longer than
    // a two-item tuple, and "[:2] == (3,)" compares two items with one.
    const Case cases[] = {
        {"sys.version_info >= (3, 8)", "true", "unknown"},
        {"sys.version_info >= (3, 11)", "true", "unknown"},
        {"sys.version_info >= (3, 12)", "false", "unknown"},
        {"sys.version_info < (3, 12)", "true", "unknown"},
        {"sys.version_info > (3, 11, 2)", "true", "unknown"},  // the release level follows
        {"sys.version_info <= (3, 11, 2)", "false", "unknown"},
        {"sys.version_info >= (3, 11, 3)", "false", "unknown"},
        {"sys.version_info[:2] == (3, 11)", "true", "unknown"},
        {"sys.version_info[:2] >= (3, 12)", "false", "unknown"},
        {"sys.version_info[:3] == (3, 11, 2)", "true", "unknown"},
        {"sys.version_info[1] < 10", "false", "unknown"},
        {"sys.version_info.minor == 11", "true", "unknown"},
        {"sys.version_info[2] != 0", "true", "unknown"},
        {"(3, 9) <= sys.version_info", "true", "unknown"},
        {"(3, 12) < sys.version_info", "false", "unknown"},
        {"not sys.version_info >= (3, 12)", "true", "unknown"},
        {"sys.version_info >= (3, 8) and sys.platform == 'linux'", "true", "unknown"},
        // What holds or fails for every Python 3.
        {"sys.version_info >= (3,)", "true", "true"},
        {"sys.version_info >= (3, 0)", "true", "true"},
        {"sys.version_info > (3, 0, 0)", "true", "true"},
        {"sys.version_info > (2, 7)", "true", "true"},
        {"sys.version_info < (3,)", "false", "false"},
        {"sys.version_info < (3, 0)", "false", "false"},
        {"sys.version_info >= (4,)", "false", "false"},
        {"sys.version_info[:2] < (3, 0)", "false", "false"},
        {"sys.version_info[:1] == (3,)", "true", "true"},
        {"sys.version_info[:2] == (2, 7)", "false", "false"},
        {"sys.version_info[:2] == (3,)", "false", "false"},
        {"sys.version_info == (3, 11)", "false", "false"},  // a whole version_info is longer
        {"sys.version_info != (3, 11)", "true", "true"},
        {"sys.version_info[0] == 2", "false", "false"},
        {"sys.version_info[0] == 3", "true", "true"},
        {"sys.version_info[0] >= 3", "true", "true"},
        {"sys.version_info.major == 3", "true", "true"},
        {"sys.version_info.major < 3", "false", "false"},
        {"sys.version_info.minor >= 0", "true", "true"},
        {"2 == sys.version_info[0]", "false", "false"},
        // What is not a plain tuple of up to three integers stays unknown.
        {"sys.version_info >= (3, 11, 0, 'beta', 3)", "unknown", "unknown"},
        {"sys.version_info >= (3, x)", "unknown", "unknown"},
        {"sys.version_info >= [3, 8]", "unknown", "unknown"},
        {"sys.version_info[:4] >= (3, 8)", "unknown", "unknown"},
        {"sys.version_info[3] == 'final'", "unknown", "unknown"},
        {"sys.version_info.releaselevel == 'final'", "unknown", "unknown"},
        {"sys.version_info[0] == (3,)", "unknown", "unknown"},
        {"sys.version_info[:2] == 3", "unknown", "unknown"},
        {"sys.version_info >= (3, 8) >= (3, 7)", "unknown", "unknown"},
        {"sys.version_info is (3, 8)", "unknown", "unknown"},
        {"other.version_info >= (3, 8)", "unknown", "unknown"},
    };
    for (const Case& c : cases) {
        auto source = test::ParsedSource::expression(c.expression);
        ASSERT_TRUE(source.value()) << c.expression;
        // The imports pointer is null, so only the version is known; sys.version_info is still
        // read through the sys name.
        EXPECT_EQ(describe_static_truth(eval_static_condition(*source.value(), StaticScope{&version, nullptr})),
                  c.with_interpreter)
            << c.expression;
        // The same parsed expression is judged with the default scope, where only the second group
        // of cases is decided.
        EXPECT_EQ(describe_static_truth(eval_static_condition(*source.value())), c.without)
            << c.expression << " without an interpreter";
    }
}

// Only a test whose answer differs between Python 3 versions needs the
// interpreter's: a module is read again with the version only for those.
TEST(EvalStaticCondition, NotesOnlyTheVersionTestsPython3sAnswerDifferently) {
    // The third StaticScope member points to a flag that this case list shows set only for version
    // tests whose answer varies within Python 3: "(3,)" and "[0] == 2" are decided without it,
    // while "(3, 8)" and releaselevel, which stay unknown, set it.
    for (const auto& [expression, noted] : {std::pair{"sys.version_info >= (3,)", false},
                                            std::pair{"sys.version_info[0] == 2", false},
                                            std::pair{"sys.version_info >= (3, 8)", true},
                                            std::pair{"sys.version_info.releaselevel == 'final'", true},
                                            std::pair{"sys.platform == 'linux'", false}}) {
        auto source = test::ParsedSource::expression(expression);
        ASSERT_TRUE(source.value()) << expression;
        // Starts false so that an expression which never reads the version leaves it false; the
        // evaluation result is discarded because only the flag is checked.
        bool reads_version = false;
        eval_static_condition(*source.value(), StaticScope{nullptr, nullptr, &reads_version});
        EXPECT_EQ(reads_version, noted) << expression;
    }
}

// static_string_value yields text only for str literals and the platform names: bytes and
// f-strings give none, x.os.name is not the os module, and platform.system counts only when called
// with no arguments, giving "Linux" with a capital, unlike sys.platform's "linux".
TEST(StaticStringValue, KnowsLiteralsAndThePlatformNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"'text'", "text"}, {"os.name", "posix"}, {"sys.platform", "linux"},
        {"b'x'", nullptr},  {"f'x'", nullptr},    {"x.os.name", nullptr},
        {"name", nullptr},  {"sys.version", nullptr}, {"platform.system()", "Linux"},
        {"platform.system", nullptr}, {"platform.system(x)", nullptr}, {"platform.system(k=1)", nullptr},
    };
    // A nullptr in a case marks an expression expected to yield no static string.
    test::expect_optional_texts(cases, [](const python::Expr& expr) { return static_string_value(expr); });
}

TEST(ReadGuardCondition, RecognisesImportFlagsAndBareCalls) {
    // Each key is a local name and its value the module whose import that name reports on, so "np"
    // stands for numpy.
    TextMap<std::string> flags;
    flags.emplace("HAVE_X", "x");
    flags.emplace("np", "numpy");
    // Returns "unparsed" or "none" for the two failure cases, so every case gives one string to
    // compare.
    auto guard = [&](const char* expression) -> std::string {
        auto source = test::ParsedSource::expression(expression);
        if (!source.value()) return "unparsed";
        auto g = read_guard_condition(*source.value(), flags);
        if (!g) return "none";
        return std::string(g->kind == GuardKind::ImportGuard ? "import " : "call ") + g->tested +
               (g->expected ? " expected=true" : " expected=false");
    };
    // A bare flag gives expected=false and each not flips it, so "not not HAVE_X" returns to
    // false; "np is None" gives true, and "is not None" or a not before it gives false.
    EXPECT_EQ(guard("HAVE_X"), "import x expected=false");
    EXPECT_EQ(guard("not HAVE_X"), "import x expected=true");
    EXPECT_EQ(guard("not not HAVE_X"), "import x expected=false");
    EXPECT_EQ(guard("np is None"), "import numpy expected=true");
    EXPECT_EQ(guard("np is not None"), "import numpy expected=false");
    EXPECT_EQ(guard("not np is None"), "import numpy expected=false");
    // Only a known flag on the left of a single "is None" counts; == None, swapped operands, is
    // False, a chained is, an unknown name and and/or all give no guard.
    EXPECT_EQ(guard("HAVE_X == None"), "none");
    EXPECT_EQ(guard("None is HAVE_X"), "none");
    EXPECT_EQ(guard("HAVE_X is False"), "none");
    EXPECT_EQ(guard("HAVE_X is None is None"), "none");
    EXPECT_EQ(guard("HAVE_Y"), "none");
    EXPECT_EQ(guard("HAVE_X and HAVE_X"), "none");
    // A bare-name call with no positional arguments is a call guard, and keyword arguments are
    // allowed; a positional or starred argument, an attribute call, or a unary minus gives no
    // guard.
    EXPECT_EQ(guard("has_gpu()"), "call has_gpu expected=false");
    EXPECT_EQ(guard("not has_gpu()"), "call has_gpu expected=true");
    EXPECT_EQ(guard("has_gpu(min_memory=4)"), "call has_gpu expected=false");
    EXPECT_EQ(guard("has_gpu(0)"), "none");
    EXPECT_EQ(guard("has_gpu(*args)"), "none");
    EXPECT_EQ(guard("mod.check()"), "none");
    EXPECT_EQ(guard("-HAVE_X"), "none");
}

}  // namespace
}  // namespace vorn
