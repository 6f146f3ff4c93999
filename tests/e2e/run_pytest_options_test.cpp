// What pytest's own --ignore, --ignore-glob and --deselect leave out, from
// the configuration's addopts or from PYTEST_ADDOPTS, stays out of `vorn
// collect` and of a run in both worker modes: pytest never ignores a path it
// is handed, so vorn must not hand it one. Checked beside pytest's own run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;

const std::string kExclusions =
    "--ignore=tests/legacy --ignore-glob=*_slow.py --deselect tests/test_x.py::test_old";

struct ExclusionCase {
    const char* name;
    std::string addopts;  // in pytest.ini
    std::string env;      // PYTEST_ADDOPTS
    std::vector<std::string> mode;
};

void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << c.name; }

class PytestExclusions : public RunProject, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(PytestExclusions, StayOutOfCollectAndRun) {
    const ExclusionCase& c = GetParam();
    m_dir.write("pytest.ini", "[pytest]\naddopts = -p no:cacheprovider " + c.addopts + "\n");
    m_dir.write("tests/legacy/test_l.py", "def test_l():\n    assert False\n");
    m_dir.write("tests/test_y_slow.py", "def test_s():\n    assert False\n");
    m_dir.write("tests/test_x.py", "def test_old():\n    assert False\n\n\ndef test_new():\n    pass\n");
    m_dir.write("tests/test_z.py", "def test_z():\n    pass\n");
    std::map<std::string, std::string> env;
    if (!c.env.empty()) env["PYTEST_ADDOPTS"] = c.env;

    const ProgramResult pytest =
        run_program({test_python(), "-m", "pytest", "-q"}, ProgramOptions{.cwd = m_dir.path(), .env = env});
    ASSERT_EQ(pytest.exit_code, 0) << pytest.out;
    ASSERT_THAT(pytest.out, ::testing::HasSubstr("2 passed, 1 deselected"));

    const ProgramResult collected = run_vorn({"collect"}, ProgramOptions{.cwd = m_dir.path(), .env = env});
    EXPECT_EQ(collected.exit_code, 0) << collected.err;
    EXPECT_THAT(lines_of(collected.out), ElementsAre("tests/test_x.py::test_new", "tests/test_z.py::test_z"));

    std::vector<std::string> args = c.mode;
    args.push_back("--json");
    const ProgramResult ran = run(args, env);
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(run_summary_of(ran.out).counts(), (PytestCounts{2, 0, 0})) << ran.out << ran.err;
}

const ExclusionCase kExclusionCases[] = {
    {"addopts", kExclusions, "", {}},
    {"addopts_warm", kExclusions, "", {"--warm"}},
    {"env", "", kExclusions, {}},
    {"env_warm", "", kExclusions, {"--warm"}},
};

INSTANTIATE_TEST_SUITE_P(Sources, PytestExclusions, ::testing::ValuesIn(kExclusionCases),
                         [](const ::testing::TestParamInfo<ExclusionCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vorn::test
