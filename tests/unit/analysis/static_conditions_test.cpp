// Static conditions judged for Linux (os.name "posix", sys.platform "linux"),
// and guards read from import flags and calls.
#include "collector/static_conditions.h"

#include <gtest/gtest.h>

#include "collector/module_info_dump.h"
#include "support/parsed_source.h"

namespace vorn {
namespace {

TEST(EvalStaticCondition, JudgesPlatformTestsForLinux) {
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
        {"platform.system() == 'Linux'", "unknown"},
        {"'a' == 'a'", "true"},
        {"'a' 'b' == 'ab'", "true"},
        {"'a' != 'a'", "false"},
        {"'a' == 'b' == 'c'", "unknown"},
        {"sys.platform < 'x'", "unknown"},
        {"sys.platform is 'linux'", "unknown"},
        {"sys.version_info >= (3, 8)", "unknown"},
        {"sys.version_info == (3, 8)", "unknown"},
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
        {"True", "unknown"},
        {"False", "unknown"},
        {"name", "unknown"},
        {"0", "unknown"},
    };
    for (const auto& [expression, expected] : cases) {
        auto source = test::ParsedSource::expression(expression);
        if (!source.value()) continue;
        EXPECT_EQ(describe_static_truth(eval_static_condition(*source.value())), expected) << expression;
    }
}

TEST(StaticStringValue, KnowsLiteralsAndThePlatformNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"'text'", "text"}, {"os.name", "posix"}, {"sys.platform", "linux"},
        {"b'x'", nullptr},  {"f'x'", nullptr},    {"x.os.name", nullptr},
        {"name", nullptr},  {"sys.version", nullptr},
    };
    for (const auto& [expression, expected] : cases) {
        auto source = test::ParsedSource::expression(expression);
        if (!source.value()) continue;
        auto value = static_string_value(*source.value());
        EXPECT_EQ(value, expected ? std::optional<std::string>(expected) : std::nullopt) << expression;
    }
}

TEST(ReadGuardCondition, RecognisesImportFlagsAndBareCalls) {
    TextMap<std::string> flags;
    flags.emplace("HAVE_X", "x");
    flags.emplace("np", "numpy");
    auto guard = [&](const char* expression) -> std::string {
        auto source = test::ParsedSource::expression(expression);
        if (!source.value()) return "unparsed";
        auto g = read_guard_condition(*source.value(), flags);
        if (!g) return "none";
        return std::string(g->kind == GuardKind::ImportGuard ? "import " : "call ") + g->tested +
               (g->expected ? " expected=true" : " expected=false");
    };
    EXPECT_EQ(guard("HAVE_X"), "import x expected=false");
    EXPECT_EQ(guard("not HAVE_X"), "import x expected=true");
    EXPECT_EQ(guard("not not HAVE_X"), "import x expected=false");
    EXPECT_EQ(guard("np is None"), "import numpy expected=true");
    EXPECT_EQ(guard("np is not None"), "import numpy expected=false");
    EXPECT_EQ(guard("not np is None"), "import numpy expected=false");
    EXPECT_EQ(guard("HAVE_X == None"), "none");
    EXPECT_EQ(guard("None is HAVE_X"), "none");
    EXPECT_EQ(guard("HAVE_X is False"), "none");
    EXPECT_EQ(guard("HAVE_X is None is None"), "none");
    EXPECT_EQ(guard("HAVE_Y"), "none");
    EXPECT_EQ(guard("HAVE_X and HAVE_X"), "none");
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
