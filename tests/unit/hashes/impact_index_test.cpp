// The impact index on small projects in temporary directories: what a test
// file depends on through imports wherever they stand, from-imports, star
// imports, calls of the import functions, plugins and conftests, with the
// package __init__ files Python runs on the way; where modules are looked for
// (every root pytest's default import mode puts on sys.path, PYTHONPATH's
// directories, rootdir, rootdir/src; every candidate that exists); cycles;
// files that do not parse; many files over a long chain of imports; the
// analysis collection hands over; and the configuration file.
#include "collector/impact_index.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "collector/file_analysis.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace vorn {
namespace {

using Texts = std::set<std::string>;

// The index entry of one file, sorted; empty when there is none.
Texts entry(const ImpactIndex& index, const std::string& path) {
    // Looks the file up by the key the index uses, which is its path as collection gave it, and
    // turns the stored entry into texts through ImpactIndex::texts.
    const auto found = index.entries.find(path);
    if (found == index.entries.end()) return Texts{};
    const auto texts = index.texts(found->second);
    // A set makes the comparison ignore order, and it would also hide a file listed twice.
    return Texts(texts.begin(), texts.end());
}

// A project below a temporary directory: the rootdir is "proj", so that the
// directory above it can hold files outside rootdir.
class Project {
public:
    // m_dir is declared before m_root, so the temporary directory exists when m_root is computed
    // from it; swapping the two fields would read m_dir before it is constructed. The path is
    // canonicalized so that the whole paths the tests write for files above rootdir have the same
    // form as rootdir.
    Project() : m_root(platform::canonicalize(m_dir.path()) + "/proj") { test::make_dirs(m_root); }

    const std::string& root() const { return m_root; }
    // The directory that holds rootdir.
    std::string outside(const std::string& relative) const { return platform::canonicalize(m_dir.path()) + "/" + relative; }

    void write(const std::string& relative, const std::string& text) const { test::write_file(m_root + "/" + relative, text); }
    void write_outside(const std::string& relative, const std::string& text) const {
        test::write_file(outside(relative), text);
    }

    // No inifile means no configuration file. That changes both whether a configuration file joins
    // each set and how far up conftests are looked for.
    Settings settings(std::optional<std::string> inifile = std::nullopt) const {
        Settings settings;
        settings.rootdir = m_root;
        settings.inifile = std::move(inifile);
        return settings;
    }

    // The rootdir-relative path becomes the index key, the absolute path is the one that gets
    // read, and test_x stands as the file's one test.
    CollectedFile file(const std::string& relative) const { return {relative, m_root + "/" + relative, {"test_x"}}; }

    // The dependencies of the one test file `relative`.
    Texts dependencies(const std::string& relative) const {
        // Called with no plugins and no PYTHONPATH directories. EXPECT rather than ASSERT on the
        // size lets the entry still be compared when the count is wrong.
        ImpactIndex index = build_impact_index(settings(), {file(relative)});
        EXPECT_EQ(index.size(), 1u);
        return entry(index, relative);
    }

private:
    test::TempDir m_dir;
    std::string m_root;
};

TEST(ImpactIndex, FollowsImportsThroughTheProject) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // rootdir-relative path, text
        Texts expected;                                           // of test_a.py
    };
    // Worth noting among the rows: names that find no file, such as os or numpy, add nothing. A
    // name found both in rootdir and under src lists both files. A test file that does not parse
    // keeps only itself and its conftests, dropping the util.py it imports.
    const Case cases[] = {
        {"a plain import, and the modules it imports",
         {{"test_a.py", "import util\nimport os\n"}, {"util.py", "from helper import thing\n"},
          {"helper.py", "thing = 1\n"}},
         {"test_a.py", "util.py", "helper.py"}},
        {"a dotted import lists the package and the module",
         {{"test_a.py", "import pkg.mod\n"}, {"pkg/__init__.py", ""}, {"pkg/mod.py", ""}, {"pkg/other.py", ""}},
         {"test_a.py", "pkg/__init__.py", "pkg/mod.py"}},
        {"from pkg import mod: the package and the submodule",
         {{"test_a.py", "from pkg import mod, value\n"}, {"pkg/__init__.py", "value = 1\n"}, {"pkg/mod.py", ""}},
         {"test_a.py", "pkg/__init__.py", "pkg/mod.py"}},
        {"a module found under src is listed with src/",
         {{"test_a.py", "import lib\nfrom tools.cli import main\n"}, {"src/lib.py", ""}, {"src/tools/__init__.py", ""},
          {"src/tools/cli.py", "def main(): pass\n"}},
         {"test_a.py", "src/lib.py", "src/tools/__init__.py", "src/tools/cli.py"}},
        {"a module both in rootdir and in src: which one Python imports depends on sys.path",
         {{"test_a.py", "import a\n"}, {"a.py", ""}, {"src/a.py", ""}},
         {"test_a.py", "a.py", "src/a.py"}},
        {"a module that does not parse is listed, and so is the other candidate",
         {{"test_a.py", "import a.b\n"}, {"a/b.py", "def (:\n"}, {"a/b/__init__.py", ""}},
         {"test_a.py", "a/b.py", "a/b/__init__.py"}},
        {"every package __init__ that import a.b.c runs",
         {{"test_a.py", "import a.b.c\n"}, {"a/__init__.py", ""}, {"a/b/__init__.py", ""}, {"a/b/c.py", ""}},
         {"test_a.py", "a/__init__.py", "a/b/__init__.py", "a/b/c.py"}},
        {"a star import from a module of a package runs the package",
         {{"test_a.py", "from pkg.mod import *\n"}, {"pkg/__init__.py", ""}, {"pkg/mod.py", ""}},
         {"test_a.py", "pkg/__init__.py", "pkg/mod.py"}},
        {"imports in functions, classes, loops, with blocks and dead branches",
         {{"test_a.py",
           "def test_x():\n    import lazy\n"
           "class TestC:\n    from in_class import thing\n"
           "    def test_m(self):\n        from in_method import other\n"
           "for _ in []:\n    import in_for\n"
           "while False:\n    import in_while\n"
           "with open(__file__):\n    import in_with\n"
           "if False:\n    import in_dead_branch\n"
           "match 1:\n    case 1:\n        import in_match\n"},
          {"lazy.py", ""}, {"in_class.py", ""}, {"in_method.py", ""}, {"in_for.py", ""}, {"in_while.py", ""},
          {"in_with.py", ""}, {"in_dead_branch.py", ""}, {"in_match.py", ""}},
         {"test_a.py", "lazy.py", "in_class.py", "in_method.py", "in_for.py", "in_while.py", "in_with.py",
          "in_dead_branch.py", "in_match.py"}},
        {"the same name bound by two from-imports: both sources count",
         {{"test_a.py", "from one import x\nfrom two import x\n"}, {"one.py", "x = 1\n"}, {"two.py", "x = 2\n"}},
         {"test_a.py", "one.py", "two.py"}},
        {"pytest_plugins as one text: pytest splits it at commas",
         {{"test_a.py", "pytest_plugins = 'plug_a,plug_b, plug_c'\n"}, {"plug_a.py", ""}, {"plug_b.py", ""},
          {"plug_c.py", ""}},
         {"test_a.py", "plug_a.py", "plug_b.py", "plug_c.py"}},
        {"a star import",
         {{"test_a.py", "from helpers import *\n"}, {"helpers.py", ""}},
         {"test_a.py", "helpers.py"}},
        {"pytest_plugins and what the plugin imports",
         {{"test_a.py", "pytest_plugins = ['plugins.fixtures']\n"}, {"plugins/__init__.py", ""},
          {"plugins/fixtures.py", "import data\n"}, {"data.py", ""}},
         {"test_a.py", "plugins/__init__.py", "plugins/fixtures.py", "data.py"}},
        {"modules that import each other are listed once",
         {{"test_a.py", "import a\n"}, {"a.py", "import b\n"}, {"b.py", "import a\nimport b\n"}},
         {"test_a.py", "a.py", "b.py"}},
        {"a test file that imports itself",
         {{"test_a.py", "import test_a\n"}},
         {"test_a.py"}},
        {"a test file that does not parse depends on itself and its conftests",
         {{"test_a.py", "import util\ndef broken(:\n"}, {"util.py", ""}, {"conftest.py", ""}},
         {"test_a.py", "conftest.py"}},
        {"the conftest's own imports count",
         {{"test_a.py", ""}, {"conftest.py", "from fixtures_lib import *\n"}, {"fixtures_lib.py", ""}},
         {"test_a.py", "conftest.py", "fixtures_lib.py"}},
        {"a conftest that does not parse is listed",
         {{"test_a.py", ""}, {"conftest.py", "def (:\n"}},
         {"test_a.py", "conftest.py"}},
        {"calls of the import functions with a literal name, wherever they stand",
         {{"test_a.py",
           "import importlib\n\n\ndef test_x():\n    importlib.import_module('app.dyn')\n"
           "    __import__('other', fromlist=['sub'])\n    importlib.import_module('.rel', 'app')\n"},
          {"app/__init__.py", ""}, {"app/dyn.py", "import dyn_helper\n"}, {"app/rel.py", ""},
          {"dyn_helper.py", ""}, {"other/__init__.py", ""}, {"other/sub.py", ""}},
         {"test_a.py", "app/__init__.py", "app/dyn.py", "app/rel.py", "dyn_helper.py", "other/__init__.py",
          "other/sub.py"}},
        {"imports that resolve to nothing",
         {{"test_a.py", "import numpy\nfrom missing import x\nfrom . import nothing\n"}},
         {"test_a.py"}},
    };
    for (const Case& c : cases) {
        Project project;
        // A fresh Project for each row, so a module written for one row cannot be found by
        // another.
        for (const auto& [path, text] : c.files) project.write(path, text);
        EXPECT_EQ(project.dependencies("test_a.py"), c.expected) << c.name;
    }
}

// Relative imports resolve from the importer's package. from . import x in pkg/test_a.py finds
// pkg/x.py. from .sub.deep finds pkg/sub/deep.py together with pkg/sub/__init__.py. from .. in
// pkg/sub/deep.py climbs to pkg and finds pkg/shared.py.
TEST(ImpactIndex, RelativeImportsInPackages) {
    Project project;
    project.write("pkg/__init__.py", "");
    project.write("pkg/x.py", "from .sub.deep import y\n");
    project.write("pkg/sub/__init__.py", "");
    project.write("pkg/sub/deep.py", "from .. import shared\n");
    project.write("pkg/shared.py", "");
    project.write("pkg/test_a.py", "from . import x\n");
    EXPECT_EQ(project.dependencies("pkg/test_a.py"),
              (Texts{"pkg/test_a.py", "pkg/__init__.py", "pkg/x.py", "pkg/sub/__init__.py", "pkg/sub/deep.py",
                     "pkg/shared.py"}));
}

// A test file inside packages depends on each __init__.py above it even though it imports nothing,
// while a sibling package's tests/other/__init__.py stays out.
TEST(ImpactIndex, TheTestFilesOwnPackageChain) {
    Project project;
    project.write("tests/__init__.py", "");
    project.write("tests/sub/__init__.py", "");
    project.write("tests/sub/test_a.py", "");
    project.write("tests/other/__init__.py", "");
    EXPECT_EQ(project.dependencies("tests/sub/test_a.py"),
              (Texts{"tests/sub/test_a.py", "tests/sub/__init__.py", "tests/__init__.py"}));
}

TEST(ImpactIndex, TheImportersBaseDirectoryIsARoot) {
    Project project;
    // lib holds no __init__.py, so lib/pkg is a top-level package whose base is lib.
    project.write("lib/pkg/__init__.py", "");
    project.write("lib/pkg/util.py", "");
    project.write("lib/pkg/test_a.py", "import pkg.util\n");
    EXPECT_EQ(project.dependencies("lib/pkg/test_a.py"),
              (Texts{"lib/pkg/test_a.py", "lib/pkg/__init__.py", "lib/pkg/util.py"}));

    // Without an __init__.py beside it, the test file's own directory is
    // what pytest puts on sys.path.
    project.write("other/test_b.py", "import helper\n");
    project.write("other/helper.py", "");
    EXPECT_EQ(project.dependencies("other/test_b.py"), (Texts{"other/test_b.py", "other/helper.py"}));

    // Every collected test file's base directory is on sys.path for the
    // modules that follow it in the process, so a helper of lib/pkg may
    // import what lies beside other/test_b.py.
    project.write("lib/pkg/test_c.py", "import pkg.uses_helper\n");
    project.write("lib/pkg/uses_helper.py", "def f():\n    import helper\n");
    Settings settings = project.settings();
    // Both files go into one call: test_c.py reaches other/helper.py only because other/test_b.py,
    // whose base directory holds that module, is collected in the same call.
    ImpactIndex index = build_impact_index(settings, {project.file("lib/pkg/test_c.py"), project.file("other/test_b.py")});
    EXPECT_EQ(entry(index, "lib/pkg/test_c.py"),
              (Texts{"lib/pkg/test_c.py", "lib/pkg/__init__.py", "lib/pkg/uses_helper.py", "other/helper.py"}));
}

// Every directory of the pythonpath setting is searched, so shared resolves in both libs and more
// and both files are listed, together with pytest.ini as the configuration file.
TEST(ImpactIndex, ThePythonpathSettingsDirectoriesAreRoots) {
    Project project;
    project.write("pytest.ini", "[pytest]\n");
    project.write("tests/test_a.py", "from shared import thing\n");
    project.write("libs/shared.py", "thing = 1\n");
    project.write("more/shared.py", "thing = 2\n");
    Settings settings = project.settings(project.root() + "/pytest.ini");
    settings.pythonpath = {project.root() + "/libs", project.root() + "/more"};
    ImpactIndex index = build_impact_index(settings, {project.file("tests/test_a.py")});
    EXPECT_EQ(entry(index, "tests/test_a.py"),
              (Texts{"tests/test_a.py", "pytest.ini", "libs/shared.py", "more/shared.py"}));
}

TEST(ImpactIndex, PythonpathEnvironmentDirectoriesAreRoots) {
    Project project;
    project.write("tests/test_a.py", "from shared import thing\n");
    project.write("vendor/shared.py", "import deeper\n");
    project.write("vendor/deeper.py", "");
    project.write_outside("site/shared.py", "");
    const CollectedFile file = project.file("tests/test_a.py");
    // Without the environment's directories, shared names no file, so the test file stands alone.
    EXPECT_EQ(entry(build_impact_index(project.settings(), {file}), "tests/test_a.py"), Texts{"tests/test_a.py"});
    // The third argument lists -p plugins, empty here, and the fourth lists PYTHONPATH's
    // directories. A module found in one of them counts with what it imports, and one outside
    // rootdir is named by its whole path.
    const ImpactIndex index =
        build_impact_index(project.settings(), {file}, {}, {project.root() + "/vendor", project.outside("site")});
    EXPECT_EQ(entry(index, "tests/test_a.py"), (Texts{"tests/test_a.py", "vendor/shared.py", "vendor/deeper.py",
                                                      project.outside("site/shared.py")}));
}

TEST(ImpactIndex, ManyFilesAndALongChainOfImports) {
    // Each module imports the next, so every link is parsed in a wave of its
    // own, while the test files share the first waves.
    constexpr int kModules = 40;
    constexpr int kFiles = 200;
    Project project;
    for (int m = 0; m < kModules; ++m) {
        project.write("m" + std::to_string(m) + ".py", m + 1 < kModules ? "import m" + std::to_string(m + 1) + "\n" : "");
    }
    std::vector<CollectedFile> files;
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = "tests/d" + std::to_string(f % 7) + "/test_" + std::to_string(f) + ".py";
        // The import sits inside a test function and counts like any other. Test f imports m(f mod
        // 40) and lives in folder d(f mod 7).
        project.write(name, "def test_x():\n    import m" + std::to_string(f % kModules) + "\n");
        files.push_back(project.file(name));
    }
    project.write("tests/d3/conftest.py", "import m39\n");
    const ImpactIndex index = build_impact_index(project.settings(), files);
    ASSERT_EQ(index.size(), static_cast<std::size_t>(kFiles));
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = "tests/d" + std::to_string(f % 7) + "/test_" + std::to_string(f) + ".py";
        Texts expected{name};
        // Follows the chain from m(f mod 40) to m39: f = 45 imports m5, so the 35 modules m5 to
        // m39 are expected.
        for (int m = f % kModules; m < kModules; ++m) expected.insert("m" + std::to_string(m) + ".py");
        // Files in d3 also get the conftest there; its import of m39 adds nothing new, as the
        // chain always reaches m39.
        if (f % 7 == 3) expected.insert("tests/d3/conftest.py");
        EXPECT_EQ(entry(index, name), expected) << name;
    }
}

TEST(ImpactIndex, PluginsNamedByDashPCountForEveryFile) {
    Project project;
    project.write("test_a.py", "");
    project.write("myplugin.py", "import plugin_helper\n");
    project.write("plugin_helper.py", "");
    project.write("other_plugin.py", "");
    project.write("args_plugin.py", "");
    // Plugins named on the command line join every file's set, with the modules they import,
    // although no test file names them.
    ImpactIndex index = build_impact_index(project.settings(), {project.file("test_a.py")},
                                           {"myplugin", "other_plugin", "args_plugin"});
    EXPECT_EQ(entry(index, "test_a.py"), (Texts{"test_a.py", "myplugin.py", "plugin_helper.py", "other_plugin.py",
                                                "args_plugin.py"}));
}

TEST(ImpactIndex, ModulesOutsideRootdirThatPytestImportsAreListed) {
    Project project;
    // rootdir is itself a package inside a directory that is not, so the
    // package base of its modules is the directory above rootdir.
    project.write("__init__.py", "");
    project.write_outside("installed.py", "");
    project.write_outside("proj.py", "");  // what `from .. import` would find first, beside rootdir
    project.write_outside("conftest.py", "");
    project.write("pkg/__init__.py", "");
    // from .. import sibling climbs from pkg to the rootdir package, while os names no file in the
    // project and so adds nothing.
    project.write("pkg/test_a.py", "import installed\nfrom .. import sibling\nimport os\n");
    project.write("sibling.py", "");
    // pytest puts the directory above rootdir on sys.path for this package,
    // and loads every conftest up to the root without a configuration file.
    EXPECT_EQ(project.dependencies("pkg/test_a.py"),
              (Texts{"pkg/test_a.py", "pkg/__init__.py", "__init__.py", "sibling.py", project.outside("installed.py"),
                     project.outside("proj.py"), project.outside("conftest.py")}));
}

TEST(ImpactIndex, TheConftestsPytestLoads) {
    Project project;
    project.write_outside("conftest.py", "");
    project.write("conftest.py", "");
    project.write("tests/conftest.py", "");
    project.write("tests/unit/test_a.py", "");
    // tests/other/conftest.py is not on the way from the test file up to the top, so it is never
    // listed.
    project.write("tests/other/conftest.py", "");
    // With a configuration file, up to its directory.
    project.write("pytest.ini", "[pytest]\n");
    ImpactIndex with = build_impact_index(project.settings(project.root() + "/pytest.ini"),
                                          {project.file("tests/unit/test_a.py")});
    EXPECT_EQ(entry(with, "tests/unit/test_a.py"),
              (Texts{"tests/unit/test_a.py", "tests/conftest.py", "conftest.py", "pytest.ini"}));
    // Without one, up to the root of the file system.
    EXPECT_EQ(project.dependencies("tests/unit/test_a.py"),
              (Texts{"tests/unit/test_a.py", "tests/conftest.py", "conftest.py", project.outside("conftest.py")}));
}

TEST(ImpactIndex, TheConfigurationFileIsInEverySet) {
    Project project;
    project.write("pyproject.toml", "[tool.pytest.ini_options]\n");
    project.write("test_a.py", "");
    project.write("sub/test_b.py", "");
    const std::vector<CollectedFile> files{project.file("test_a.py"), project.file("sub/test_b.py")};

    // Both files carry the configuration file, named relative to rootdir since it lies inside it.
    ImpactIndex with = build_impact_index(project.settings(project.root() + "/pyproject.toml"), files);
    EXPECT_EQ(with.size(), 2u);
    EXPECT_EQ(entry(with, "test_a.py"), (Texts{"test_a.py", "pyproject.toml"}));
    EXPECT_EQ(entry(with, "sub/test_b.py"),
              (Texts{"sub/test_b.py", "pyproject.toml"}));

    ImpactIndex without = build_impact_index(project.settings(), files);
    // Even with pyproject.toml on disk, no inifile in the settings means no configuration file in
    // the set.
    EXPECT_EQ(entry(without, "test_a.py"), Texts{"test_a.py"});

    // A configuration file outside rootdir is named by its whole path.
    const std::string elsewhere = project.outside("setup.cfg");
    ImpactIndex outside = build_impact_index(project.settings(elsewhere), {project.file("test_a.py")});
    EXPECT_EQ(entry(outside, "test_a.py"), (Texts{"test_a.py", elsewhere}));
}

TEST(ImpactIndex, OneEntryPerFileAndEachModuleParsedOnce) {
    Project project;
    project.write("test_a.py", "import broken\nimport shared\n");
    project.write("test_b.py", "import broken\nimport shared\n");
    project.write("broken.py", "def (:\n");
    project.write("shared.py", "");
    // The same path twice: the later entry replaces the earlier one.
    const std::vector<CollectedFile> files{project.file("test_a.py"), project.file("test_b.py"),
                                           project.file("test_a.py")};
    // Warnings go to stderr; capturing it lets the test count how often the broken module is
    // reported.
    testing::internal::CaptureStderr();
    ImpactIndex index = build_impact_index(project.settings(), files);
    const std::string warnings = testing::internal::GetCapturedStderr();

    // test_a.py is given twice, yet there are two entries, one for each distinct path.
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(entry(index, "test_b.py"), (Texts{"test_b.py", "broken.py", "shared.py"}));
    // The broken module is analysed once in the call, so it warns once.
    std::size_t mentions = 0;
    // Each search starts one byte past the previous match, so every occurrence is counted once.
    for (std::size_t at = warnings.find("broken.py"); at != std::string::npos; at = warnings.find("broken.py", at + 1)) {
        ++mentions;
    }
    EXPECT_EQ(mentions, 1u) << warnings;

    // An empty file list is accepted and gives an empty index.
    EXPECT_TRUE(build_impact_index(project.settings(), {}).empty());
}

TEST(ImpactIndex, WhatCollectionMadeOfATestFileIsNotParsedAgain) {
    Project project;
    project.write("test_a.py", "import on_disk\n");
    project.write("on_disk.py", "");
    project.write("collected.py", "");
    project.write("test_broken.py", "def (:\n");
    project.write("conftest.py", "import from_conftest\n");
    project.write("from_conftest.py", "");
    // The analysis collection handed over is what counts, not the file's text now.
    CollectedFile analysed = project.file("test_a.py");
    // The handed-over analysis imports collected, while the file on disk imports on_disk. So
    // collected.py being listed and on_disk.py being absent shows that the analysis was used.
    analysed.module = analyze_source(analysed.abs_path, "import collected\n").value();
    CollectedFile broken = project.file("test_broken.py");
    // parse_failed alone marks the file as broken. The index neither parses it again nor warns,
    // and it still lists the file's conftest with what that conftest imports.
    broken.parse_failed = true;
    testing::internal::CaptureStderr();
    const ImpactIndex index = build_impact_index(project.settings(), {analysed, broken});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "collection warned about the broken file already";
    EXPECT_EQ(entry(index, "test_a.py"), (Texts{"test_a.py", "collected.py", "conftest.py", "from_conftest.py"}));
    EXPECT_EQ(entry(index, "test_broken.py"), (Texts{"test_broken.py", "conftest.py", "from_conftest.py"}));
}

TEST(ImpactIndex, AFileOutsideRootdirIsNamedByItsWholePath) {
    Project project;
    project.write_outside("elsewhere/test_far.py", "import util\n");
    project.write_outside("elsewhere/util.py", "");
    const std::string path = project.outside("elsewhere/test_far.py");
    // The whole path serves both as the key and as the path to read.
    ImpactIndex index = build_impact_index(project.settings(), {{path, path, {"test_x"}}});
    // Its directory is its base directory, so the module beside it counts.
    EXPECT_EQ(entry(index, path), (Texts{path, project.outside("elsewhere/util.py")}));
}

}  // namespace
}  // namespace vorn
