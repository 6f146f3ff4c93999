// The module cache (path-equality keys, negative entries, one analysis per
// path) and conftest chains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "collector/collect_context.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

TEST(PathKey, EqualPathsHashAlike) {
    const std::vector<std::pair<std::string, std::string>> same = {
        {"/a/b", "/a//b"}, {"/a/b", "/a/./b"}, {"/a/b", "/a/b/"}, {"/a/b", "/a\\b"},
        {"a/b", "a/./b/."}, {"./a", "./a/"}, {"/", "//"},
    };
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(PathKeyEqual{}(a, b)) << a << " vs " << b;
        EXPECT_EQ(PathKeyHash{}(a), PathKeyHash{}(b)) << a << " vs " << b;
    }
    const std::vector<std::pair<std::string, std::string>> different = {
        {"/a/b", "/ab"}, {"/a/b", "a/b"}, {"a", "./a"}, {"/a/B", "/a/b"}, {"/a/b", "/a/b/c"},
    };
    for (const auto& [a, b] : different) EXPECT_FALSE(PathKeyEqual{}(a, b)) << a << " vs " << b;
}

TEST(ModuleCache, OneKeyForEveryFormOfAPath) {
    ModuleCache cache;
    EXPECT_FALSE(insert_module(cache, "/p/a.py", nullptr).has_value());
    const std::optional<SharedModule> previous = insert_module(cache, "/p/./a.py", nullptr);
    EXPECT_TRUE(previous.has_value());
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("/p//a.py"));
}

TEST(ModuleCache, AnalysesAPathOnceAndRemembersFailures) {
    TempDir dir;
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const std::string good = dir.write("good.py", "def test_a():\n    pass\n");
    const SharedModule first = get_module(context, good);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, good);
    // Served from the cache: the file is gone, and another spelling of the path hits the same entry.
    ::unlink(good.c_str());
    EXPECT_EQ(get_module(context, dir.path() + "/./good.py"), first);

    // A missing file and a directory are cached as none; once the file
    // appears it is still none for this context.
    const std::string missing = dir / "missing.py";
    EXPECT_FALSE(get_module(context, missing));
    dir.write("missing.py", "def test_b(): pass\n");
    EXPECT_FALSE(get_module(context, missing));
    make_dirs(dir / "pkg.py");
    EXPECT_FALSE(get_module(context, dir / "pkg.py"));
    EXPECT_TRUE(context.module_cache.contains(dir / "pkg.py"));
}

TEST(ModuleCache, BrokenFileIsCachedAsNone) {
    TempDir dir;
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const std::string broken = dir.write("broken.py", "def f(:\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(get_module(context, broken));
    EXPECT_FALSE(get_module(context, broken));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::StartsWith("vorn: warning: skipping " + broken + " (parse error: "));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(ConftestChain, NearestFirstUpToRootdir) {
    TempDir dir;
    dir.write("conftest.py", "x = 1\n");  // above rootdir: never in a chain from inside it
    dir.write("proj/conftest.py", "x = 1\n");
    dir.write("proj/a/conftest.py", "x = 1\n");
    make_dirs(dir / "proj/a/b/c");
    dir.write("proj/a/b/c/conftest.py", "x = 1\n");
    const Settings settings = project_settings(dir / "proj");
    CollectContext context(std::nullopt, settings);
    std::vector<std::string> paths;
    for (const SharedModule& m : conftest_chain(context, dir / "proj/a/b/c")) paths.push_back(m->path);
    EXPECT_THAT(paths, testing::ElementsAre(dir / "proj/a/b/c/conftest.py", dir / "proj/a/conftest.py",
                                            dir / "proj/conftest.py"));
    // A directory outside rootdir runs up to the root of the path.
    make_dirs(dir / "other");
    dir.write("other/conftest.py", "x = 1\n");
    paths.clear();
    for (const SharedModule& m : conftest_chain(context, dir / "other")) paths.push_back(m->path);
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], dir / "other/conftest.py");
    EXPECT_EQ(paths[1], dir / "conftest.py");
}

}  // namespace
}  // namespace vorn::test
