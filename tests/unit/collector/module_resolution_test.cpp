// Module resolution (candidate order, package base, PYTHONPATH's directories,
// the search-path query), import checks and the pytest version query, with
// fake interpreters that record their calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector/module_resolution.h"
#include "collector/probes.h"
#include "collector/pythonpath_env.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::SizeIs;

// Each case turns the last component into a .py file: a final extension is replaced, so "a/b.c.d"
// gives "a/b.c.py", a leading dot does not start an extension, and a trailing slash is dropped
// first; "..", the empty path and "/" come back unchanged.
TEST(WithPyExtension, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b/c", "a/b/c.py"}, {"a/b/c.d", "a/b/c.py"}, {"a/.hidden", "a/.hidden.py"}, {"a/b.c.d", "a/b.c.py"},
        {"c", "c.py"},         {"/x/y/", "/x/y.py"},    {"a/..", "a/.."},             {"", ""},
        {"/", "/"},
    };
    // Streaming the input names the failing case in the assertion message.
    for (const auto& [in, out] : cases) EXPECT_EQ(with_py_extension(in), out) << in;
}

TEST(PythonStringLiteral, Table) {
    // The case built with an explicit length of 8 keeps its trailing NUL, which a C string literal
    // alone would cut off.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"numpy.linalg_2", "\"numpy.linalg_2\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"it's", "\"it's\""},
        {std::string("t\tr\rn\nz\0", 8), "\"t\\tr\\rn\\nz\\0\""},
        {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
        {"e\xcc\x81", "\"e\\u{301}\""},          // a combining acute accent
        {"\xe2\x80\x8b", "\"\\u{200b}\""},        // zero width space (format)
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // printable non-ASCII is kept
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(python_string_literal(in), out) << out;
}

// The check exits 0 exactly when the import works; "X:Y" is `from X import
// Y`, which takes an attribute or a submodule not imported yet.
TEST(ImportCheckScript, ExitsByTheImport) {
    // A missing module fails the check whether it is named alone or before a colon, and a missing
    // attribute of a present module fails it too.
    const struct {
        const char* name;
        int exit_code;
    } cases[] = {
        {"json", 0}, {"vorn_missing_xyz", 1}, {"os:path", 0}, {"xml:dom", 0}, {"json:no_such_name", 1},
        {"vorn_missing_xyz:a", 1},
    };
    for (const auto& c : cases) {
        // The child's stderr is printed with a failing case, so the Python traceback shows why the
        // exit code differed.
        const ProgramResult result = run_program({test_python(), "-c", import_check_script(c.name)});
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name << ": " << result.err;
    }
}

// The project holds a.py both at the top and under src, and the top copy wins; only.py, found
// under src alone, shows that src is searched too.
TEST(ResolveModule, ProjectRootsComeFirst) {
    TempDir dir;
    dir.write("a.py", "X = 1\n");
    dir.write("src/a.py", "Y = 1\n");
    dir.write("src/only.py", "Y = 1\n");
    dir.write("pkg/b/__init__.py", "");
    // This file would be tried before the package directory's __init__.py; since it does not
    // parse, the lookup moves on to the package.
    dir.write("pkg/b.py", "def f(:\n");  // does not parse: the package file is next
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const SharedModule a = resolve_module(context, ModuleRef::absolute("a"), dir.path());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->path, dir / "a.py");
    const SharedModule only = resolve_module(context, ModuleRef::absolute("only"), dir.path());
    ASSERT_TRUE(only);
    EXPECT_EQ(only->path, dir / "src/only.py");
    // The parse failure is reported on stderr, and capturing it keeps the message out of the test
    // output.
    testing::internal::CaptureStderr();
    const SharedModule b = resolve_module(context, ModuleRef::absolute("pkg.b"), dir.path());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->path, dir / "pkg/b/__init__.py");
    EXPECT_FALSE(resolve_module(context, ModuleRef::absolute("nothing.here"), dir.path()));
    // Without an interpreter the search path is known to be empty.
    ASSERT_TRUE(context.sys_path.has_value());
    EXPECT_THAT(*context.sys_path, SizeIs(0));

    // A relative reference already carries an absolute directory, so the base argument is not
    // consulted here.
    const SharedModule rel = resolve_module(context, ModuleRef::relative(dir / "pkg/b"), "/unused");
    ASSERT_TRUE(rel);
    EXPECT_EQ(rel->path, dir / "pkg/b/__init__.py");
}

TEST(ResolveModule, PackageBaseOfTheImporter) {
    TempDir dir;
    dir.write("proj/lib/pkg/__init__.py", "");
    dir.write("proj/lib/pkg/sub/__init__.py", "");
    dir.write("proj/lib/helper.py", "");
    make_dirs(dir / "proj/plain");
    // package_base climbs from a directory while it holds __init__.py and returns the first parent
    // without one: sub and pkg are packages, so the base is proj/lib. plain has no __init__.py and
    // gets no base.
    EXPECT_EQ(package_base(dir / "proj/lib/pkg/sub"), dir / "proj/lib");
    EXPECT_EQ(package_base(dir / "proj/plain"), std::nullopt);
    const Settings settings = project_settings(dir / "proj");
    CollectContext context(std::nullopt, settings);
    // helper.py lies under proj/lib, outside the rootdir proj itself, so it is found through the
    // importer's package base; from proj/plain there is no base and the lookup fails.
    const SharedModule helper = resolve_module(context, ModuleRef::absolute("helper"), dir / "proj/lib/pkg/sub");
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->path, dir / "proj/lib/helper.py");
    EXPECT_FALSE(resolve_module(context, ModuleRef::absolute("helper"), dir / "proj/plain"));
}

TEST(ResolveModule, PythonpathEnvironmentDirectoriesComeAfterRootdir) {
    TempDir dir;
    dir.write("proj/both.py", "");
    dir.write("proj/src/late.py", "");
    dir.write("env/both.py", "");
    dir.write("env/late.py", "");
    dir.write("env/only.py", "");
    const Settings settings = project_settings(dir / "proj");
    CollectContext context(std::nullopt, settings);
    // The environment's directories are set directly, so no environment variable is read.
    context.env_pythonpath = {dir / "env"};
    const auto found = [&](const char* name) {
        const SharedModule module = resolve_module(context, ModuleRef::absolute(name), dir / "proj");
        return module ? module->path : std::string("none");
    };
    // both is in the rootdir and in env, and the rootdir copy wins. late is in proj/src and env,
    // and the env copy wins, so env is searched before src. only is in env alone.
    EXPECT_EQ(found("both"), dir / "proj/both.py");
    EXPECT_EQ(found("late"), dir / "env/late.py");
    EXPECT_EQ(found("only"), dir / "env/only.py");
}

// Entries are split on colons, and relative ones are joined to the working directory and
// normalized, so "rel:/abs/../other/:" gives /cwd/rel, /other and /cwd. An empty value yields no
// entries, while repeated working-directory entries are all kept.
TEST(PythonpathDirectories, AsPythonReadsThem) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"/abs/lib", {"/abs/lib"}},
        {"rel:/abs/../other/:", {"/cwd/rel", "/other", "/cwd"}},  // an empty entry is the working directory
        {"a/./b::", {"/cwd/a/b", "/cwd", "/cwd"}},
    };
    for (const auto& [value, dirs] : cases) EXPECT_EQ(pythonpath_directories(value, "/cwd"), dirs) << value;
}

TEST(ResolveModule, SearchPathIsQueriedOnceAndUsedAfterTheProject) {
    TempDir dir;
    dir.write("site/extlib.py", "def test_ext(): pass\n");
    // The fake prints the facts with surrounding spaces, so the parse must tolerate whitespace
    // around the JSON object.
    const std::string python = write_fake_python(
        dir / "python", "printf ' {\"path\": [\"" + dir.path() + "/site\"], \"version\": [3, 11, 2]} \\n'");
    const Settings settings = project_settings(dir / "proj");
    make_dirs(dir / "proj");
    CollectContext context(python, settings);
    const SharedModule ext = resolve_module(context, ModuleRef::absolute("extlib"), dir / "proj");
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->path, dir / "site/extlib.py");
    // The missing name reaches the search path again, yet the query is not rerun: the answer is
    // kept in the context.
    EXPECT_FALSE(resolve_module(context, ModuleRef::absolute("missing"), dir / "proj"));
    const auto calls = fake_python_calls(python);
    ASSERT_THAT(calls, SizeIs(1));
    // One interpreter answers the search path and the version.
    EXPECT_THAT(calls[0], ElementsAre("-c", std::string(kInterpreterQuery)));
    // The version comes from the same reply, so no second call is needed for it.
    EXPECT_EQ(context.python_version, (PythonVersion{3, 11, 2}));
}

TEST(ResolveModule, BadSearchPathOutputLeavesItEmpty) {
    // The bodies print a banner before the JSON, print a path list with a number in it, print a
    // bare list, exit with status 3, and print an object without the expected keys. Each must
    // leave the search path empty.
    for (const std::string body : {"echo banner; echo '{\"path\": [\"/x\"], \"version\": [3, 11, 2]}'",
                                   "echo '{\"path\": [1], \"version\": [3, 11, 2]}'", "echo '[\"/x\"]'", "exit 3",
                                   "echo '{\"a\": 1}'"}) {
        TempDir dir;
        const std::string python = write_fake_python(dir / "python", body);
        const Settings settings = project_settings(dir.path());
        CollectContext context(python, settings);
        // Two lookups check that a failed query is not retried: the call count below stays at one.
        EXPECT_FALSE(resolve_module(context, ModuleRef::absolute("m1"), dir.path()));
        EXPECT_FALSE(resolve_module(context, ModuleRef::absolute("m2"), dir.path()));
        ASSERT_TRUE(context.sys_path.has_value()) << body;
        EXPECT_THAT(*context.sys_path, SizeIs(0)) << body;
        EXPECT_THAT(fake_python_calls(python), SizeIs(1)) << body;
    }
    // Leading tabs and a trailing carriage return around a good reply are accepted.
    EXPECT_THAT(parse_interpreter_facts(" \t{\"path\": [\"a\", \"b\"], \"version\": [3, 9, 0]}\r\n").sys_path,
                testing::Optional(ElementsAre("a", "b")));
}

TEST(CanImport, AsksOncePerNameAndTrustsTheCache) {
    TempDir dir;
    // Importable exactly when the script names "good".
    const std::string python = write_fake_python(dir / "python", "case \"$2\" in *'\"good\"'*) exit 0;; esac\nexit 1");
    const Settings settings = project_settings(dir.path());
    CollectContext context(python, settings);
    // The seeded entry answers for "cached" without running the interpreter.
    context.import_cache.emplace("cached", false);
    EXPECT_TRUE(can_import(context, "good"));
    EXPECT_TRUE(can_import(context, "good"));
    EXPECT_FALSE(can_import(context, "bad"));
    EXPECT_FALSE(can_import(context, "cached"));
    const auto calls = fake_python_calls(python);
    // Two calls in all: "good" is asked once despite two checks, "bad" once, and "cached" never.
    ASSERT_THAT(calls, SizeIs(2));
    // The script is the second argument, after -c.
    EXPECT_EQ(calls[0][1], import_check_script("good"));
    EXPECT_EQ(calls[1][1], import_check_script("bad"));
}

TEST(CanImport, WithoutInterpreterOrWhenItCannotStart) {
    TempDir dir;
    const Settings settings = project_settings(dir.path());
    CollectContext none(std::nullopt, settings);
    // With no interpreter every import is assumed to work, and nothing is cached.
    EXPECT_TRUE(can_import(none, "anything"));
    EXPECT_TRUE(none.import_cache.empty());
    CollectContext missing(dir / "no-such-python", settings);
    // An interpreter that cannot be started gives the same answer as none at all.
    EXPECT_TRUE(can_import(missing, "anything"));
}

TEST(CanImport, RealInterpreterAndAQuoteInTheName) {
    TempDir dir;
    const Settings settings = project_settings(dir.path());
    CollectContext context(test_python(), settings);
    EXPECT_TRUE(can_import(context, "json"));
    EXPECT_FALSE(can_import(context, "vorn_no_such_module_xyz"));
    // A quote cannot end the literal early and run code.
    EXPECT_FALSE(can_import(context, "x\"); import json; (\""));
}

TEST(PytestVersion, ReadsTheLeadingNumbers) {
    // The first two dot-separated numbers are required and a third defaults to 0. Anything after
    // the leading digits, such as "rc1" or ".dev12", is ignored. A lone major number or
    // non-numeric text yields no version.
    const std::vector<std::pair<std::string, std::optional<PytestVersion>>> cases = {
        {"7.2.1\n", PytestVersion{7, 2, 1}},
        {"8.1.0.dev12+g3b4c5d6\n", PytestVersion{8, 1, 0}},
        {"9.0rc1\n", PytestVersion{9, 0, 0}},
        {"10.4", PytestVersion{10, 4, 0}},
        {"unknown\n", std::nullopt},
        {"8\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, version] : cases) EXPECT_EQ(parse_pytest_version(output), version) << output;
}

TEST(PytestVersion, AskedOfTheInterpreter) {
    TempDir dir;
    // The fake echoes a version, and the recorded call shows the query ran as -c with the fixed
    // script.
    EXPECT_EQ(query_pytest_version(write_fake_python(dir / "py", "echo 8.1.2")), (PytestVersion{8, 1, 2}));
    EXPECT_THAT(fake_python_calls(dir / "py"), ElementsAre(ElementsAre("-c", std::string(kPytestVersionQuery))));
    // A nonzero exit discards output that would otherwise parse.
    EXPECT_EQ(query_pytest_version(write_fake_python(dir / "fails", "echo 8.1.2; exit 1")), std::nullopt);
    EXPECT_EQ(query_pytest_version(dir / "no-such-python"), std::nullopt);
    // The real test interpreter must have pytest 7 or newer installed.
    const std::optional<PytestVersion> installed = query_pytest_version(test_python());
    ASSERT_TRUE(installed);
    EXPECT_GE((*installed)[0], 7u);
}

}  // namespace
}  // namespace vorn::test
