// Coverage fragments: which entries of rootdir count, and their combination
// into ".coverage" by the interpreter's coverage module, with the message for
// each outcome.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "pipeline_test_support.h"
#include "runner/coverage_fragments.h"
#include "unit/runner/runner_test_support.h"

namespace vorn {
namespace {

using ::testing::Optional;
using ::testing::UnorderedElementsAre;

// Opens the listing and drains next_coverage_fragment until it yields nothing; a rootdir that
// cannot be opened gives an empty vector, and each entry comes back as the full path under
// rootdir, as the expectation below shows.
std::vector<std::string> fragments_in(const std::string& rootdir) {
    std::vector<std::string> found;
    auto listing = CoverageFragments::open(rootdir);
    if (!listing) return found;
    while (auto fragment = next_coverage_fragment(*listing)) found.push_back(*fragment);
    return found;
}

// A name counts when it starts with ".coverage.vorn." and the suffix may be empty or any text; the
// name without the trailing dot, one with a character before the prefix, and one whose suffix
// holds a byte outside ASCII do not count.
TEST(CoverageFragments, NamesThatCount) {
    EXPECT_TRUE(is_coverage_fragment_name(".coverage.vorn.0"));
    EXPECT_TRUE(is_coverage_fragment_name(".coverage.vorn.17"));
    EXPECT_TRUE(is_coverage_fragment_name(".coverage.vorn."));
    EXPECT_TRUE(is_coverage_fragment_name(".coverage.vorn.anything"));
    EXPECT_FALSE(is_coverage_fragment_name(".coverage.vorn"));
    EXPECT_FALSE(is_coverage_fragment_name(".coverage"));
    EXPECT_FALSE(is_coverage_fragment_name("x.coverage.vorn.1"));
    EXPECT_FALSE(is_coverage_fragment_name(".coverage.vorn.\xff"));
}

// Only the direct entries of rootdir are matched, so sub/.coverage.vorn.1 is not listed, and a
// missing rootdir makes open return no value instead of an empty listing.
TEST(CoverageFragments, ListsMatchingEntriesOfRootdirOnly) {
    test::TempDir dir;
    dir.write(".coverage.vorn.0", "");
    dir.write(".coverage.vorn.", "");
    dir.write(".coverage.vorn", "");
    dir.write(".coverage", "");
    dir.write("sub/.coverage.vorn.1", "");
    // The entry's type is not looked at.
    test::make_dirs(dir / ".coverage.vorn.dir");
    EXPECT_THAT(fragments_in(dir.path()),
                UnorderedElementsAre(dir / ".coverage.vorn.0", dir / ".coverage.vorn.", dir / ".coverage.vorn.dir"));
    EXPECT_FALSE(CoverageFragments::open(dir / "missing").has_value());
}

class CoverageCombine : public test::NoChildrenLeft {
protected:
    // A real fragment: a measured run of a one-line module.
    void write_fragment(const std::string& name) {
        m_dir.write("mod.py", "x = 1\n");
        auto result = test::run_program({test::test_python(), "-m", "coverage", "run", "mod.py"},
                                        {.cwd = m_dir.path(), .env = {{"COVERAGE_FILE", name}}});
        ASSERT_EQ(result.exit_code, 0) << result.err;
    }
    test::TempDir m_dir;
};

// Combining consumes the fragments: the message counts both, ".coverage" appears, and none are
// left to list afterwards.
TEST_F(CoverageCombine, CombinesEveryFragmentIntoDotCoverage) {
    write_fragment(".coverage.vorn.0");
    write_fragment(".coverage.vorn.1");
    EXPECT_THAT(combine_coverage_fragments(m_dir.path(), test::test_python()),
                Optional(std::string("vorn: combined 2 coverage fragment(s) into .coverage\n")));
    EXPECT_TRUE(std::filesystem::exists(m_dir / ".coverage"));
    EXPECT_TRUE(fragments_in(m_dir.path()).empty());
}

// With no fragment, or no readable rootdir, there is no message at all rather than a "combined 0"
// line.
TEST_F(CoverageCombine, NothingToCombineSaysNothing) {
    m_dir.write(".coverage.vorn", "");
    EXPECT_EQ(combine_coverage_fragments(m_dir.path(), test::test_python()), std::nullopt);
    EXPECT_EQ(combine_coverage_fragments(m_dir / "missing", test::test_python()), std::nullopt);
}

// Each failed combine leaves both files in place, so every call still counts 2 and gives the same
// warning.
TEST_F(CoverageCombine, FailuresLeaveTheFragmentsWithAWarning) {
    m_dir.write(".coverage.vorn.0", "not a database\n");
    m_dir.write(".coverage.vorn.1", "nor this\n");
    const std::string warning = "vorn: warning: 2 coverage fragment(s) left uncombined (is `coverage` installed?)\n";
    // coverage finds no usable data; then an interpreter that cannot be
    // started, and one without the coverage module.
    EXPECT_THAT(combine_coverage_fragments(m_dir.path(), test::test_python()), Optional(warning));
    EXPECT_THAT(combine_coverage_fragments(m_dir.path(), m_dir / "no-such-python"), Optional(warning));
    EXPECT_THAT(combine_coverage_fragments(m_dir.path(), test::python_without_pytest(m_dir)), Optional(warning));
    EXPECT_EQ(fragments_in(m_dir.path()).size(), 2u);
}

}  // namespace
}  // namespace vorn
