// What counts as changed: plain runs compare the test files' hashes with the
// previous run's; --changed hashes every dependency of the impact index once
// and keeps only the tests of impacted files (all of them without a previous
// run). The index here is written by hand, so each rule is seen on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline_test_support.h"
#include "config/pytest_options.h"
#include "runner/chunks.h"
#include "runner/change_selection.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

std::string hash_of(const std::string& path) { return hash_file(path).value(); }

TEST(ChangeScan, PlainRunHashesTestFilesAndComparesWithThePreviousRun) {
    test::TempDir dir;
    const std::string same = dir.write("test_same.py", "def test_a(): pass\n");
    const std::string edited = dir.write("test_edited.py", "def test_b(): pass\n");
    const std::string fresh = dir.write("test_new.py", "def test_c(): pass\n");
    dir.write("test_empty.py", "x = 1\n");
    const std::vector<CollectedFile> files = {
        {"test_same.py", same, {"test_a"}},
        {"test_edited.py", edited, {"test_b"}},
        {"test_new.py", fresh, {"test_c"}},
        {"test_empty.py", dir / "test_empty.py", {}},
        {"test_gone.py", dir / "test_gone.py", {"test_d"}},
    };
    const FileHashes previous = {
        {"test_same.py", hash_of(same)}, {"test_edited.py", "0000000000000000"}, {"test_gone.py", "1111111111111111"}};
    ChangeScan scan = scan_test_files(files, previous);
    // Files without tests are not hashed; unreadable ones are neither hashed nor changed.
    EXPECT_THAT(scan.current, UnorderedElementsAre(Pair("test_same.py", hash_of(same)),
                                                   Pair("test_edited.py", hash_of(edited)),
                                                   Pair("test_new.py", hash_of(fresh))));
    EXPECT_THAT(scan.changed, UnorderedElementsAre("test_edited.py", "test_new.py"));

    EXPECT_THAT(scan_test_files(files, {}).changed, UnorderedElementsAre("test_same.py", "test_edited.py", "test_new.py"));
}

class ChangedSelection : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("util.py", "VALUE = 1\n");
        m_dir.write("conftest.py", "");
        m_dir.write("tests/test_a.py", "def test_a1(): pass\ndef test_a2(): pass\n");
        m_dir.write("tests/test_b.py", "def test_b(): pass\n");
        m_dir.write("tests/test_c.py", "def test_c(): pass\n");
        m_index.set_entry("tests/test_a.py", {"tests/test_a.py", "conftest.py", "util.py"});
        m_index.set_entry("tests/test_b.py", {"tests/test_b.py", "conftest.py"});
        m_index.set_entry("tests/test_c.py", {});
    }
    std::vector<CollectedFile> files() const {
        return {
            {"tests/test_a.py", m_dir / "tests/test_a.py", {"test_a1", "test_a2"}},
            {"tests/test_b.py", m_dir / "tests/test_b.py", {"test_b"}},
            {"tests/test_c.py", m_dir / "tests/test_c.py", {"test_c"}},
            {"tests/test_d.py", m_dir / "tests/test_d.py", {"test_d"}},
        };
    }
    // The hashes a run of the project as it is now would record when the
    // files of `passed` pass (by default all of them).
    FileHashes recorded(std::optional<std::vector<std::string>> passed = std::nullopt,
                        const FileHashes& before = {}) const {
        auto all = files();
        ChangeScan scan = select_changed(all, m_index, m_dir.path(), before);
        std::vector<std::string> paths;
        for (const CollectedFile& file : files()) paths.push_back(file.path);
        record_passed_digests(scan, passed ? *passed : paths);
        FileHashes merged = before;
        for (auto& [path, hash] : scan.current) merged.insert_or_assign(path, hash);
        return merged;
    }
    static std::vector<std::size_t> test_counts(const std::vector<CollectedFile>& files) {
        std::vector<std::size_t> counts;
        for (const CollectedFile& file : files) counts.push_back(file.tests.size());
        return counts;
    }

    test::TempDir m_dir;
    ImpactIndex m_index;
};

TEST_F(ChangedSelection, WithoutPreviousHashesEveryTestIsKept) {
    auto selected = files();
    ChangeScan scan = select_changed(selected, m_index, m_dir.path(), {});
    EXPECT_THAT(test_counts(selected), ElementsAre(2, 1, 1, 1));
    // Each dependency hashed once, under its path in the index.
    EXPECT_THAT(scan.current, UnorderedElementsAre(Pair("tests/test_a.py", hash_of(m_dir / "tests/test_a.py")),
                                                   Pair("tests/test_b.py", hash_of(m_dir / "tests/test_b.py")),
                                                   Pair("conftest.py", hash_of(m_dir / "conftest.py")),
                                                   Pair("util.py", hash_of(m_dir / "util.py"))));
    // An empty dependency set is never impacted; a file the index lacks always is.
    EXPECT_THAT(scan.changed, UnorderedElementsAre("tests/test_a.py", "tests/test_b.py", "tests/test_d.py"));
}

TEST_F(ChangedSelection, NothingChangedKeepsOnlyFilesMissingFromTheIndex) {
    auto selected = files();
    ChangeScan scan = select_changed(selected, m_index, m_dir.path(), recorded());
    EXPECT_THAT(test_counts(selected), ElementsAre(0, 0, 0, 1));
    EXPECT_THAT(scan.changed, ElementsAre("tests/test_d.py"));
}

TEST_F(ChangedSelection, AnEditedModuleImpactsTheFilesThatDependOnIt) {
    const FileHashes before = recorded();
    m_dir.write("util.py", "VALUE = 2\n");
    auto selected = files();
    ChangeScan scan = select_changed(selected, m_index, m_dir.path(), before);
    EXPECT_THAT(test_counts(selected), ElementsAre(2, 0, 0, 1));
    EXPECT_THAT(scan.changed, UnorderedElementsAre("tests/test_a.py", "tests/test_d.py"));
    EXPECT_NE(scan.current.at("util.py"), before.at("util.py"));

    // A shared conftest impacts both of its test files.
    m_dir.write("conftest.py", "# edited\n");
    selected = files();
    scan = select_changed(selected, m_index, m_dir.path(), before);
    EXPECT_THAT(test_counts(selected), ElementsAre(2, 1, 0, 1));
}

TEST_F(ChangedSelection, ADeletedDependencyIsChangedAndOneNeverHashedIsNot) {
    m_index.set_entry("tests/test_b.py", {"tests/test_b.py", "conftest.py", "never_there.py"});
    const FileHashes before = recorded();
    std::filesystem::remove(m_dir / "util.py");
    auto selected = files();
    ChangeScan scan = select_changed(selected, m_index, m_dir.path(), before);
    EXPECT_THAT(test_counts(selected), ElementsAre(2, 0, 0, 1));
    EXPECT_FALSE(scan.current.contains("util.py"));
    EXPECT_FALSE(scan.current.contains("never_there.py"));
}

TEST_F(ChangedSelection, AnAbsoluteDependencyIsHashedWhereItIs) {
    test::TempDir outside;
    const std::string plugin = outside.write("plugin.py", "X = 1\n");
    m_index.set_entry("tests/test_c.py", {plugin});
    auto selected = files();
    ChangeScan scan = select_changed(selected, m_index, m_dir.path(), {});
    EXPECT_EQ(scan.current.at(plugin), hash_of(plugin));
}

TEST_F(ChangedSelection, AFileKeepsTheRecordOfItsLastPass) {
    // test_a fails after util.py is edited: the next run, with no further
    // edit, still runs it; test_b, which passed, does not rerun.
    const FileHashes first = recorded();
    m_dir.write("util.py", "VALUE = 2\n");
    const FileHashes after_failure = recorded(std::vector<std::string>{"tests/test_b.py"}, first);
    auto selected = files();
    select_changed(selected, m_index, m_dir.path(), after_failure);
    EXPECT_THAT(test_counts(selected), ElementsAre(2, 0, 0, 1));

    // Once it passes with the edit, it settles.
    const FileHashes after_pass = recorded(std::nullopt, after_failure);
    selected = files();
    select_changed(selected, m_index, m_dir.path(), after_pass);
    EXPECT_THAT(test_counts(selected), ElementsAre(0, 0, 0, 1));

    // A dependency that drops out of the set changes the digest too.
    m_index.set_entry("tests/test_b.py", {"tests/test_b.py"});
    selected = files();
    select_changed(selected, m_index, m_dir.path(), after_pass);
    EXPECT_THAT(test_counts(selected), ElementsAre(0, 1, 0, 1));
}

TEST(ChangedSelectionRecords, OnlyFilesWhoseEveryNodeIdPassed) {
    const std::vector<std::string> run_paths = {"a.py", "b.py", "c.py"};
    const std::vector<std::string> pytest_paths = {"/r/a.py", "/r/b.py", "/r/c.py"};
    // b.py's second test sat in a chunk that did not pass (split chunks, or
    // pytest stopped), c.py's chunk did not pass at all.
    EXPECT_THAT(files_that_passed(run_paths, pytest_paths, {2, 2, 1},
                                  {"/r/a.py::t1", "/r/a.py::t2[x::y]", "/r/b.py::t1"}),
                ElementsAre("a.py"));
    // Files handed whole pass by their path, those without a static test too.
    EXPECT_THAT(files_that_passed(run_paths, pytest_paths, {2, 0, 1}, {"/r/b.py", "/r/c.py::t1"}),
                ElementsAre("b.py", "c.py"));
}

// Which arguments of a chunk that exited 1 count as passed: those no
// reported failure names, as long as every failure names one of them.
TEST(ChangedSelectionRecords, UnfailedArgumentsOfAFailedChunk) {
    struct Case {
        std::vector<std::string> failures;
        std::vector<std::string> unfailed;
    };
    const Chunk chunk = {"/r/tests/test_a.py", "/r/tests/test_b.py::t1", "/r/tests/test_b.py::t2", "/r/xtest_c.py"};
    const Case cases[] = {
        {{"tests/test_a.py::t[1]"}, {"/r/tests/test_b.py::t1", "/r/tests/test_b.py::t2", "/r/xtest_c.py"}},
        {{"tests/test_a.py"}, {"/r/tests/test_b.py::t1", "/r/tests/test_b.py::t2", "/r/xtest_c.py"}},
        {{"tests/test_b.py::t2", "xtest_c.py::K::t"}, {"/r/tests/test_a.py", "/r/tests/test_b.py::t1"}},
        // "test_c.py" is not xtest_c.py's: it names none, so nothing passed.
        {{"test_c.py::t"}, {}},
        {{"elsewhere.py"}, {}},
    };
    for (const Case& c : cases) {
        ChunkOutcome outcome;
        outcome.failed_ids = c.failures;
        classify_passes(outcome, chunk, 1);
        EXPECT_EQ(outcome.unfailed_ids, c.unfailed) << testing::PrintToString(c.failures);
    }
    ChunkOutcome passed;
    classify_passes(passed, chunk, 0);
    EXPECT_EQ(passed.passed_ids, chunk);
}

TEST(ChangedSelectionRecords, OptionsThatLetPytestLeaveTestsUnrun) {
    struct Case {
        std::vector<std::string> addopts;
        std::vector<std::string> pytest_args;
        std::optional<std::string> own_keyword;  // vorn's own -k
        bool may_leave_unrun;
    };
    const Case cases[] = {
        {{}, {}, {}, false},
        {{"-v", "--tb=short", "-p", "no:cacheprovider"}, {"-x", "--maxfail=2", "-q"}, {}, false},
        // vorn applies pytest's last -k and -m itself.
        {{"-m", "not slow", "-knot_flaky"}, {}, {}, false},
        {{}, {"-k", "fast"}, {}, false},
        {{}, {"-mslow"}, {}, false},
        {{"-k", "a"}, {"-k", "b"}, {}, false},
        // ... but not when its own -k is another one.
        {{}, {"-k", "fast"}, "slow", true},
        {{"-k", "fast"}, {}, "slow", true},
        {{}, {}, "slow", false},
        {{"--lf"}, {}, {}, true},
        {{}, {"--sw"}, {}, true},
        {{}, {"-sx", "--stepwise"}, {}, true},
        {{}, {"--co"}, {}, true},
        {{}, {"--collect-only"}, {}, true},
        {{}, {"--setup-plan"}, {}, true},
        {{}, {"--fixtures"}, {}, true},
        // vorn leaves out what --ignore and --deselect leave out.
        {{"--ignore", "tests/slow"}, {"--ignore-glob=*_slow.py"}, {}, false},
        {{"--deselect=tests/test_a.py::test_x"}, {}, {}, false},
        // Options that merely start like one of them.
        {{"--lfnf=all", "--collect-in-virtualenv", "--co-author"}, {"--sw-whatever"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.addopts) + " " + testing::PrintToString(c.pytest_args));
        const PytestOptions options = read_pytest_options(c.addopts, "", c.pytest_args);
        EXPECT_EQ(options.may_leave_tests_unrun(c.own_keyword ? c.own_keyword : options.keyword, options.marker),
                  c.may_leave_unrun);
    }
}

TEST(ChangedSelectionEmpty, AnEmptyIndexImpactsEveryFile) {
    std::vector<CollectedFile> files = {{"t.py", "/nowhere/t.py", {"test_x"}}};
    ChangeScan scan = select_changed(files, {}, "/nowhere", {{"t.py", "0000000000000000"}});
    EXPECT_THAT(scan.changed, ElementsAre("t.py"));
    EXPECT_THAT(files[0].tests, ElementsAre("test_x"));
    EXPECT_THAT(scan.current, IsEmpty());
}

}  // namespace
}  // namespace vorn
