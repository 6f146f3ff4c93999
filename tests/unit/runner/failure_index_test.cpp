// The index of recorded failures finds exactly the records node_id_matches
// accepts: every node ID of a table against every record of another, each
// pair decided both ways.
#include "runner/failure_index.h"

#include <gtest/gtest.h>

#include <set>

#include "runner/cache_files.h"

namespace vorn {
namespace {

TEST(FailureIndex, FindsWhatNodeIdMatchesAccepts) {
    const std::vector<std::string> node_ids = {
        "tests/test_a.py::test_x",
        "tests/test_a.py::TestK::test_y",
        "tests/test_a.py::test_p[1-2]",
        "tests/test_a.py::test_q",
        "tests/sub/test_b.py::test_x",
        "test_b.py::test_x",
        "tests/a[1].py::test",
        "x.py::t",
        "tests/test_a.py::test_x::inner",
    };
    const std::vector<std::string> records = {
        "tests/test_a.py::test_x",
        "test_a.py::TestK::test_y",  // relative to a deeper directory
        "tests/test_a.py::test_q[x::y]",
        "tests/test_a.py::test_q[1]",
        "tests/test_a.py::test_p[1-2]",
        "test_x",
        "t",
        "::t",
        "tests/sub/test_b.py",  // bare paths of files that failed to import
        "sub/test_b.py",
        "b.py",
        "tests/a[1].py::test[1]",
        "tests/test_a.py::test_x::inner[0]",
        "other.py::test_z",
        "",
    };
    const FailureIndex index(records);
    for (const std::string& node_id : node_ids) {
        std::set<std::size_t> found;
        index.for_each_match(node_id, [&](std::size_t i) { found.insert(i); });
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(found.contains(i), node_id_matches(node_id, records[i])) << node_id << " / " << records[i];
        }
    }
    EXPECT_EQ(index.records_of_file("tests/test_a.py").size(), 5u);
    EXPECT_TRUE(index.records_of_file("tests/sub/test_b.py").empty());  // a bare path has no file part
}

}  // namespace
}  // namespace vorn
