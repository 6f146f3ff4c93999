// The one option vorn adds when pytest's options would hide the count line;
// checked against the real pytest too.
#include "runner/pytest_verbosity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/pytest_output.h"
#include "runner/short_summary.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;

// Turns string literals into a vector, which keeps the table rows short.
std::vector<std::string> words(std::initializer_list<const char*> texts) { return {texts.begin(), texts.end()}; }

// Each case gives the addopts, the environment's option text (its quotes are removed, as the '-q'
// row shows) and the arguments. The function returns the arguments, with --verbosity=-1 added only
// when the -q and -v options taken together leave pytest quiet. For example, addopts -q with
// environment -v cancel out, so nothing is added. When there is a "--", the option goes in before
// it.
TEST(PytestVerbosity, RestoresTheCountLineOnlyWhenItWouldGo) {
    struct Case {
        std::vector<std::string> addopts;
        const char* env;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, "", {}, {}},
        {{}, "", words({"-v", "x"}), words({"-v", "x"})},
        {words({"-q"}), "", {}, words({"--verbosity=-1"})},
        {words({"-p", "no:cacheprovider", "-qq"}), "", {}, words({"--verbosity=-1"})},
        {{}, "-q", {}, words({"--verbosity=-1"})},
        {{}, "'-q'", words({"--tb=no"}), words({"--tb=no", "--verbosity=-1"})},
        {{}, "", words({"-q"}), words({"-q", "--verbosity=-1"})},
        {{}, "", words({"-q", "-v"}), words({"-q", "-v"})},
        {words({"-q"}), "-v", {}, {}},
        {words({"-v"}), "", words({"-q"}), words({"-q"})},
        {{}, "", words({"-q", "--", "sub"}), words({"-q", "--verbosity=-1", "--", "sub"})},
        // After a "--" in addopts even vorn's own -q is a path.
        {words({"-qq", "--", "tests"}), "", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pytest_args_with_count_line(c.addopts, c.env, c.args), c.expected)
            << testing::PrintToString(c.addopts) << " / " << c.env << " / " << testing::PrintToString(c.args);
    }
}

// Whatever quiet options a project has, the chunk's pytest still ends with its count line.
TEST(PytestVerbosity, RealPytestKeepsItsCountLine) {
    // Each test holds one passing and one failing test, so a kept count line reads 1 passed, 1
    // failed.
    test::TempDir dir;
    dir.write("test_one.py", "def test_ok(): pass\n\n\ndef test_bad(): assert False\n");
    // These cover a single -q, a doubled -q, an explicit negative verbosity after -qqq, and -v,
    // which already counts as loud.
    for (const char* addopts : {"-q", "-qq", "-qqq --verbosity=-4", "-v"}) {
        SCOPED_TRACE(addopts);
        // The same options go into pytest.ini and into the function's environment text, so the
        // function sees what the real run reads.
        dir.write("pytest.ini", std::string("[pytest]\naddopts = -p no:cacheprovider ") + addopts + "\n");
        const std::vector<std::string> extra = pytest_args_with_count_line(
            {}, std::string("-p no:cacheprovider ") + addopts, std::vector<std::string>{"-q"});
        // The chunk's own -q comes first, and the function's result follows it, so any verbosity
        // it adds is placed later.
        std::vector<std::string> argv = {test::test_python(), "-m", "pytest", "-q", "--no-header", "-rfE"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("test_one.py");
        auto result = test::run_program(argv, {.cwd = dir.path()});
        EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
        EXPECT_EQ(read_count_line(result.out), (RunTotals{1, 1, 0})) << result.out;
        // The handed file's absolute path yields the relative ID, which shows the short summary
        // from -rfE also survives the quiet options.
        EXPECT_THAT(parse_failed_ids(result.out, std::vector<std::string>{dir.path() + "/test_one.py"}),
                    ElementsAre("test_one.py::test_bad"))
            << result.out;
    }
}

}  // namespace
}  // namespace vorn
