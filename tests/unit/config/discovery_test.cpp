// Configuration discovery: the candidate order inside a directory, the upward
// search over several start directories, the pyproject fallback, and the
// files that count or not. Most cases run on an in-memory tree; the last ones
// use a real directory for what only the disk has (links, directories with a
// candidate's name, bytes that are not UTF-8).
#include "config/discovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_fs.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using test::FakeConfigFs;

struct Found {
    std::string rootdir;
    std::string inifile;
    ConfigMap map;
};

std::optional<Found> found(const std::optional<DiscoveredConfig>& d) {
    if (!d) return std::nullopt;
    return Found{d->rootdir, d->inifile, d->map};
}

bool operator==(const Found& a, const Found& b) {
    return a.rootdir == b.rootdir && a.inifile == b.inifile && a.map == b.map;
}

std::ostream& operator<<(std::ostream& out, const Found& f) {
    out << "{" << f.rootdir << ", " << f.inifile << ", " << f.map.size() << " keys}";
    return out;
}

// Each candidate with contents that count, and the map they give.
struct Candidate {
    const char* name;
    const char* contents;
};
const Candidate kCandidates[] = {
    {"pytest.toml", "[pytest]\naddopts = \"-a\"\n"},
    {".pytest.toml", "[pytest]\naddopts = \"-b\"\n"},
    {"pytest.ini", "[pytest]\naddopts = -c\n"},
    {".pytest.ini", "[pytest]\naddopts = -d\n"},
    {"pyproject.toml", "[tool.pytest.ini_options]\naddopts = \"-e\"\n"},
    {"tox.ini", "[pytest]\naddopts = -f\n"},
    {"setup.cfg", "[tool:pytest]\naddopts = -g\n"},
};

TEST(Discovery, TakesTheCandidatesInTheirFixedOrder) {
    const char* flags[] = {"-a", "-b", "-c", "-d", "-e", "-f", "-g"};
    for (std::size_t first = 0; first < std::size(kCandidates); ++first) {
        FakeConfigFs fs;
        for (std::size_t i = first; i < std::size(kCandidates); ++i) {
            fs.file(std::string("/p/") + kCandidates[i].name, kCandidates[i].contents);
        }
        EXPECT_EQ(found(discover_config({"/p"}, fs)),
                  (Found{"/p", std::string("/p/") + kCandidates[first].name, {{"addopts", {flags[first]}}}}))
            << kCandidates[first].name;
    }
}

TEST(Discovery, JudgesEachCandidateByItsName) {
    struct Case {
        const char* name;
        FakeConfigFs fs;
        std::optional<Found> expected;
    };
    Case cases[] = {
        {"pytest.ini wins over pyproject even without a section",
         FakeConfigFs().file("/p/pytest.ini", "[other]\n").file("/p/pyproject.toml", "[tool.pytest.ini_options]\n"),
         Found{"/p", "/p/pytest.ini", {}}},
        {"empty pytest.ini", FakeConfigFs().file("/p/pytest.ini", ""), Found{"/p", "/p/pytest.ini", {}}},
        {"unreadable pytest.ini", FakeConfigFs().unreadable("/p/pytest.ini").file("/p/tox.ini", "[pytest]\n"),
         Found{"/p", "/p/pytest.ini", {}}},
        {"pytest.ini that is not UTF-8", FakeConfigFs().file("/p/pytest.ini", "[pytest]\naddopts = -v \xff\n"),
         Found{"/p", "/p/pytest.ini", {}}},
        {"byte-order mark hides the header", FakeConfigFs().file("/p/.pytest.ini", "\xEF\xBB\xBF[pytest]\na = 1\n"),
         Found{"/p", "/p/.pytest.ini", {}}},
        {"pytest.toml that does not parse", FakeConfigFs().file("/p/pytest.toml", "[pytest\n").file("/p/setup.cfg", "[tool:pytest]\n"),
         Found{"/p", "/p/setup.cfg", {}}},
        {"pytest.toml with non-ASCII outside strings",
         FakeConfigFs().file("/p/pytest.toml", "[pytest]\n\xC3\xA9 = 1\n").file("/p/tox.ini", "[pytest]\n"),
         Found{"/p", "/p/tox.ini", {}}},
        {"unreadable pytest.toml is an empty document", FakeConfigFs().unreadable("/p/pytest.toml"),
         Found{"/p", "/p/pytest.toml", {}}},
        {"pytest.toml whose pytest key is a string", FakeConfigFs().file("/p/pytest.toml", "pytest = \"x\"\n"),
         Found{"/p", "/p/pytest.toml", {}}},
        {"tox.ini without the header", FakeConfigFs().file("/p/tox.ini", "[tox]\n").file("/p/setup.cfg", "[tool:pytest]\nx = 1\n"),
         Found{"/p", "/p/setup.cfg", {{"x", {"1"}}}}},
        {"tox.ini with the header and no keys", FakeConfigFs().file("/p/tox.ini", "[pytest]\n"), Found{"/p", "/p/tox.ini", {}}},
        {"setup.cfg with [pytest] only", FakeConfigFs().file("/p/setup.cfg", "[pytest]\nx = 1\n"), std::nullopt},
        {"tox.ini passed over up to the parent",
         FakeConfigFs().file("/p/q/tox.ini", "[tox]\n").file("/p/tox.ini", "[pytest]\n"), Found{"/p", "/p/tox.ini", {}}},
        {"pyproject with another tool, pytest.ini above",
         FakeConfigFs().file("/p/q/pyproject.toml", "[tool.black]\nx = 1\n").file("/p/pytest.ini", ""),
         Found{"/p", "/p/pytest.ini", {}}},
        {"pyproject with another tool, nothing above: the fallback",
         FakeConfigFs().file("/p/q/pyproject.toml", "[tool.black]\nx = 1\n"),
         Found{"/p/q", "/p/q/pyproject.toml", {}}},
        {"pyproject pytest keys without ini_options", FakeConfigFs().file("/p/pyproject.toml", "[tool.pytest]\ntestpaths = \"t\"\n"),
         Found{"/p", "/p/pyproject.toml", {{"testpaths", {"t"}}}}},
        {"empty tool.pytest is only the fallback",
         FakeConfigFs().file("/p/q/pyproject.toml", "[tool.pytest]\n").file("/p/pyproject.toml", "[tool.pytest]\n"),
         Found{"/p/q", "/p/q/pyproject.toml", {}}},
        {"a pyproject that does not parse is still the fallback",
         FakeConfigFs().file("/p/q/pyproject.toml", "[tool.pytest\n").file("/p/pyproject.toml", "[tool.black]\n"),
         Found{"/p/q", "/p/q/pyproject.toml", {}}},
        {"an unreadable pyproject is still the fallback", FakeConfigFs().unreadable("/p/q/pyproject.toml"),
         Found{"/p/q", "/p/q/pyproject.toml", {}}},
        {"nothing anywhere", FakeConfigFs().file("/p/q/setup.cfg", "[metadata]\n"), std::nullopt},
        {"the root directory is searched too", FakeConfigFs().file("/pytest.ini", ""), Found{"/", "/pytest.ini", {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(found(discover_config({"/p/q"}, c.fs)), c.expected) << c.name;
}

TEST(Discovery, SearchesEachStartDirectoryUpToTheRootInTurn) {
    FakeConfigFs fs;
    fs.file("/a/setup.cfg", "[tool:pytest]\n").file("/c/d/pytest.ini", "");
    // The first start directory's chain, "/" included, comes before the second.
    EXPECT_EQ(found(discover_config({"/a/b", "/c/d"}, fs)), (Found{"/a", "/a/setup.cfg", {}}));
    EXPECT_EQ(found(discover_config({"/x/y", "/c/d"}, fs)), (Found{"/c/d", "/c/d/pytest.ini", {}}));

    // The remembered pyproject is the first met over all start directories.
    FakeConfigFs fallback;
    fallback.file("/a/b/pyproject.toml", "").file("/c/pyproject.toml", "");
    EXPECT_EQ(found(discover_config({"/a/b", "/c/d"}, fallback)), (Found{"/a/b", "/a/b/pyproject.toml", {}}));
    // A real configuration in a later start directory still beats the fallback.
    fallback.file("/c/d/tox.ini", "[pytest]\n");
    EXPECT_EQ(found(discover_config({"/a/b", "/c/d"}, fallback)), (Found{"/c/d", "/c/d/tox.ini", {}}));

    EXPECT_EQ(found(discover_config({}, fs)), std::nullopt);
}

TEST(Discovery, KeepsTheDirectoryInTheFormTheSearchReachedIt) {
    FakeConfigFs fs;
    fs.file("/p/q/pytest.ini", "");
    EXPECT_EQ(found(discover_config({"/p/q/"}, fs)), (Found{"/p/q/", "/p/q/pytest.ini", {}}));
}

TEST(Discovery, ReadsOnlyCandidatesThatExist) {
    FakeConfigFs fs;
    fs.file("/p/setup.cfg", "[tool:pytest]\n");
    ASSERT_TRUE(discover_config({"/p/q"}, fs));
    EXPECT_EQ(fs.read(), (std::set<std::string>{"/p/setup.cfg"}));
    EXPECT_EQ(fs.asked().count("/p/q/pytest.toml"), 1u);
    EXPECT_EQ(fs.asked().count("/pytest.toml"), 0u);  // the search stopped at /p
}

// On the disk.

TEST(DiscoveryOnDisk, CountsRegularFilesOnlyFollowingLinks) {
    test::TempDir tmp;
    const std::string p = tmp.path() + "/p";
    test::make_dirs(p + "/pytest.ini");  // a directory is not a candidate
    tmp.write("p/target.cfg", "[pytest]\naddopts = -v\n");
    ASSERT_EQ(::symlink("missing", (p + "/.pytest.ini").c_str()), 0);  // a dangling link neither
    ASSERT_EQ(::symlink("target.cfg", (p + "/tox.ini").c_str()), 0);
    EXPECT_EQ(found(discover_config({p})), (Found{p, p + "/tox.ini", {{"addopts", {"-v"}}}}));
}

TEST(DiscoveryOnDisk, ReadsByteOrderMarksCrlfAndInvalidUtf8AsTheyAre) {
    test::TempDir tmp;
    const std::string a = tmp.path() + "/a", b = tmp.path() + "/b", c = tmp.path() + "/c";
    tmp.write("a/tox.ini", "\xEF\xBB\xBF[pytest]\naddopts = -v\n");
    tmp.write("a/setup.cfg", "[tool:pytest]\r\naddopts = -x\r\n  -q\r\n");
    tmp.write("b/pyproject.toml", "\xEF\xBB\xBF[tool.pytest.ini_options]\r\naddopts = \"-v\"\r\n");
    tmp.write("c/pytest.ini", "[pytest]\naddopts = -v\n# \xff\n");
    EXPECT_EQ(found(discover_config({a})), (Found{a, a + "/setup.cfg", {{"addopts", {"-x", "-q"}}}}));
    EXPECT_EQ(found(discover_config({b})), (Found{b, b + "/pyproject.toml", {{"addopts", {"-v"}}}}));
    EXPECT_EQ(found(discover_config({c})), (Found{c, c + "/pytest.ini", {}}));
}

}  // namespace
}  // namespace vorn
