// Run order: files with a recorded failure first, then changed files, then the
// most recently written, collection order breaking ties; the failed-first
// test through node_id_matches; last-write times in 100-ns ticks since 1601.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pipeline_test_support.h"
#include "runner/run_order.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> paths_of(const std::vector<CollectedFile>& files) {
    std::vector<std::string> paths;
    for (const CollectedFile& file : files) paths.push_back(file.path);
    return paths;
}

// Files a.py .. whose last-write times are the given seconds since 1970.
std::vector<CollectedFile> files_with_times(const test::TempDir& dir, const std::vector<std::int64_t>& times) {
    std::vector<CollectedFile> files;
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::string name = std::string(1, static_cast<char>('a' + i)) + ".py";
        std::string path = dir.write(name, "def test_x(): pass\n");
        test::set_mtime(path, times[i]);
        files.push_back(CollectedFile{name, path, {"test_x"}});
    }
    return files;
}

TEST(RunOrder, MtimeTicksCountFrom1601) {
    test::TempDir dir;
    std::string path = dir.write("f.py", "");
    test::set_mtime(path, 0);
    EXPECT_EQ(file_mtime_ticks(path), kUnixEpochTicks);
    test::set_mtime(path, 1'700'000'000);
    EXPECT_EQ(file_mtime_ticks(path), kUnixEpochTicks + 1'700'000'000LL * 10'000'000);
    test::set_mtime(path, -1);
    EXPECT_EQ(file_mtime_ticks(path), kUnixEpochTicks - 10'000'000);
    // Unreadable metadata reads as 1970-01-01.
    EXPECT_EQ(file_mtime_ticks(dir / "missing.py"), 116444736000000000);
}

TEST(RunOrder, NewestFirstAndTiesKeepCollectionOrder) {
    test::TempDir dir;
    auto files = files_with_times(dir, {100, 300, 200, 300});
    EXPECT_THAT(paths_of(order_run_files(std::move(files), {}, {})), ElementsAre("b.py", "d.py", "c.py", "a.py"));
}

TEST(RunOrder, UnreadableMetadataSortsAsWrittenIn1970) {
    test::TempDir dir;
    auto files = files_with_times(dir, {-5, 5});
    files.insert(files.begin(), CollectedFile{"gone.py", dir / "gone.py", {"test_x"}});
    EXPECT_THAT(paths_of(order_run_files(std::move(files), {}, {})), ElementsAre("b.py", "gone.py", "a.py"));
}

TEST(RunOrder, RecordedFailuresThenChangedThenNewest) {
    test::TempDir dir;
    // a: newest; b: changed; c: failed last time; d: failed and changed.
    auto files = files_with_times(dir, {400, 300, 200, 100});
    auto ordered = order_run_files(std::move(files), {"c.py::test_x", "d.py::test_x"}, {"b.py", "d.py"});
    EXPECT_THAT(paths_of(ordered), ElementsAre("d.py", "c.py", "b.py", "a.py"));
    // Files without tests are ordered too (they may sort anywhere) and keep their place among equals.
    test::TempDir other;
    auto more = files_with_times(other, {1, 1});
    more[0].tests.clear();
    EXPECT_THAT(paths_of(order_run_files(std::move(more), {}, {"b.py"})), ElementsAre("b.py", "a.py"));
}

TEST(RunOrder, FailedFirstMatchesRecordedIds) {
    const CollectedFile file{"tests/test_a.py", "/p/tests/test_a.py", {"test_x", "TestK::test_y"}};
    struct Case {
        std::vector<std::string> recorded;
        bool matches;
    };
    const Case cases[] = {
        {{}, false},
        {{"tests/test_a.py::test_x"}, true},
        // The recorded test was parametrized, the collected one is listed under its plain name.
        {{"tests/test_a.py::test_x[1]"}, true},
        // Recorded relative to a deeper directory: a suffix of the collected ID.
        {{"test_a.py::TestK::test_y"}, true},
        {{"tests/test_a.py::test_x2", "tests/test_a.py::TestK"}, false},
        {{"other.py::test_z", "tests/test_a.py::TestK::test_y"}, true},
        {{"tests/test_a.py::test_x::inner"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_recorded_failure(file, FailureIndex(c.recorded)), c.matches)
            << ::testing::PrintToString(c.recorded);
    }
    const std::vector<std::string> one = {"t.py::a"};
    EXPECT_FALSE(has_recorded_failure(CollectedFile{"t.py", "/p/t.py", {}}, FailureIndex(one)));
}

}  // namespace
}  // namespace vorn
