// `vorn collect` end to end on the fixture projects under tests/fixtures/collect_*:
// the node IDs for each rule, and, where pytest and vorn's rules agree, the
// same set of node IDs from `python -m pytest --collect-only -q`. A test that
// vorn lists under its plain name stands for all of pytest's parametrized
// cases of it (its ids are only known when pytest runs). Every project is
// copied to a temporary directory first, so neither tool writes into the tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/test_support.h"

namespace vorn::test {
namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// Lines are split on '\n' with getline, so a final newline adds no empty last element, but a blank
// line in the middle stays as an empty string. For example, "a\n\nb\n" gives {"a", "", "b"}, and
// an empty text gives an empty vector.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Holds one fixture project copied into its own temporary directory. Every run method resolves its
// working directory inside that copy, so both tools read and write the copy, never the fixture
// tree. All runs on one Project see the same files, including any later writes into the copy.
class Project {
public:
    // m_dir is the only member, so it is built before this body runs, and its directory exists
    // when the fixture is copied into it.
    explicit Project(const std::string& fixture) { copy_tree(fixture_path(fixture), m_dir.path()); }
    // An empty relative path stands for the copy's root. That is also what the cwd = "" defaults
    // of the run methods mean.
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? m_dir.path() : m_dir / relative;
    }

    // The "collect" subcommand is prepended, and the run gets no extra environment, unlike
    // pytest_ids. The whole result is returned unchecked, so callers can inspect the exit code and
    // stderr of runs that are meant to fail.
    ProgramResult vorn(const std::vector<std::string>& args, const std::string& cwd = "") const {
        std::vector<std::string> full{"collect"};
        full.insert(full.end(), args.begin(), args.end());
        return run_vorn(full, ProgramOptions{.cwd = path(cwd)});
    }

    // The node IDs of `vorn collect args`, in output order; the run must succeed.
    std::vector<std::string> vorn_ids(const std::vector<std::string>& args, const std::string& cwd = "") const {
        // A nonzero exit fails the test without stopping it, and the printed lines are still
        // returned. The caller's own comparison then shows what vorn did print.
        const ProgramResult result = vorn(args, cwd);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return split_lines(result.out);
    }

    // pytest's node IDs: the lines before the first blank line.
    std::set<std::string> pytest_ids(const std::vector<std::string>& args, const std::string& cwd = "") const {
        // "-p no:cacheprovider" turns off pytest's cache plugin, and PYTHONDONTWRITEBYTECODE=1
        // stops Python from writing bytecode. Together they keep pytest from adding its cache
        // directory or bytecode files to the copy that later vorn runs walk.
        std::vector<std::string> argv{test_python(), "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramResult result =
            run_program(argv, ProgramOptions{.cwd = path(cwd), .env = {{"PYTHONDONTWRITEBYTECODE", "1"}}});
        // Exit code 5 is pytest's "no tests collected". It is accepted so that a selection
        // matching nothing still compares as an empty set; any other nonzero code fails the test.
        EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 5) << result.out << result.err;
        std::set<std::string> ids;
        // Under -q pytest prints one node ID per line, then a blank line before its summary.
        // Stopping at the first empty line keeps the summary out; output with no blank line is
        // taken whole.
        for (const std::string& line : split_lines(result.out)) {
            if (line.empty()) break;
            ids.insert(line);
        }
        return ids;
    }

    // Checks vorn's node IDs against pytest's for the same arguments.
    void expect_agreement(const std::vector<std::string>& vorn_args, const std::vector<std::string>& pytest_args,
                          const std::string& cwd = "") const {
        // vorn's IDs become a set here, so output order and duplicates play no part in this
        // comparison. Order is checked only where a test uses ElementsAreArray on vorn_ids.
        const std::vector<std::string> ours = vorn_ids(vorn_args, cwd);
        const std::set<std::string> plain(ours.begin(), ours.end());
        std::set<std::string> theirs;
        for (const std::string& id : pytest_ids(pytest_args, cwd)) {
            // The '[' is searched from the last "::" onward, so a bracket in the path part is
            // never taken for a parameter list. If there is no "::", the search starts at 0. For
            // example, "t.py::test_p[1]" has "::" at 4 and '[' at 12, giving base "t.py::test_p".
            const std::size_t name = id.rfind("::");
            const std::size_t bracket = id.find('[', name == std::string::npos ? 0 : name);
            const std::string base = bracket == std::string::npos ? id : id.substr(0, bracket);
            // A pytest ID is folded to its plain base only when vorn listed the base and not the
            // full ID. Then "t.py::test_p[1]" and "t.py::test_p[2]" both become the single element
            // "t.py::test_p". An ID vorn lists exactly, or lists under neither form, is kept as
            // is, so a real mismatch still shows.
            theirs.insert(!plain.contains(id) && plain.contains(base) ? base : id);
        }
        // The message names pytest's arguments, since a caller may pass vorn a different spelling
        // of the same options.
        EXPECT_EQ(plain, theirs) << "vorn collect with the arguments of pytest " << testing::PrintToString(pytest_args);
    }
    // Overload for the usual case in which both tools take the same arguments.
    void expect_agreement(const std::vector<std::string>& args, const std::string& cwd = "") const {
        expect_agreement(args, args, cwd);
    }

private:
    // Lives as long as the Project, so the copy stays in place across every run made through this
    // object.
    TempDir m_dir;
};

// ElementsAreArray checks vorn's order as well as its content. The pytest comparisons after it
// only check the sets.
TEST(CollectE2E, ConftestChainsPluginsAndIgnoreLists) {
    const Project project("collect_plugins");
    EXPECT_THAT(project.vorn_ids({}), ElementsAreArray({
                                          "tests/deep/er/test_deep.py::test_deep",
                                          "tests/sub/test_generated.py::test_listed_plainly",
                                          "tests/sub/test_generated.py::test_unparametrized",
                                          "tests/test_basic.py::test_plain",
                                          "tests/test_basic.py::test_numbers[1]",
                                          "tests/test_basic.py::test_numbers[2]",
                                          "tests/test_basic.py::test_numbers[3]",
                                          "tests/test_basic.py::test_words[alpha]",
                                          "tests/test_basic.py::test_words[beta]",
                                          "tests/test_basic.py::test_explicit_ids[first]",
                                          "tests/test_basic.py::test_explicit_ids[second]",
                                          "tests/test_basic.py::test_through_plugin_fixture",
                                          "tests/test_basic.py::test_overrides_plugin_param[own]",
                                          "tests/test_basic.py::TestGroup::test_method",
                                          "tests/test_basic.py::TestGroup::test_param_method[True]",
                                          "tests/test_basic.py::TestGroup::test_param_method[False]",
                                          "tests/test_basic.py::TestGroup::test_param_method[None]",
                                          "tests/test_basic.py::TestGroup::TestNested::test_inner",
                                      }));
    // First the whole project is compared with pytest, then only the tests/sub root, with the same
    // arguments to both tools.
    project.expect_agreement({});
    project.expect_agreement({"tests/sub"});
}

TEST(CollectE2E, ImportorskipAndGuardsWithAndWithoutAnInterpreter) {
    const Project project("collect_importorskip");
    // Without --python nothing is probed: every module keeps its tests, and
    // guards on import flags keep their definitions.
    EXPECT_THAT(project.vorn_ids({}), ElementsAreArray({
                                          "needs_missing/test_below_conftest.py::test_needs_the_conftest_module",
                                          "plain/test_guards.py::test_needs_missing",
                                          "plain/test_guards.py::test_without_missing",
                                          "plain/test_guards.py::test_not_missing",
                                          "plain/test_guards.py::test_with_json",
                                          "plain/test_guards.py::test_linux_by_call",
                                          "plain/test_guards.py::test_linux_only",
                                          "plain/test_guards.py::test_startswith_linux",
                                          "plain/test_json.py::test_uses_json",
                                          "plain/test_missing.py::test_skipped_module",
                                          "plain/test_try_skip.py::test_never_runs",
                                      }));
    // Given an interpreter, vorn drops test_needs_missing, test_missing.py, test_try_skip.py and
    // everything under needs_missing, leaving the seven IDs below. The guards on import flags now
    // drop the definitions they exclude.
    const std::vector<std::string> with_python{"--python", test_python()};
    EXPECT_THAT(project.vorn_ids(with_python), ElementsAreArray({
                                                   "plain/test_guards.py::test_without_missing",
                                                   "plain/test_guards.py::test_not_missing",
                                                   "plain/test_guards.py::test_with_json",
                                                   "plain/test_guards.py::test_linux_by_call",
                                                   "plain/test_guards.py::test_linux_only",
                                                   "plain/test_guards.py::test_startswith_linux",
                                                   "plain/test_json.py::test_uses_json",
                                               }));
    // pytest lets a skip in a conftest end the collection of the whole
    // session (and, when the conftest is loaded at start-up, fails), so only
    // the directory without one is compared.
    std::vector<std::string> args = with_python;
    // vorn gets --python plus the plain root, while pytest gets only "plain", because --python is
    // an option of vorn's, not pytest's.
    args.push_back("plain");
    project.expect_agreement(args, std::vector<std::string>{"plain"});
    // With an interpreter, vorn collects nothing under needs_missing. This root is checked against
    // vorn alone, for the conftest reason given above.
    EXPECT_THAT(project.vorn_ids({"--python", test_python(), "needs_missing"}), IsEmpty());
}

// The expected list fixes the order as well, so both rules in the comment above are held to
// exactly.
TEST(CollectE2E, UnittestClassesAndInheritanceAcrossModules) {
    const Project project("collect_classes");
    // Inherited methods first, as pytest lists them; a unittest class's
    // methods by name, as unittest's loader lists them.
    EXPECT_THAT(project.vorn_ids({}), ElementsAreArray({
                                          "pkg/tests/test_inheritance.py::TestA::test_one",
                                          "pkg/tests/test_inheritance.py::TestA::test_two",
                                          "pkg/tests/test_inheritance.py::TestB::test_one",
                                          "pkg/tests/test_inheritance.py::TestB::test_two",
                                          "pkg/tests/test_inheritance.py::TestDiamond::test_from_root",
                                          "pkg/tests/test_inheritance.py::TestDiamond::test_right",
                                          "pkg/tests/test_inheritance.py::TestDiamond::test_left",
                                          "pkg/tests/test_inheritance.py::TestDiamond::test_shadowed",
                                          "pkg/tests/test_inheritance.py::TestDiamond::test_own",
                                          "pkg/tests/test_inheritance.py::TestDotted::test_from_root",
                                          "pkg/tests/test_inheritance.py::TestDotted::test_right",
                                          "pkg/tests/test_inheritance.py::TestDotted::test_shadowed",
                                          "pkg/tests/test_inheritance.py::TestRelative::test_local_base",
                                          "pkg/tests/test_inheritance.py::TestParam::test_both[m1-c1]",
                                          "pkg/tests/test_inheritance.py::TestParam::test_both[m1-c2]",
                                          "pkg/tests/test_inheritance.py::TestParam::test_both[m2-c1]",
                                          "pkg/tests/test_inheritance.py::TestParam::test_both[m2-c2]",
                                          "pkg/tests/test_inheritance.py::TestParam::test_class_only[c1]",
                                          "pkg/tests/test_inheritance.py::TestParam::test_class_only[c2]",
                                          "pkg/tests/test_inheritance.py::TestFromParamBase::test_in_param_base",
                                          "pkg/tests/test_inheritance.py::TestShared::test_shared_method",
                                          "pkg/tests/test_inheritance.py::test_alias",
                                          "pkg/tests/test_unittest.py::Plain::testCamel",
                                          "pkg/tests/test_unittest.py::Plain::test_snake",
                                          "pkg/tests/test_unittest.py::WithInit::test_still_collected",
                                          "pkg/tests/test_unittest.py::Derived::test_derived",
                                          "pkg/tests/test_unittest.py::Derived::test_inherited_case",
                                          "pkg/tests/test_unittest.py::TestNotUnittest::testCamelByPrefix",
                                          "pkg/tests/test_unittest.py::TestNotUnittest::test_matched",
                                      }));
    // Compared with pytest as sets, so pytest's own ordering is not what this line checks.
    project.expect_agreement({});
}

// A parametrized test keeps its ids where every fixture it requests is one
// vorn can read and has no params; where one may have params, or is found
// nowhere (pytest may see it where vorn does not), the plain name goes to
// pytest.
TEST(CollectE2E, FixturesDecideIdsOnlyWhereVornSeesThem) {
    {
        // Each braced block ends its Project's lifetime at the closing brace, so the name project
        // can be reused for the next fixture.
        const Project project("agreement/fixture_star_import");
        EXPECT_THAT(project.vorn_ids({}), ElementsAreArray({"test_star.py::test_a",
                                                            "test_star.py::test_plain_fixture_keeps_ids[1]",
                                                            "test_star.py::test_plain_fixture_keeps_ids[2]"}));
    }
    {
        // The defaulted-argument case keeps its ids: a parameter with a default is not counted as
        // a fixture that is found nowhere.
        const Project project("agreement/fixture_found_nowhere");
        EXPECT_THAT(project.vorn_ids({}),
                    ElementsAreArray({"test_nowhere.py::test_a", "test_nowhere.py::test_through_a_fixture",
                                      "test_nowhere.py::test_builtin_fixtures_keep_ids[1]",
                                      "test_nowhere.py::test_builtin_fixtures_keep_ids[2]",
                                      "test_nowhere.py::TestMethods::test_m",
                                      "test_nowhere.py::TestMethods::test_defaulted_argument_is_no_fixture[1]",
                                      "test_nowhere.py::TestMethods::test_defaulted_argument_is_no_fixture[2]"}));
    }
    // A plugin named by -p, in addopts or in PYTEST_ADDOPTS, is read like a
    // conftest.
    const std::vector<std::string> with_plugin{"test_plugin.py::test_a",
                                               "test_plugin.py::test_plain_fixture_keeps_ids[1]",
                                               "test_plugin.py::test_plain_fixture_keeps_ids[2]"};
    // This Project stays alive to the end of the test, because it is run three times, once after
    // its pytest.ini has been rewritten.
    const Project project("agreement/fixture_option_plugin");
    EXPECT_THAT(project.vorn_ids({}), ElementsAreArray(with_plugin));
    // The copy's pytest.ini is replaced with a bare section, dropping whatever the fixture's file
    // set. The next run can then find the plugin only through PYTEST_ADDOPTS, and the last run not
    // at all.
    write_file(project.path("pytest.ini"), "[pytest]\n");
    // run_vorn is called directly because Project::vorn accepts no environment.
    const ProgramResult through_env = run_vorn(
        {"collect"}, ProgramOptions{.cwd = project.path(), .env = {{"PYTEST_ADDOPTS", "-p fixtures_plugin"}}});
    // Exit status is checked separately here, since this run does not go through vorn_ids.
    EXPECT_EQ(through_env.exit_code, 0) << through_env.err;
    EXPECT_THAT(split_lines(through_env.out), ElementsAreArray(with_plugin));
    // Without the plugin, p is found nowhere.
    EXPECT_THAT(project.vorn_ids({}), ElementsAreArray({"test_plugin.py::test_a",
                                                        "test_plugin.py::test_plain_fixture_keeps_ids"}));
}

// Both tests beside the test file (the base class and the imported function) and the base on
// pythonpath must resolve for all four IDs to appear.
TEST(CollectE2E, BasesAndTestsImportedFromWherePytestImports) {
    // A base class and a test function beside a test file in a directory
    // that is not a package (pytest puts it first on sys.path, ahead of a
    // rootdir copy of the same module), and a base on the pythonpath setting.
    const Project project("collect_import_roots");
    // Compared as a set, because only which IDs appear matters here, not their order.
    const std::vector<std::string> ids = project.vorn_ids({});
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
              (std::set<std::string>{"tests/test_beside.py::TestBeside::test_own",
                                     "tests/test_beside.py::TestBeside::test_inherited",
                                     "tests/test_beside.py::test_imported",
                                     "tests/test_pythonpath.py::TestFromPythonpath::test_shared"}));
    project.expect_agreement({});
}

// Each case is checked twice: against the expected list in order, and against pytest as a set.
TEST(CollectE2E, KeywordsMarksSelectorsIgnoreAndTestpaths) {
    const Project project("collect_select");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> ids;
    };
    // f and heavy are the node-ID prefixes of the two test files under tests, and keep the table
    // short.
    const std::string f = "tests/test_select.py::";
    const std::string heavy = "tests/slow/test_heavy.py::";
    // The -k cases rely on keyword matching of the file's name as well as the test's, as the
    // comment below notes.
    const std::vector<Case> cases = {
        // testpaths: tests exists, docs does not; other/ is left out.
        {{},
         {heavy + "test_heavy", heavy + "test_light", f + "test_p[1]", f + "test_p[2]", f + "test_p2",
          f + "test_slow_alias", f + "test_fast", f + "TestX::test_y[a]", f + "TestX::test_y[b]", f + "TestX::test_z",
          f + "TestXY::test_y"}},
        // Keywords match the file's name too: "p" would select everything (".py").
        {{"-k", "test_p"}, {f + "test_p[1]", f + "test_p[2]", f + "test_p2"}},
        {{"-k", "TestX and not test_y"}, {f + "TestX::test_z"}},
        {{"-k", "test_p and not test_p2"}, {f + "test_p[1]", f + "test_p[2]"}},
        {{"-m", "slow"}, {heavy + "test_heavy", f + "test_slow_alias", f + "TestX::test_z"}},
        {{"-m", "db and not slow"},
         {f + "test_p[1]", f + "test_p[2]", f + "test_p2", f + "test_fast", f + "TestX::test_y[a]", f + "TestX::test_y[b]",
          f + "TestXY::test_y"}},
        {{f + "TestX"}, {f + "TestX::test_y[a]", f + "TestX::test_y[b]", f + "TestX::test_z"}},
        {{f + "test_p", f + "TestX::test_y"}, {f + "test_p[1]", f + "test_p[2]", f + "TestX::test_y[a]", f + "TestX::test_y[b]"}},
        {{f + "TestX::test_y[b]"}, {f + "TestX::test_y[b]"}},
        {{"tests", "--ignore", "tests/slow"},
         {f + "test_p[1]", f + "test_p[2]", f + "test_p2", f + "test_slow_alias", f + "test_fast", f + "TestX::test_y[a]",
          f + "TestX::test_y[b]", f + "TestX::test_z", f + "TestXY::test_y"}},
        {{"tests/slow", "other", "--ignore", "tests/slow/test_heavy.py"}, {"other/test_other.py::test_outside_testpaths"}},
    };
    // PrintToString names the failing case's arguments, since all cases share one test.
    for (const Case& c : cases) {
        EXPECT_THAT(project.vorn_ids(c.args), ElementsAreArray(c.ids)) << testing::PrintToString(c.args);
        std::vector<std::string> pytest_args;
        // "--ignore" and its value are joined into one argument, and i is advanced past the value
        // so it is not copied again. For example, {"tests", "--ignore", "tests/slow"} becomes
        // {"tests", "--ignore=tests/slow"}.
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            // pytest spells the ignore option with "=".
            if (c.args[i] == "--ignore") {
                pytest_args.push_back("--ignore=" + c.args[++i]);
            } else {
                pytest_args.push_back(c.args[i]);
            }
        }
        // vorn keeps its two-argument spelling while pytest gets the joined one.
        project.expect_agreement(c.args, pytest_args);
    }
    // testpaths apply only from rootdir: from inside a directory that is
    // collected instead, even one that testpaths leaves out.
    EXPECT_THAT(project.vorn_ids({"-k", "heavy and not light"}, "tests"), ElementsAreArray({heavy + "test_heavy"}));
    // Run from other, which testpaths leaves out, vorn still collects it. The IDs stay relative to
    // rootdir, so they keep the "other/" prefix.
    EXPECT_THAT(project.vorn_ids({}, "other"), ElementsAreArray({"other/test_other.py::test_outside_testpaths"}));
    project.expect_agreement({}, "other");
}

// Every ID carries a prefix from above the working directory: "a/b/" from a/b, and "a/other/" for
// "../other". So node IDs are relative to a rootdir above a/b, not to the cwd.
TEST(CollectE2E, RootdirFromSetupPy) {
    const Project project("collect_rootdir");
    EXPECT_THAT(project.vorn_ids({"tests"}, "a/b"), ElementsAreArray({"a/b/tests/test_rooted.py::test_rooted"}));
    EXPECT_THAT(project.vorn_ids({"tests", "../other"}, "a/b"),
                ElementsAreArray({"a/b/tests/test_rooted.py::test_rooted", "a/other/test_sibling.py::test_sibling"}));
    // Both root forms, one below the cwd and one beside it through "..", are compared with pytest.
    project.expect_agreement({"tests"}, "a/b");
    project.expect_agreement({"tests", "../other"}, "a/b");
}

TEST(CollectE2E, OutputFormsMessagesAndExitCodes) {
    const Project project("collect_output");
    // The warning names the file by its absolute path, while the node IDs and JSON "path" values
    // are relative.
    const std::string warning =
        "vorn: warning: skipping " + project.path("test_broken.py") + " (parse error: '(' was never closed at byte range 15..16)\n";

    // addopts holds -k "not excluded".
    ProgramResult plain = project.vorn({});
    // The plain form puts one ID per line on stdout, with the parse warning and then the summary
    // on stderr.
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "test_out.py::test_one\ntest_out.py::test_param[x]\ntest_out.py::test_param[y]\n");
    EXPECT_EQ(plain.err, warning + "vorn: collected 3 tests\n");

    // --count prints only the number, and stderr carries the warning but no summary line. The
    // count is 1, and the JSON below lists test_excluded, so this -k takes the place of addopts'
    // "not excluded" instead of being combined with it.
    ProgramResult count = project.vorn({"--count", "-k", "excluded"});
    EXPECT_EQ(count.exit_code, 0);
    EXPECT_EQ(count.out, "1\n");
    EXPECT_EQ(count.err, warning);

    // JSON lists every test file the walk found: the one that failed to parse and the empty one
    // each get an empty "tests" array. The tests are listed by plain name, and test_param is
    // absent because "one or excluded" does not match it.
    ProgramResult json = project.vorn({"--json", "-k", "one or excluded"});
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.err, warning);
    EXPECT_EQ(json.out, "[\n"
                        "  {\n"
                        "    \"path\": \"test_broken.py\",\n"
                        "    \"abs_path\": \"" + project.path("test_broken.py") + "\",\n"
                        "    \"tests\": []\n"
                        "  },\n"
                        "  {\n"
                        "    \"path\": \"test_empty.py\",\n"
                        "    \"abs_path\": \"" + project.path("test_empty.py") + "\",\n"
                        "    \"tests\": []\n"
                        "  },\n"
                        "  {\n"
                        "    \"path\": \"test_out.py\",\n"
                        "    \"abs_path\": \"" + project.path("test_out.py") + "\",\n"
                        "    \"tests\": [\n"
                        "      \"test_one\",\n"
                        "      \"test_excluded\"\n"
                        "    ]\n"
                        "  }\n"
                        "]\n");

    // An empty -k is an error, not an absent filter: exit 1 and nothing on stdout. stderr has no
    // parse warning here or in the -m case below, even where the whole project would be walked, so
    // the expression is rejected before any file warning is printed.
    ProgramResult one = project.vorn({"test_out.py::test_one", "-k", ""});
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(one.err, "vorn: invalid -k expression: unexpected end of expression\n");

    ProgramResult bad_k = project.vorn({"test_out.py", "-k", "one and"});
    EXPECT_EQ(bad_k.exit_code, 1);
    EXPECT_EQ(bad_k.out, "");
    EXPECT_EQ(bad_k.err, "vorn: invalid -k expression: unexpected end of expression\n");

    // -m expressions are parsed the same way as -k and fail with the same message, naming the
    // option.
    ProgramResult bad_m = project.vorn({"-m", "slow or"});
    EXPECT_EQ(bad_m.exit_code, 1);
    EXPECT_EQ(bad_m.out, "");
    EXPECT_EQ(bad_m.err, "vorn: invalid -m expression: unexpected end of expression\n");
}

// A directory with no test files is not an error. Only the plain form prints the "collected 0
// tests" summary; --json prints an empty array and --count prints 0, both with empty stderr.
TEST(CollectE2E, NoTestFiles) {
    TempDir dir;
    const ProgramOptions in_dir{.cwd = dir.path()};
    ProgramResult plain = run_vorn({"collect"}, in_dir);
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "vorn: collected 0 tests\n");
    ProgramResult json = run_vorn({"collect", "--json"}, in_dir);
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.out, "[]\n");
    EXPECT_EQ(json.err, "");
    ProgramResult count = run_vorn({"collect", "--count"}, in_dir);
    EXPECT_EQ(count.exit_code, 0);
    EXPECT_EQ(count.out, "0\n");
    EXPECT_EQ(count.err, "");
}

// What pytest stops on (a path that is not there, a configuration file it
// cannot read) and an interpreter that cannot be started are passed over with
// a warning that names them; the exit codes stay.
TEST(CollectE2E, WarnsAboutWhatItPassesOver) {
    // The bare pytest.ini fixes rootdir and configuration, so node IDs are relative to this
    // directory.
    TempDir dir;
    dir.write("pytest.ini", "[pytest]\n");
    dir.write("test_a.py", "def test_a(): pass\n");
    const ProgramOptions in_dir{.cwd = dir.path()};

    // The missing root is warned about and passed over, and the other root is still collected with
    // exit 0. The summary counts only what was found.
    const ProgramResult missing = run_vorn({"collect", "nosuch", "test_a.py"}, in_dir);
    EXPECT_EQ(missing.exit_code, 0);
    EXPECT_EQ(missing.out, "test_a.py::test_a\n");
    EXPECT_EQ(missing.err, "vorn: warning: skipping nosuch: No such file or directory (os error 2)\nvorn: collected 1 tests\n");
    // When no root is left, --count still succeeds and prints 0, after the warning.
    const ProgramResult none = run_vorn({"collect", "--count", "nosuch"}, in_dir);
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out, "0\n");
    EXPECT_EQ(none.err, "vorn: warning: skipping nosuch: No such file or directory (os error 2)\n");

    // An interpreter that cannot be started gives one warning, and collection goes on as if
    // --python were absent.
    const ProgramResult no_python = run_vorn({"collect", "--python", dir / "no-python"}, in_dir);
    EXPECT_EQ(no_python.exit_code, 0);
    EXPECT_EQ(no_python.out, "test_a.py::test_a\n");
    EXPECT_EQ(no_python.err, "vorn: warning: cannot run the interpreter " + dir / "no-python" +
                                 ": No such file or directory (os error 2); collecting without it\n"
                                 "vorn: collected 1 tests\n");

    TempDir broken;
    broken.write("pyproject.toml", "[tool.pytest.ini_options\naddopts = \"-x\"\n");
    broken.write("test_b.py", "def test_b(): pass\n");
    const ProgramResult bad_toml = run_vorn({"collect"}, {.cwd = broken.path()});
    EXPECT_EQ(bad_toml.exit_code, 0);
    EXPECT_EQ(bad_toml.out, "test_b.py::test_b\n");
    EXPECT_THAT(bad_toml.err, testing::MatchesRegex("vorn: warning: " + broken.path() +
                                                    "/pyproject\\.toml is not valid TOML \\(.* at line 1, column [0-9]+\\); "
                                                    "passed over\nvorn: collected 1 tests\n"));
    // pytest stops on both: a usage error.
    const std::vector<std::string> pytest{test_python(), "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"};
    // Exit code 4 is pytest's usage error, given for both the missing path and the broken
    // pyproject.toml. vorn exits 0 on the same inputs.
    std::vector<std::string> with_missing = pytest;
    with_missing.push_back("nosuch");
    EXPECT_EQ(run_program(with_missing, {.cwd = dir.path()}).exit_code, 4);
    EXPECT_EQ(run_program(pytest, {.cwd = broken.path()}).exit_code, 4);
}

TEST(CollectE2E, NamesThatAreNotUtf8) {
    // The 0xff and 0xfe bytes make both file names invalid UTF-8, and the second file holds a
    // syntax error.
    TempDir dir;
    dir.write("pytest.ini", "[pytest]\n");
    dir.write("test_ok.py", "def test_ok(): pass\n");
    dir.write("test_\xff.py", "def test_hidden(): pass\n");
    dir.write("test_\xfe.py", "def broken(:\n");
    // The walk passes such names over...
    ProgramResult walked = run_vorn({"collect"}, ProgramOptions{.cwd = dir.path()});
    // The walk passes over both invalid names, so neither test_hidden nor the second file's parse
    // error appears, and only one test is counted.
    EXPECT_EQ(walked.out, "test_ok.py::test_ok\n");
    EXPECT_EQ(walked.err, "vorn: collected 1 tests\n");
    // ...and a file root with such a name is shown lossily.
    ProgramResult named = run_vorn({"collect", "test_\xff.py", "test_\xfe.py"}, ProgramOptions{.cwd = dir.path()});
    EXPECT_EQ(named.exit_code, 0);
    EXPECT_EQ(named.out, "test_\xef\xbf\xbd.py::test_hidden\n");
    // HasSubstr is used because the parse error's wording after "parse error: " is not pinned
    // here.
    EXPECT_THAT(named.err, HasSubstr("vorn: warning: skipping " + dir.path() + "/test_\xef\xbf\xbd.py (parse error: "));
}

TEST(CollectE2E, UnreadableCurrentDirectory) {
    // The project sits in proj, beside the directory that is removed, so only the working
    // directory is missing and the project itself stays intact.
    TempDir dir;
    dir.write("proj/pytest.ini", "[pytest]\n");
    dir.write("proj/test_a.py", "def test_a(): pass\n");
    // gone must exist before the shell can cd into it and remove it.
    make_dirs(dir / "gone");
    // The shell enters a directory and removes it before vorn starts there.
    const ProgramResult result = run_program(
        {"sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" collect \"$3\"", "sh", dir / "gone", vorn_executable(),
         dir / "proj"});
    // With an explicit root, vorn succeeds without a readable working directory. The ID stays
    // relative to proj, where pytest.ini fixes the rootdir.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "test_a.py::test_a\n");
}

}  // namespace
}  // namespace vorn::test
