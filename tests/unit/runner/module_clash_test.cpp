// Same-named test modules: the names pytest's default import modes give test
// files, and their grouping into one chunk.
#include "runner/module_clash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/chunks.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;

// A file outside any package is named by its stem alone, and a file inside packages by the dotted
// path from its topmost directory holding __init__.py. loose has no __init__.py, so test_c.py's
// name starts at pkg2.
TEST(ModuleClash, NamesAModuleFromItsTopmostPackage) {
    test::TempDir dir;
    dir.write("plain/test_a.py", "");
    dir.write("pkg/__init__.py", "");
    dir.write("pkg/sub/__init__.py", "");
    dir.write("pkg/sub/test_b.py", "");
    dir.write("loose/pkg2/__init__.py", "");
    dir.write("loose/pkg2/test_c.py", "");
    EXPECT_EQ(test_module_name(dir / "plain/test_a.py"), "test_a");
    EXPECT_EQ(test_module_name(dir / "pkg/sub/test_b.py"), "pkg.sub.test_b");
    EXPECT_EQ(test_module_name(dir / "loose/pkg2/test_c.py"), "pkg2.test_c");
}

// Marks each file that joins the one before it with " +", so a single ElementsAre checks both the
// order and the grouping.
std::vector<std::string> paths_of(const std::vector<CollectedFile>& files) {
    std::vector<std::string> out;
    for (const CollectedFile& file : files) out.push_back(file.path + (file.joins_previous ? " +" : ""));
    return out;
}

TEST(ModuleClash, KeepsSameNamedModulesInOneChunk) {
    test::TempDir dir;
    // Writes an empty file and gives its record `tests` names test_0, test_1 and so on. A count of
    // 0 leaves the file with no tests.
    auto file = [&](const std::string& relative, std::size_t tests) {
        dir.write(relative, "");
        CollectedFile f{relative, dir / relative, {}};
        for (std::size_t i = 0; i < tests; ++i) f.tests.push_back("test_" + std::to_string(i));
        return f;
    };
    // Three files share the module name test_x and two share test_y, interleaved so that grouping
    // has to move files.
    std::vector<CollectedFile> files = {file("a/test_x.py", 2), file("test_y.py", 1), file("b/test_x.py", 1),
                                        file("c/test_x.py", 0), file("d/test_y.py", 1)};
    {
        std::vector<CollectedFile> grouped = files;
        // Under prepend, each later same-named file is moved up behind the first of its name and
        // marked as joining it. The groups keep the order of their first members.
        group_module_clashes(grouped, "prepend", false);
        EXPECT_THAT(paths_of(grouped),
                    ElementsAre("a/test_x.py", "b/test_x.py +", "c/test_x.py +", "test_y.py", "d/test_y.py +"));
        // However small the chunks, a group is never cut.
        std::vector<std::size_t> sizes;
        // A chunk size of 0 would cut anywhere, yet the sizes come out 3 and 2: the three test_x
        // files, then test_y.py with d/test_y.py.
        for (const Chunk& chunk : plan_chunks(grouped, 0, FileArgs::WholeFiles)) sizes.push_back(chunk.size());
        EXPECT_THAT(sizes, ElementsAre(3, 2));
    }
    {
        // With node IDs a file without tests is never handed, so it joins nothing.
        std::vector<CollectedFile> grouped = files;
        // c/test_x.py has no tests, so it stays unjoined and ends up after both groups.
        group_module_clashes(grouped, "append", true);
        EXPECT_THAT(paths_of(grouped),
                    ElementsAre("a/test_x.py", "b/test_x.py +", "test_y.py", "d/test_y.py +", "c/test_x.py"));
    }
    {
        std::vector<CollectedFile> grouped = files;
        // Under importlib the order is left as it was and no file is marked as joining another.
        group_module_clashes(grouped, "importlib", false);
        EXPECT_THAT(paths_of(grouped), ElementsAre("a/test_x.py", "test_y.py", "b/test_x.py", "c/test_x.py",
                                                   "d/test_y.py"));
    }
}

}  // namespace
}  // namespace vorn
