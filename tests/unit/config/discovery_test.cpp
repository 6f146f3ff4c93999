// Configuration discovery: the candidate order inside a directory, the upward
// search over several start directories, the pyproject fallback, and the
// files that count or not. Most cases run on an in-memory tree; the last ones
// use a real directory for what only the disk has (links, directories with a
// candidate's name, bytes that are not UTF-8).
#include "config/discovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "config/toml_reader.h"
#include "fake_fs.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using test::FakeConfigFs;

// Only these three fields of DiscoveredConfig are compared.
struct Found {
    std::string rootdir;
    std::string inifile;
    ConfigMap map;
};

// An empty optional stays empty, so the "nothing found" cases compare against std::nullopt.
std::optional<Found> found(const std::optional<DiscoveredConfig>& d) {
    if (!d) return std::nullopt;
    return Found{d->rootdir, d->inifile, d->map};
}

bool operator==(const Found& a, const Found& b) {
    return a.rootdir == b.rootdir && a.inifile == b.inifile && a.map == b.map;
}

// Used by gtest to print a failed comparison. Only the key count is printed, not the map.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    out << "{" << f.rootdir << ", " << f.inifile << ", " << f.map.size() << " keys}";
    return out;
}

// Each candidate with contents that count, and the map they give.
struct Candidate {
    const char* name;
    const char* contents;
};
// Listed in discovery precedence. Each candidate carries its own addopts flag, so the map shows
// which one won. The TOML candidates quote the value, and setup.cfg needs its own section name.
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
    // For each first, only candidates from first onward are written, so the winner must be
    // kCandidates[first]. For example, first = 4 writes pyproject.toml, tox.ini and setup.cfg and
    // expects pyproject.toml with "-e". This shows each candidate beats every one after it.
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
    // The search starts from /p/q in every case. The ini names count whatever they hold, even when
    // empty, unreadable or not UTF-8, and give an empty map. A TOML candidate that does not parse
    // or has non-ASCII keys is passed over. tox.ini needs [pytest] and setup.cfg needs
    // [tool:pytest]. A pyproject without pytest settings is only a fallback. It applies when
    // nothing up to "/" counts, and the first one met wins, as in the "empty tool.pytest" case
    // where /p/q beats /p.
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
    // /x/y's chain finds nothing up to "/", so the search moves on to /c/d.
    EXPECT_EQ(found(discover_config({"/x/y", "/c/d"}, fs)), (Found{"/c/d", "/c/d/pytest.ini", {}}));

    // The remembered pyproject is the first met over all start directories.
    FakeConfigFs fallback;
    fallback.file("/a/b/pyproject.toml", "").file("/c/pyproject.toml", "");
    // /a/b's pyproject is met before /c's, so it is the fallback.
    EXPECT_EQ(found(discover_config({"/a/b", "/c/d"}, fallback)), (Found{"/a/b", "/a/b/pyproject.toml", {}}));
    // A real configuration in a later start directory still beats the fallback.
    fallback.file("/c/d/tox.ini", "[pytest]\n");
    // tox.ini in /c/d counts as a real configuration, and the fallback from /a/b loses to it.
    EXPECT_EQ(found(discover_config({"/a/b", "/c/d"}, fallback)), (Found{"/c/d", "/c/d/tox.ini", {}}));

    // With no start directories, nothing is searched and nothing is found.
    EXPECT_EQ(found(discover_config({}, fs)), std::nullopt);
}

TEST(Discovery, KeepsTheDirectoryInTheFormTheSearchReachedIt) {
    FakeConfigFs fs;
    fs.file("/p/q/pytest.ini", "");
    // The trailing slash stays in rootdir, but inifile is joined without doubling it.
    EXPECT_EQ(found(discover_config({"/p/q/"}, fs)), (Found{"/p/q/", "/p/q/pytest.ini", {}}));
}

TEST(Discovery, ReadsOnlyCandidatesThatExist) {
    FakeConfigFs fs;
    fs.file("/p/setup.cfg", "[tool:pytest]\n");
    ASSERT_TRUE(discover_config({"/p/q"}, fs));
    // read() lists files whose contents were read, while asked() lists paths probed for existence.
    // Only the file that exists was read.
    EXPECT_EQ(fs.read(), (std::set<std::string>{"/p/setup.cfg"}));
    EXPECT_EQ(fs.asked().count("/p/q/pytest.toml"), 1u);
    EXPECT_EQ(fs.asked().count("/pytest.toml"), 0u);  // the search stopped at /p
}

TEST(DiscoveryRules, FollowPytestsVersions) {
    struct Case {
        PytestVersion version;
        bool pytest_toml, bare_table, fallback, conftests_stop;
    } cases[] = {
        {{7, 2, 1}, false, false, false, false},
        {{8, 0, 2}, false, false, false, true},
        {{8, 1, 0}, false, false, true, true},
        {{8, 4, 1}, false, false, true, true},
        {{9, 0, 0}, true, true, true, true},
        {{10, 0, 0}, true, true, true, true},
    };
    for (const Case& c : cases) {
        // The table pins these thresholds: conftests_stop_at_rootdir from 8.0, pyproject_fallback
        // from 8.1, and pytest.toml and the bare table from 9.0.
        const ConfigRules rules = config_rules_for(c.version);
        EXPECT_EQ(rules.pytest_toml, c.pytest_toml) << c.version[0] << "." << c.version[1];
        EXPECT_EQ(rules.bare_pyproject_table, c.bare_table) << c.version[0] << "." << c.version[1];
        EXPECT_EQ(rules.pyproject_fallback, c.fallback) << c.version[0] << "." << c.version[1];
        EXPECT_EQ(rules.conftests_stop_at_rootdir, c.conftests_stop) << c.version[0] << "." << c.version[1];
    }
}

// The version is asked for once, and only when a file that the versions
// read differently is met: a pytest.toml, a bare [tool.pytest] table, or a
// pyproject without settings that would be the fallback.
TEST(DiscoveryRules, AskTheVersionOnlyForTheFilesItDecides) {
    struct Case {
        const char* name;
        FakeConfigFs fs;
        std::optional<Found> old_pytest;  // found for pytest 7.2
        std::optional<Found> newest;      // found with the newest rules
        bool asks;
    };
    // Under the 7.2 rules, pytest.toml is ignored, so tox.ini in /p wins. A bare [tool.pytest] is
    // ignored, and there is no fallback. A pyproject without settings below pytest.ini asks
    // nothing, because the real file above settles the result first.
    Case cases[] = {
        {"pytest.ini", FakeConfigFs().file("/p/pytest.ini", ""), Found{"/p", "/p/pytest.ini", {}},
         Found{"/p", "/p/pytest.ini", {}}, false},
        {"ini_options", FakeConfigFs().file("/p/pyproject.toml", "[tool.pytest.ini_options]\nx = \"1\"\n"),
         Found{"/p", "/p/pyproject.toml", {{"x", {"1"}}}}, Found{"/p", "/p/pyproject.toml", {{"x", {"1"}}}}, false},
        {"pytest.toml", FakeConfigFs().file("/p/q/pytest.toml", "[pytest]\n").file("/p/tox.ini", "[pytest]\n"),
         Found{"/p", "/p/tox.ini", {}}, Found{"/p/q", "/p/q/pytest.toml", {}}, true},
        {"bare tool.pytest",
         FakeConfigFs().file("/p/q/pyproject.toml", "[tool.pytest]\ntestpaths = [\"tests\"]\n").file("/p/setup.cfg", "[tool:pytest]\n"),
         Found{"/p", "/p/setup.cfg", {}}, Found{"/p/q", "/p/q/pyproject.toml", {{"testpaths", {"tests"}}}}, true},
        {"bare tool.pytest alone", FakeConfigFs().file("/p/q/pyproject.toml", "[tool.pytest]\nx = \"1\"\n"),
         std::nullopt, Found{"/p/q", "/p/q/pyproject.toml", {{"x", {"1"}}}}, true},
        {"fallback", FakeConfigFs().file("/p/q/pyproject.toml", "[tool.black]\n"), std::nullopt,
         Found{"/p/q", "/p/q/pyproject.toml", {}}, true},
        {"a pyproject without settings below a real file",
         FakeConfigFs().file("/p/q/pyproject.toml", "[tool.black]\n").file("/p/pytest.ini", ""),
         Found{"/p", "/p/pytest.ini", {}}, Found{"/p", "/p/pytest.ini", {}}, false},
        {"nothing", FakeConfigFs(), std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        int asked = 0;
        // Counts every call, so the test can check how often the version is asked for.
        ConfigRulesSource old_pytest([&]() -> std::optional<PytestVersion> {
            ++asked;
            return PytestVersion{7, 2, 1};
        });
        std::vector<std::string> warnings;
        EXPECT_EQ(found(discover_config({"/p/q"}, old_pytest, warnings, c.fs)), c.old_pytest) << c.name;
        // Asked once even when two files need it; settled for the caller's later searches.
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.name;
        // The same source is used again, and it does not ask a second time.
        EXPECT_EQ(found(discover_config({"/p/q"}, old_pytest, warnings, c.fs)), c.old_pytest) << c.name;
        EXPECT_LE(asked, 1) << c.name;
        // Without a rules source, the newest rules apply.
        EXPECT_EQ(found(discover_config({"/p/q"}, c.fs)), c.newest) << c.name;
        // No answer (no pytest, or an interpreter that says something else): the newest rules.
        ConfigRulesSource silent([] { return std::optional<PytestVersion>(); });
        // A source that gives no version falls back to the newest rules. None of these cases adds
        // a warning.
        EXPECT_EQ(found(discover_config({"/p/q"}, silent, warnings, c.fs)), c.newest) << c.name;
        EXPECT_TRUE(warnings.empty()) << c.name;
    }
}

// What pytest would stop on comes back as a warning naming the file and
// why; discovery itself goes on as before.
TEST(Discovery, WarnsAboutFilesPytestWouldStopOn) {
    struct Case {
        const char* name;
        FakeConfigFs fs;
        std::optional<Found> expected;
        std::vector<std::string> warnings;
    };
    // An unreadable pytest.ini is still taken, with a warning. The tox.ini that is not UTF-8 is
    // taken as empty, so its missing header lets the search go on to /p/setup.cfg. A TOML file
    // that does not parse is passed over. The expected text is built from toml_parse_error, so it
    // follows the parser's own message.
    Case cases[] = {
        {"unreadable", FakeConfigFs().unreadable("/p/q/pytest.ini"), Found{"/p/q", "/p/q/pytest.ini", {}},
         {"cannot read /p/q/pytest.ini: Permission denied (os error 13); taken as empty"}},
        {"not UTF-8", FakeConfigFs().file("/p/q/tox.ini", "[pytest]\n# \xff\n").file("/p/setup.cfg", "[tool:pytest]\n"),
         Found{"/p", "/p/setup.cfg", {}},
         {"cannot read /p/q/tox.ini: stream did not contain valid UTF-8; taken as empty"}},
        {"pyproject not TOML", FakeConfigFs().file("/p/q/pyproject.toml", "[tool.pytest\n").file("/p/pytest.ini", ""),
         Found{"/p", "/p/pytest.ini", {}},
         {"/p/q/pyproject.toml is not valid TOML (" + *toml_parse_error("[tool.pytest\n") + "); passed over"}},
        {"pytest.toml not TOML", FakeConfigFs().file("/p/q/pytest.toml", "x = \n"), std::nullopt,
         {"/p/q/pytest.toml is not valid TOML (" + *toml_parse_error("x = \n") + "); passed over"}},
        {"fine", FakeConfigFs().file("/p/q/setup.cfg", "[metadata]\n").file("/p/tox.ini", "[pytest]\n"),
         Found{"/p", "/p/tox.ini", {}}, {}},
    };
    for (const Case& c : cases) {
        ConfigRulesSource newest;
        std::vector<std::string> warnings;
        EXPECT_EQ(found(discover_config({"/p/q"}, newest, warnings, c.fs)), c.expected) << c.name;
        EXPECT_EQ(warnings, c.warnings) << c.name;
    }
    // The parse message carries a line and column, and valid TOML gives no error.
    EXPECT_NE(toml_parse_error("[tool.pytest\n").value_or("").find(" at line 1, column "), std::string::npos);
    EXPECT_EQ(toml_parse_error("[tool.pytest]\n"), std::nullopt);
}

// On the disk.

TEST(DiscoveryOnDisk, CountsRegularFilesOnlyFollowingLinks) {
    test::TempDir tmp;
    const std::string p = tmp.path() + "/p";
    // The directory named pytest.ini and the dangling .pytest.ini are both passed over. tox.ini
    // wins through its link, with the link's path as inifile and the target's contents as the map.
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
    // The byte-order mark hides tox.ini's header, so setup.cfg wins. There, CRLF endings are
    // handled, and the indented "-q" continues addopts to give {"-x", "-q"}.
    EXPECT_EQ(found(discover_config({a})), (Found{a, a + "/setup.cfg", {{"addopts", {"-x", "-q"}}}}));
    // The TOML reader accepts the byte-order mark and CRLF endings.
    EXPECT_EQ(found(discover_config({b})), (Found{b, b + "/pyproject.toml", {{"addopts", {"-v"}}}}));
    // The invalid byte empties the whole map, even the addopts line above it.
    EXPECT_EQ(found(discover_config({c})), (Found{c, c + "/pytest.ini", {}}));
}

}  // namespace
}  // namespace vorn
