// Module and class discovery through collect_tests on small projects: gates
// in their order, dropped names, ids, imported tests and their order, class
// selection, bases across modules, nested classes and combined ids.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector_test_util.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Prefix for sources whose decorators need pytest.
const char* const kPytest = "import pytest\n";

// Locally defined tests come first in source order, then imported ones; TestZ and test_alias are
// taken under their local names, while a_helper, TestCase and Base add nothing.
TEST(ModuleDiscovery, FixedOrderLocalThenRunTestThenImported) {
    TempDir dir;
    dir.write("shared.py", "def test_shared(): pass\ndef test_c(): pass\nclass TestK:\n    def test_k(self): pass\n");
    dir.write("test_m.py",
              "import unittest\n"
              "from shared import test_shared as test_alias, test_c, TestK as TestZ\n"
              "from shared import test_shared as a_helper\n"
              "from unittest import TestCase\n"
              "def test_b(): pass\n"
              "class TestA:\n    def test_x(self): pass\n"
              "def helper(): pass\n"
              "Base = unittest.TestCase\n"
              "def test_c(): pass\n");
    // test_c, imported and then defined again, is listed once at its local definition, and TestZ
    // comes before test_alias although the import names them the other way round.
    const TestTable table = collect_dir(dir.path());
    EXPECT_THAT(table.at("test_m.py"),
                ElementsAre("test_b", "TestA::test_x", "test_c", "TestZ::test_k", "test_alias"));
}

// A parametrize over two values gives [1] and [2]; the ids stay bare when other values cannot be
// listed statically, as for the parametrized fixture fp in test_g or the anyio mark on test_any,
// while test_h, which parametrizes fp itself, keeps its ids.
TEST(ModuleDiscovery, ParametrizeIdsAndDynamicFlags) {
    TempDir dir;
    dir.write("a/test_p.py", std::string(kPytest) +
                                 "@pytest.mark.parametrize('x', [1, 2])\ndef test_f(x): pass\n"
                                 "def test_plain(): pass\n"
                                 "@pytest.fixture(params=[1, 2])\ndef fp(): pass\n"
                                 "@pytest.mark.parametrize('x', [1, 2])\ndef test_g(x, fp): pass\n"
                                 "@pytest.mark.parametrize('fp', [1, 2])\ndef test_h(fp): pass\n"
                                 "@pytest.mark.anyio\n@pytest.mark.parametrize('x', [1, 2])\ndef test_any(x): pass\n");
    // With this hook in b/conftest.py, test_f in b/ gets no ids, while the same test in a/ keeps
    // them.
    dir.write("b/conftest.py", "def pytest_generate_tests(metafunc): pass\n");
    dir.write("b/test_q.py", std::string(kPytest) +
                                 "@pytest.mark.parametrize('x', [1, 2])\ndef test_f(x): pass\ndef test_plain(): pass\n");
    const TestTable table = collect_dir(dir.path());
    EXPECT_THAT(table.at("a/test_p.py"),
                ElementsAre("test_f[1]", "test_f[2]", "test_plain", "test_g", "test_h[1]", "test_h[2]", "test_any"));
    EXPECT_THAT(table.at("b/test_q.py"), ElementsAre("test_f", "test_plain"));
}

TEST(ModuleDiscovery, IgnoreGatesOfConftests) {
    TempDir dir;
    // A lone '[' pattern does not keep '*_slow.py' from matching.
    dir.write("conftest.py", "collect_ignore_glob = ['[', '*_slow.py']\n");
    // Entries are relative to this conftest's directory: test_x.py drops a/test_x.py and b drops
    // the whole of a/b.
    dir.write("a/conftest.py", "collect_ignore = ['test_x.py', '.', 'b']\n");
    dir.write("a/test_x.py", "def test_1(): pass\n");
    // collect_ignore inside a test module itself has no effect.
    dir.write("a/test_y.py", "collect_ignore = ['test_y.py']\ndef test_2(): pass\n");
    dir.write("a/b/test_one_slow.py", "def test_3(): pass\n");
    dir.write("a/b/test_z.py", "def test_4(): pass\n");
    const TestTable table = collect_dir(dir.path());
    // An ignored file still has a row, empty, so at() finds it.
    EXPECT_THAT(table.at("a/test_x.py"), IsEmpty());
    EXPECT_THAT(table.at("a/test_y.py"), ElementsAre("test_2"));  // "." names the conftest's own directory
    EXPECT_THAT(table.at("a/b/test_one_slow.py"), IsEmpty());
    EXPECT_THAT(table.at("a/b/test_z.py"), IsEmpty());  // "b" names a directory
}

// Without an interpreter every skip and importorskip is ignored, whether in a conftest, at module
// level or in a helper called at import; with one, each of these modules loses all its tests,
// while importorskip of an importable module keeps them.
TEST(ModuleDiscovery, ProbeGatesNeedAnInterpreter) {
    TempDir dir;
    dir.write("skipped/conftest.py", "import pytest\npytest.importorskip('vorn_missing_module')\n");
    dir.write("skipped/test_s.py", "def test_s(): pass\n");
    dir.write("test_skip_call.py", "import pytest\npytest.skip('no')\ndef test_k(): pass\n");
    dir.write("helpers.py", "import pytest\ndef need_db():\n    pytest.skip('no db')\n");
    dir.write("test_called.py", "from helpers import need_db\nneed_db()\ndef test_c(): pass\n");
    dir.write("test_ok.py", "import pytest\njson = pytest.importorskip('json')\ndef test_o(): pass\n");
    const TestTable without = collect_dir(dir.path());
    EXPECT_THAT(without.at("skipped/test_s.py"), ElementsAre("test_s"));
    EXPECT_THAT(without.at("test_skip_call.py"), ElementsAre("test_k"));
    EXPECT_THAT(without.at("test_called.py"), ElementsAre("test_c"));
    // The same project read again, this time with an interpreter to probe.
    const TestTable with = collect_dir(dir.path(), {}, test_python());
    EXPECT_THAT(with.at("skipped/test_s.py"), IsEmpty());
    EXPECT_THAT(with.at("test_skip_call.py"), IsEmpty());
    EXPECT_THAT(with.at("test_called.py"), IsEmpty());
    EXPECT_THAT(with.at("test_ok.py"), ElementsAre("test_o"));
}

// Both branches of a try/except ImportError guard count; sys.platform tests and functions
// returning them are read as linux; an unreadable condition keeps its body, a function returning
// False drops it, and del removes a test.
TEST(ModuleDiscovery, GuardsAndDeletedNames) {
    TempDir dir;
    dir.write("test_g.py",
              "import sys\n"
              "try:\n    import vorn_missing_module\n    HAVE = True\nexcept ImportError:\n    HAVE = False\n"
              "if HAVE:\n    def test_needs(): pass\n    def test_also(): pass\nelse:\n    def test_fallback(): pass\n"
              "def test_also(): pass\n"
              "def on_windows():\n    return sys.platform == 'win32'\n"
              "def on_linux():\n    return sys.platform == 'linux'\n"
              "def unknown():\n    return FLAG\n"
              "def never():\n    return False\n"
              "if on_windows():\n    def test_windows_call(): pass\n"
              "if on_linux():\n    def test_linux_call(): pass\n"
              "if unknown():\n    def test_unknown_call(): pass\n"
              "if never():\n    def test_never_call(): pass\n"
              "if sys.platform == 'win32':\n    def test_windows(): pass\n"
              "if sys.platform.startswith('linux'):\n    def test_linux(): pass\n"
              "def test_gone(): pass\n"
              "del test_gone\n");
    // test_also, defined in the guarded branch and again below, sits at its later definition.
    EXPECT_THAT(collect_dir(dir.path()).at("test_g.py"),
                ElementsAre("test_needs", "test_fallback", "test_also", "test_linux_call", "test_unknown_call",
                            "test_linux"));
    // With an interpreter the guarded import is found missing, so test_needs goes and only the
    // else branch remains.
    EXPECT_THAT(collect_dir(dir.path(), {}, test_python()).at("test_g.py"),
                ElementsAre("test_fallback", "test_also", "test_linux_call", "test_unknown_call", "test_linux"));
}

// A mark bound to a name in another module still selects; pytest_plugins in a conftest supplies
// the fixture pf, whose parameters leave test_c bare, and a listed module that does not exist is
// passed over.
TEST(ModuleDiscovery, MarkExpressionAndPluginScope) {
    TempDir dir;
    dir.write("plugin_marks.py", "import pytest\nslow = pytest.mark.slow\n");
    dir.write("myplugin.py", "import pytest\n@pytest.fixture(params=[1, 2])\ndef pf(): pass\n");
    dir.write("conftest.py", "pytest_plugins = ['myplugin', 'not_there']\n");
    dir.write("test_m.py",
              "import pytest\nfrom plugin_marks import slow\n"
              "@slow\ndef test_a(): pass\n"
              "@pytest.mark.fast\ndef test_b(): pass\n"
              "@pytest.mark.parametrize('x', [1, 2])\ndef test_c(x, pf): pass\n"
              "class TestK:\n    @slow\n    def test_k(self): pass\n    def test_l(self): pass\n");
    // Marks apply per method, so only test_k of TestK is selected.
    EXPECT_THAT(collect_dir(dir.path(), {}, std::nullopt, "slow").at("test_m.py"), ElementsAre("test_a", "TestK::test_k"));
    EXPECT_THAT(collect_dir(dir.path(), {}, std::nullopt, "not slow").at("test_m.py"),
                ElementsAre("test_b", "test_c", "TestK::test_l"));
}

// What attribute lookup finds on a class decides whether pytest takes it: a
// __test__ or a constructor along the bases that vorn can read drops it; a
// base it cannot read leaves the class in, since that base might say either.
TEST(ClassDiscovery, TestFlagsConstructorsAndWrappedMembers) {
    // name labels a failing case; expected lists the ids in collection order and is empty when the
    // class is dropped.
    const struct {
        const char* name;
        const char* source;  // after "import unittest, dataclasses\nfrom external import Unknown\n"
        std::vector<std::string> expected;
    } cases[] = {
        {"an own __test__ false", "class TestA:\n    __test__ = False\n    def test_a(self): pass\n", {}},
        {"a falsy literal", "class TestA:\n    __test__ = 0\n    def test_a(self): pass\n", {}},
        {"a __test__ that is not a literal", "class TestA:\n    __test__ = FLAG\n    def test_a(self): pass\n",
         {"TestA::test_a"}},
        {"__test__ true takes any name", "class Check:\n    __test__ = True\n    def test_a(self): pass\n",
         {"Check::test_a"}},
        {"only the literal True takes any name", "class Check:\n    __test__ = 1\n    def test_a(self): pass\n", {}},
        {"inherited false through two bases",
         "class B:\n    __test__ = False\nclass M(B): pass\nclass TestA(M):\n    def test_a(self): pass\n", {}},
        {"an unreadable base first leaves it open",
         "class B:\n    __test__ = False\nclass TestA(Unknown, B):\n    def test_a(self): pass\n", {"TestA::test_a"}},
        {"object is read as empty",
         "class B:\n    __test__ = False\nclass M(object): pass\nclass TestA(M, B):\n    def test_a(self): pass\n", {}},
        {"an inherited constructor",
         "class B:\n    def __init__(self): pass\nclass TestA(B):\n    def test_a(self): pass\n", {}},
        {"a constructor after an unreadable base still counts",
         "class B:\n    def __new__(cls): pass\nclass TestA(Unknown, B):\n    def test_a(self): pass\n", {}},
        {"an unreadable base alone", "class TestA(Unknown):\n    def test_a(self): pass\n", {"TestA::test_a"}},
        {"a unittest class with a constructor and a false flag in a base",
         "class B(unittest.TestCase):\n    __test__ = False\nclass TestA(B):\n    def __init__(self, n): pass\n"
         "    def test_a(self): pass\nclass TestC(unittest.TestCase):\n    def __init__(self, n): pass\n"
         "    def test_c(self): pass\n",
         {"TestC::test_c"}},
        {"dataclass forms",
         "@dataclasses.dataclass\nclass TestA:\n    def test_a(self): pass\n"
         "@dataclasses.dataclass(order=True)\nclass TestB:\n    def test_b(self): pass\n"
         "@dataclasses.dataclass(init=False)\nclass TestC:\n    def test_c(self): pass\n"
         "@dataclasses.dataclass(init=False, frozen=True)\nclass TestD:\n    def test_d(self): pass\n"
         "@dataclasses.dataclass(init=False, eq=False)\nclass TestE:\n    def test_e(self): pass\n"
         "@dataclasses.dataclass(init=FLAG)\nclass TestF:\n    def test_f(self): pass\n"
         "@dataclasses.dataclass\nclass Base: pass\nclass TestG(Base):\n    def test_g(self): pass\n",
         {"TestD::test_d", "TestE::test_e", "TestF::test_f"}},
        {"wrapped members",
         "import functools\nclass TestA:\n    @classmethod\n    def test_c(cls): pass\n"
         "    @property\n    def test_p(self): pass\n    @test_p.setter\n    def test_p(self, v): pass\n"
         "    @functools.cached_property\n    def test_cp(self): pass\n    @staticmethod\n    def test_s(): pass\n"
         "    @other\n    def test_o(self): pass\n",
         {"TestA::test_s", "TestA::test_o"}},
        {"a unittest class binds its classmethods and has no nested tests",
         "class TestU(unittest.TestCase):\n    @classmethod\n    def test_c(cls): pass\n"
         "    @property\n    def test_p(self): pass\n    class TestN:\n        def test_n(self): pass\n",
         {"TestU::test_c"}},
        {"a property shadows a base's test",
         "class TestB:\n    def test_x(self): pass\nclass TestA(TestB):\n    @property\n    def test_x(self): pass\n",
         {"TestB::test_x"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Each case gets a fresh directory behind the same two import lines, so nothing of one
        // case reaches the next.
        dir.write("test_c.py", std::string("import unittest, dataclasses\nfrom external import Unknown\n") + c.source);
        EXPECT_EQ(collect_dir(dir.path()).at("test_c.py"), c.expected) << c.name;
    }
}

// Plain classes take test-prefixed methods, and a class with __init__ is dropped together with its
// nested class; unittest classes are taken under any name and despite __init__, with setup_test
// left out.
TEST(ClassDiscovery, SelectionRules) {
    TempDir dir;
    dir.write("test_c.py",
              "import unittest\nfrom unittest import TestCase\n"
              "class TestInit:\n    def __init__(self): pass\n    def test_a(self): pass\n"
              "    class TestNested:\n        def test_n(self): pass\n"
              "class Whatever(TestCase):\n    def __init__(self): pass\n    def testFoo(self): pass\n"
              "    def test_bar(self): pass\n    def setup_test(self): pass\n    def test(self): pass\n"
              "class Other(unittest.TestCase):\n    def test_o(self): pass\n"
              "class TestPlain:\n    def check_x(self): pass\n    def test_y(self): pass\n");
    // A unittest class's methods come by name, as unittest's loader lists them.
    EXPECT_THAT(collect_dir(dir.path()).at("test_c.py"),
                ElementsAre("Whatever::test", "Whatever::testFoo", "Whatever::test_bar", "Other::test_o",
                            "TestPlain::test_y"));
    // python_functions changes the prefix for plain classes only: TestPlain now yields check_x and
    // the unittest classes are unchanged.
    EXPECT_THAT(collect_dir(dir.path(), {{"python_functions", {"check"}}}).at("test_c.py"),
                ElementsAre("Whatever::test", "Whatever::testFoo", "Whatever::test_bar", "Other::test_o",
                            "TestPlain::check_x"));
}

// A base may come through a relative import, a dotted name or another module's import of it, and
// Right's parametrize mark is read although mixins.py never imports pytest.
TEST(ClassDiscovery, InheritanceAcrossModules) {
    TempDir dir;
    dir.write("base/__init__.py", "");
    dir.write("base/common.py", "class Root:\n    def test_root(self): pass\n");
    dir.write("base/mixins.py",
              "from .common import Root\n"
              "class Left(Root):\n    def test_left(self): pass\n"
              "class Right(Root):\n    def test_right(self): pass\n    def test_left(self): pass\n"
              "    @pytest.mark.parametrize('r', [1])\n    def test_root(self, r): pass\n");
    // TestCycle and TestCycle2 name each other as bases; each still yields its own test and the
    // other's, inherited first.
    dir.write("test_i.py",
              "from base.mixins import Left, Right\nimport base.mixins\n"
              "class TestA:\n    def test_one(self): pass\n    def test_two(self): pass\n"
              "class TestB(TestA):\n    def test_two(self): pass\n"
              "class TestDiamond(Left, Right):\n    def test_own(self): pass\n"
              "class TestDotted(base.mixins.Right):\n    pass\n"
              "class TestCycle(TestCycle2):\n    def test_c1(self): pass\n"
              "class TestCycle2(TestCycle):\n    def test_c2(self): pass\n");
    EXPECT_THAT(collect_dir(dir.path()).at("test_i.py"),
                ElementsAre("TestA::test_one", "TestA::test_two",
                            // Inherited methods first: the classes of Python's order
                            // from the last, each name from the first class that has it.
                            "TestB::test_one", "TestB::test_two",
                            // Python's order: TestDiamond, Left, Right, Root; Right's
                            // test_root hides Root's, Left's test_left Right's.
                            "TestDiamond::test_right", "TestDiamond::test_root[1]", "TestDiamond::test_left",
                            "TestDiamond::test_own", "TestDotted::test_right", "TestDotted::test_left",
                            "TestDotted::test_root[1]", "TestCycle::test_c2", "TestCycle::test_c1",
                            "TestCycle2::test_c1", "TestCycle2::test_c2"));
}

// Chains of bases far longer than a stack could follow one call per base:
// a constructor or a test at the root reaches the end of its chain.
TEST(ClassDiscovery, LongChainsOfBases) {
    TempDir dir;
    std::string source =
        "class Root:\n    def test_root(self): pass\n"
        "class Init:\n    def __init__(self): pass\n    def test_init(self): pass\n";
    // Each iteration adds one class to each of two chains, so TestA is 30001 bases away from Root
    // and TestB as far from Init.
    const int length = 30000;
    for (int i = 0; i < length; ++i) {
        const std::string n = std::to_string(i);
        const std::string previous = std::to_string(i - 1);
        // A0 and B0 take the roots; every later class names the one made just before it.
        source += "class A" + n + "(" + (i == 0 ? "Root" : "A" + previous) + "):\n    pass\n";
        source += "class B" + n + "(" + (i == 0 ? "Init" : "B" + previous) + "):\n    pass\n";
    }
    const std::string last = std::to_string(length - 1);
    source += "class TestA(A" + last + "):\n    pass\nclass TestB(B" + last + "):\n    pass\n";
    dir.write("test_chain.py", source);
    // TestB inherits Init's constructor and is dropped, so only TestA's inherited test remains.
    EXPECT_THAT(collect_dir(dir.path()).at("test_chain.py"), ElementsAre("TestA::test_root"));
}

// What one class works out is kept for the others: a nested class that
// shares its name with a module-level one keeps its own bases, and a base
// class shared by two test modules gives both their tests.
TEST(ClassDiscovery, ClassesWorkedOutOnceKeepTheirOwnBases) {
    TempDir dir;
    dir.write("helpers.py", "class Shared:\n    def test_shared(self): pass\n");
    dir.write("test_one.py",
              "from helpers import Shared\n"
              "class Base:\n    def test_base(self): pass\n"
              "class TestX:\n    def test_top(self): pass\n"
              "class TestOuter:\n    class TestX(Base):\n        def test_inner(self): pass\n"
              "class TestS(Shared):\n    pass\n");
    dir.write("test_two.py", "from helpers import Shared\nclass TestT(Shared):\n    pass\n");
    const TestTable table = collect_dir(dir.path());
    // The nested TestX gets Base's test and the module-level TestX keeps only its own;
    // UnorderedElementsAre leaves their relative order open.
    EXPECT_THAT(table.at("test_one.py"),
                testing::UnorderedElementsAre("TestX::test_top", "TestOuter::TestX::test_inner",
                                              "TestOuter::TestX::test_base", "TestS::test_shared"));
    EXPECT_THAT(table.at("test_two.py"), ElementsAre("TestT::test_shared"));
}

TEST(ClassDiscovery, ClassAndMethodIds) {
    TempDir dir;
    // Class and method parameters join in one id with '-'; TestChild's inherited methods get no
    // ids from TestP's class mark, usefixtures of the parametrized fx leaves test_u bare, and a
    // nested class adds its own segment with ::.
    dir.write("test_ids.py", std::string(kPytest) +
                                 "@pytest.mark.parametrize('c', ['c1', 'c2'])\n"
                                 "class TestP:\n"
                                 "    @pytest.mark.parametrize('m', ['m1', 'm2'])\n    def test(self, c, m): pass\n"
                                 "    def test_plain(self, c): pass\n"
                                 "class TestChild(TestP):\n    def test_child(self): pass\n"
                                 "@pytest.fixture(params=[1, 2])\ndef fx(): pass\n"
                                 "@pytest.mark.usefixtures('fx')\n"
                                 "class TestUse:\n    @pytest.mark.parametrize('m', ['m1', 'm2'])\n"
                                 "    def test_u(self, m): pass\n"
                                 "class TestOuter:\n    class TestInner:\n"
                                 "        @pytest.mark.parametrize('z', [1, 2])\n        def test_z(self, z): pass\n");
    EXPECT_THAT(collect_dir(dir.path()).at("test_ids.py"),
                // The method's parametrization applies before the class's, so
                // its cases vary slowest.
                ElementsAre("TestP::test[m1-c1]", "TestP::test[m1-c2]", "TestP::test[m2-c1]", "TestP::test[m2-c2]",
                            "TestP::test_plain[c1]", "TestP::test_plain[c2]", "TestChild::test",
                            "TestChild::test_plain", "TestChild::test_child", "TestUse::test_u",
                            "TestOuter::TestInner::test_z[1]", "TestOuter::TestInner::test_z[2]"));
}

TEST(ClassDiscovery, OuterMarksDoNotReachNestedClasses) {
    TempDir dir;
    dir.write("test_n.py", std::string(kPytest) +
                               "@pytest.mark.slow\nclass TestOuter:\n    def test_o(self): pass\n"
                               "    class TestInner:\n        def test_z(self): pass\n");
    // Selecting slow keeps TestOuter's test_o only.
    EXPECT_THAT(collect_dir(dir.path(), {}, std::nullopt, "slow").at("test_n.py"), ElementsAre("TestOuter::test_o"));
}

// A module that fails to parse keeps an empty row, and exactly one warning line is printed for it.
TEST(Driver, FailedParseStaysWithoutTests) {
    TempDir dir;
    dir.write("test_bad.py", "def test_a(:\n");
    // The good module is collected normally beside the broken one.
    dir.write("test_good.py", "def test_a(): pass\n");
    testing::internal::CaptureStderr();
    const TestTable table = collect_dir(dir.path());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(table.at("test_bad.py"), IsEmpty());
    EXPECT_THAT(table.at("test_good.py"), ElementsAre("test_a"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace vorn::test
