// Test files that pytest imports under one module name fail a run as they
// fail pytest ("import file mismatch"), whatever the chunk size, the worker
// count or the worker mode; under --import-mode=importlib they both run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_support.h"

namespace vorn::test {
namespace {

using ::testing::HasSubstr;

struct ClashCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class ModuleClash : public RunProject, public ::testing::WithParamInterface<ClashCase> {
protected:
    void SetUp() override {
        m_dir.write("tests/a/test_x.py", "def test_a():\n    pass\n");
        m_dir.write("tests/b/test_x.py", "def test_b():\n    pass\n");
        m_dir.write("tests/test_y.py", "def test_y():\n    pass\n");
        // Packages of their own: "a.test_z" and "b.test_z" do not clash.
        m_dir.write("tests/c/__init__.py", "");
        m_dir.write("tests/c/test_z.py", "def test_c():\n    pass\n");
        m_dir.write("tests/d/__init__.py", "");
        m_dir.write("tests/d/test_z.py", "def test_d():\n    pass\n");
    }
};

TEST_P(ModuleClash, FailsTheRunAsItFailsPytest) {
    m_dir.write("pytest.ini", "[pytest]\naddopts = -p no:cacheprovider\n");
    ASSERT_EQ(run_pytest(m_dir.path(), {}).exit_code, 2);
    std::vector<std::string> args = GetParam().args;
    args.push_back("--json");
    const ProgramResult ran = run(args);
    EXPECT_EQ(ran.exit_code, 1) << ran.out << ran.err;
    EXPECT_THAT(ran.out, HasSubstr("import file mismatch"));
    EXPECT_THAT(ran.out, HasSubstr("\"failed_chunks\":1,"));
}

TEST_P(ModuleClash, RunUnderImportlib) {
    m_dir.write("pytest.ini", "[pytest]\naddopts = -p no:cacheprovider --import-mode=importlib\n");
    ASSERT_EQ(run_pytest(m_dir.path(), {}).exit_code, 0);
    std::vector<std::string> args = GetParam().args;
    args.push_back("--json");
    const ProgramResult ran = run(args);
    EXPECT_EQ(ran.exit_code, 0) << ran.out << ran.err;
    EXPECT_EQ(run_summary_of(ran.out).counts(), (PytestCounts{5, 0, 0})) << ran.out << ran.err;
}

const ClashCase kClashCases[] = {
    {"one_chunk", {}},
    {"chunk_per_file", {"--chunk", "0", "-n", "3"}},
    {"chunk_per_file_warm", {"--warm", "--chunk", "0", "-n", "3"}},
    {"warm_one_worker", {"--warm", "--chunk", "0", "-n", "1"}},
    {"node_ids", {"-k", "test", "--chunk", "0", "-n", "2"}},
};

INSTANTIATE_TEST_SUITE_P(Modes, ModuleClash, ::testing::ValuesIn(kClashCases),
                         [](const ::testing::TestParamInfo<ClashCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vorn::test
