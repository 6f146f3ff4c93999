// Function and class records: parameters and usefixtures, parametrize
// argument names, skip calls, the static result of a one-line return, and
// class bodies (bases, members, fixtures, constructors).
#include "collector/definitions.h"

#include <gtest/gtest.h>

#include "analyzed.h"
#include "support/parsed_source.h"

namespace vorn {
namespace {

// Each case runs its source through analyzed_records, which keeps only the def, class and fixture
// lines of the module's text form; the expected strings list top-level records in name order, not
// source order, as the skip case shows (test_if comes first in the source but test_certain first
// in the result). A record lists only the parameters pytest would fill from fixtures, followed by
// the usefixtures names: in the second case, test_a(a, b=1, /, c=2, *, d, e=3) keeps only d, since
// a and b are positional-only and c and e have defaults.
const test::SourceCase kFunctionCases[] = {
    {"parameters of every kind, then usefixtures",
     "@pytest.mark.usefixtures('db')\n"
     "def test_a(self, x, *args, y, **kwargs): pass\n",
     "def test_a(self, x, y, db) marks=[usefixtures]\n"},
    {"only what pytest asks fixtures for: neither positional-only nor defaulted parameters",
     "def test_a(a, b=1, /, c=2, *, d, e=3): pass\n"
     "def test_b(a, /, b, c=1, *, d=None, e): pass\n",
     "def test_a(d)\n"
     "def test_b(b, e)\n"},
    {"mock patches that pass their mock take the first names",
     "@patch('a.b')\n"
     "@mock.patch.object(A, 'b')\n"
     "@patch('a.c', new=1)\n"
     "@unittest.mock.patch('a.d', None)\n"
     "@patch.object(A, 'c', 2)\n"
     "@patch.dict('os.environ')\n"
     "@patch('a.e', **options)\n"
     "def test_a(m1, m2, fixture): pass\n",
     "def test_a(fixture) decorators=[patch, patch, patch]\n"},
    {"argument names split at commas and trimmed",
     "@pytest.mark.parametrize('a, b', [(1, 2)])\n"
     "def test_a(a, b): pass\n",
     "def test_a(a, b) argnames=[a, b] marks=[parametrize] ids=[1-2]\n"},
    {"argument names as a tuple; non-strings skipped",
     "@pytest.mark.parametrize(('a', 'b', c), [(1, 2, 3)])\n"
     "def test_a(a, b): pass\n",
     "def test_a(a, b) argnames=[a, b] marks=[parametrize] ids=[1-2-3]\n"},
    {"argument names of stacked decorators in decorator order",
     "@pytest.mark.parametrize('x', [1])\n"
     "@pytest.mark.parametrize('y', [2])\n"
     "def test_a(x, y): pass\n",
     "def test_a(x, y) argnames=[x, y] marks=[parametrize, parametrize] ids=[2-1]\n"},
    {"empty pieces name nothing: c, takes each tuple whole",
     "@pytest.mark.parametrize('a,,b', [(1, 2)])\n"
     "@pytest.mark.parametrize('c,', [(4, 5)])\n"
     "def test_a(): pass\n",
     "def test_a() argnames=[a, \"\", b, c, \"\"] marks=[parametrize, parametrize] ids=[c0-1-2]\n"},
    {"Unicode white space is trimmed",
     "@pytest.mark.parametrize('\\u3000a\\u00a0,\\tb\\u2029', [(1, 2)])\n"
     "def test_a(): pass\n",
     "def test_a() argnames=[a, b] marks=[parametrize] ids=[1-2]\n"},
    {"an alias adds its argument names, keywords and names add none",
     "params = pytest.mark.parametrize('x', [1])\n"
     "@params\n"
     "@pytest.mark.parametrize(argnames='y', argvalues=[2])\n"
     "@pytest.mark.parametrize(names, [3])\n"
     "@pytest.mark.parametrize()\n"
     "def test_a(x): pass\n",
     "def test_a(x) argnames=[x] marks=[parametrize, parametrize, parametrize] ids=dynamic\n"},
    {"skip counts in with blocks, try bodies and final blocks, not under unknown tests or in handlers",
     "def test_if():\n"
     "    if cond:\n"
     "        pytest.skip('no')\n"
     "def test_elif():\n"
     "    if a:\n"
     "        pass\n"
     "    elif b:\n"
     "        skip()\n"
     "def test_else():\n"
     "    if a:\n"
     "        pass\n"
     "    else:\n"
     "        x.y.skip('r')\n"
     "def test_with():\n"
     "    with ctx:\n"
     "        pytest.skip()\n"
     "def test_try():\n"
     "    try:\n"
     "        import x\n"
     "    except ImportError:\n"
     "        pytest.skip('x')\n"
     "def test_finally():\n"
     "    try:\n"
     "        pass\n"
     "    finally:\n"
     "        pytest.skip()\n"
     "def test_try_body():\n"
     "    try:\n"
     "        pytest.skip()\n"
     "    except ValueError:\n"
     "        pass\n"
     "def test_certain():\n"
     "    if sys.platform == 'win32':\n"
     "        pass\n"
     "    elif True:\n"
     "        skip()\n"
     "def test_certain_else():\n"
     "    if os.name == 'nt':\n"
     "        pass\n"
     "    else:\n"
     "        skip()\n"
     "def test_false_branch():\n"
     "    if False:\n"
     "        skip()\n",
     "def test_certain() skip\n"
     "def test_certain_else() skip\n"
     "def test_elif()\n"
     "def test_else()\n"
     "def test_false_branch()\n"
     "def test_finally() skip\n"
     "def test_if()\n"
     "def test_try()\n"
     "def test_try_body() skip\n"
     "def test_with() skip\n"},
    {"skip in loops, nested functions and expressions does not count",
     "def test_loop():\n"
     "    for x in y:\n"
     "        pytest.skip()\n"
     "    while z:\n"
     "        pytest.skip()\n"
     "def test_nested():\n"
     "    def inner():\n"
     "        pytest.skip()\n"
     "def test_assigned():\n"
     "    result = pytest.skip()\n"
     "    return pytest.skip()\n"
     "def test_called_result():\n"
     "    pytest.skip()()\n",
     "def test_assigned()\n"
     "def test_called_result()\n"
     "def test_loop()\n"
     "def test_nested()\n"},
    {"the static result of a body that is one return",
     "def on_windows():\n"
     "    return sys.platform == 'win32'\n"
     "def on_linux():\n"
     "    return sys.platform.startswith('linux')\n"
     "def documented():\n"
     "    '''Docs.'''\n"
     "    return sys.platform.startswith('linux')\n"
     "def bare():\n"
     "    return\n"
     "def literal():\n"
     "    return True\n"
     "async def coroutine():\n"
     "    return os.name == 'posix'\n",
     "def bare()\n"
     "def coroutine() result=true\n"
     "def documented()\n"
     "def literal() result=true\n"
     "def on_linux() result=true\n"
     "def on_windows() result=false\n"},
};

// Class records print the class line and then indented member lines, one level deeper per nested
// class. In the first case Generic[T] prints as Generic, make_base() and *mixins leave no name but
// make the class computed-base, and the metaclass keyword is not a base.
const test::SourceCase kClassCases[] = {
    {"bases with a dotted text",
     "class TestA(Base, mod.sub.Base, Generic[T], make_base(), *mixins, metaclass=Meta):\n"
     "    pass\n",
     "class TestA(Base, mod.sub.Base, Generic) computed-base\n"},
    {"a constructor is also a member",
     "class TestA:\n"
     "    def __init__(self): pass\n"
     "    def test_a(self): pass\n"
     "class TestB:\n"
     "    async def __new__(cls): pass\n",
     "class TestA constructor\n"
     "  def __init__()\n"
     "  def test_a()\n"
     "class TestB constructor\n"
     "  def __new__()\n"},
    {"a call assigned to one name is a generated test; a literal is data",
     "class TestA:\n"
     "    test_gen = make_test(1)\n"
     "    test_x = y = make_test(2)\n"
     "    a, b = make_pair()\n"
     "    test_value = 1\n"
     "    test_attr = module.attribute\n"
     "    self.test_z = make()\n",
     "class TestA\n"
     "  def test_gen() ids=dynamic\n"
     "  def test_value() data\n"},
    {"class usefixtures reach every method but not generated tests",
     "@pytest.mark.usefixtures('db')\n"
     "@pytest.mark.slow\n"
     "@my_decorator\n"
     "class TestA:\n"
     "    @pytest.mark.usefixtures('tmp')\n"
     "    def test_a(self, x): pass\n"
     "    test_gen = make()\n",
     "class TestA usefixtures=[db] marks=[usefixtures, slow]\n"
     "  def test_a(x, tmp, db) marks=[usefixtures]\n"
     "  def test_gen() ids=dynamic\n"},
    {"class-level parametrization",
     "@pytest.mark.parametrize('c', ['c1', 'c2'])\n"
     "class TestA:\n"
     "    @pytest.mark.parametrize('m', ['m1', 'm2'])\n"
     "    def test_a(self, c, m): pass\n",
     "class TestA marks=[parametrize] ids=[c1, c2] argnames=[c]\n"
     "  def test_a(c, m) argnames=[m] marks=[parametrize] ids=[m1, m2]\n"},
    {"a class's pytestmark applies before its decorators",
     "@pytest.mark.parametrize('d', ['d1'])\n"
     "@pytest.mark.usefixtures('late')\n"
     "class TestA:\n"
     "    pytestmark = [pytest.mark.parametrize('p', ['p1', 'p2']), pytest.mark.usefixtures('early')]\n"
     "    def test_a(self, d, p): pass\n",
     "class TestA usefixtures=[early, late] marks=[parametrize, usefixtures, parametrize, usefixtures] "
     "ids=[p1-d1, p2-d1] argnames=[p, d]\n"
     "  def test_a(d, p, late)\n"},
    {"a method's bound first parameter is no fixture, a staticmethod's first parameter is",
     "class TestA:\n"
     "    def test_a(this, x): pass\n"
     "    @staticmethod\n"
     "    def test_s(x): pass\n"
     "    @classmethod\n"
     "    def test_c(cls, y): pass\n"
     "    @patch('a.b')\n"
     "    def test_p(self, m, z): pass\n"
     "    def test_none(): pass\n"
     "    @pytest.fixture\n"
     "    def fx(self, tmp_path): pass\n",
     "class TestA\n"
     "  def test_a(x)\n"
     "  def test_s(x) decorators=[staticmethod]\n"
     "  def test_c(y) decorators=[classmethod] classmethod\n"
     "  def test_p(z) decorators=[patch]\n"
     "  def test_none()\n"
     "  fixture fx(tmp_path)\n"},
    {"the last member of a name wins, methods and classes alike",
     "class TestA:\n"
     "    def test_a(self): pass\n"
     "    def test_b(self): pass\n"
     "    class test_a:\n"
     "        pass\n"
     "    def test_c(self): pass\n"
     "    def test_b(self, again): pass\n",
     "class TestA\n"
     "  class test_a\n"
     "  def test_c()\n"
     "  def test_b(again)\n"},
    {"fixture methods go to the class fixtures, not the members",
     "class TestA:\n"
     "    @pytest.fixture\n"
     "    def resource(self, tmp_path): pass\n"
     "    @pytest.fixture(name='db', params=[1], autouse=True)\n"
     "    def make_db(self): pass\n"
     "    @pytest.fixture\n"
     "    def __init__(self): pass\n",
     "class TestA constructor\n"
     "  fixture __init__()\n"
     "  fixture db() params autouse\n"
     "  fixture resource(tmp_path)\n"},
    {"blocks of the class body count where they may run",
     "class TestA:\n"
     "    if sys.platform == 'linux':\n"
     "        def test_if(self): pass\n"
     "    else:\n"
     "        def test_else(self): pass\n"
     "    if sys.platform == 'win32':\n"
     "        def test_windows(self): pass\n"
     "    elif __name__ != '__main__':\n"
     "        def test_elif(self): pass\n"
     "    if flag:\n"
     "        def test_unknown(self): pass\n"
     "    try:\n"
     "        def test_try(self): pass\n"
     "    except Exception:\n"
     "        def test_handler(self): pass\n"
     "    else:\n"
     "        def test_try_else(self): pass\n"
     "    finally:\n"
     "        def test_finally(self): pass\n"
     "    with ctx:\n"
     "        def test_with(self): pass\n"
     "    for i in range(3):\n"
     "        def test_for(self): pass\n",
     "class TestA\n"
     "  def test_if()\n"
     "  def test_elif()\n"
     "  def test_unknown()\n"
     "  def test_try()\n"
     "  def test_try_else()\n"
     "  def test_finally()\n"
     "  def test_with()\n"},
    {"class attributes: aliases, values that are no function, property and classmethod calls",
     "class TestA:\n"
     "    def test_a(self): pass\n"
     "    test_b = test_a\n"
     "    test_a = None\n"
     "    test_d = dict(x=1)\n"
     "    test_l = [1]\n"
     "    test_p = property(get)\n"
     "    test_c = classmethod(f)\n"
     "    test_s = staticmethod(f)\n"
     "    test_u = unknown\n",
     "class TestA\n"
     "  def test_b()\n"
     "  def test_a() data\n"
     "  def test_d() data\n"
     "  def test_l() data\n"
     "  def test_p() property\n"
     "  def test_c() classmethod\n"
     "  def test_s() ids=dynamic\n"},
    {"bases that give a constructor: builtins, named tuples, enums, other standard classes",
     "import builtins\n"
     "import collections as c\n"
     "import enum\n"
     "from collections import namedtuple\n"
     "from typing import NamedTuple\n"
     "from mylib import list\n"
     "class A(Exception): pass\n"
     "class B(dict): pass\n"
     "class C(NamedTuple): pass\n"
     "class D(namedtuple('P', 'x')): pass\n"
     "class E(enum.Enum): pass\n"
     "class F(c.OrderedDict): pass\n"
     "class G(builtins.str): pass\n"
     "class H(object): pass\n"
     "class I(list): pass\n"
     "class J(other.Enum): pass\n"
     "class K(make_base()): pass\n"
     "class L(typing.Generic[T]): pass\n",
     "class A(Exception) constructor\n"
     "class B(dict) constructor\n"
     "class C(NamedTuple) constructor\n"
     "class D constructor computed-base\n"
     "class E(enum.Enum) constructor\n"
     "class F(c.OrderedDict) constructor\n"
     "class G(builtins.str) constructor\n"
     "class H(object)\n"
     "class I(list)\n"
     "class J(other.Enum)\n"
     "class K computed-base\n"
     "class L(typing.Generic)\n"},
    {"attrs decorators that leave no collectable class",
     "import attr\n"
     "import attrs\n"
     "from attrs import define, frozen\n"
     "@attr.s\nclass A: pass\n"
     "@attr.s(auto_attribs=True)\nclass B: pass\n"
     "@attr.s(init=False)\nclass C: pass\n"
     "@attr.s(init=False, eq=False)\nclass D: pass\n"
     "@attr.s(init=False, hash=True)\nclass E: pass\n"
     "@define\nclass F: pass\n"
     "@frozen(init=False)\nclass G: pass\n"
     "@attrs.mutable(init=False)\nclass H: pass\n"
     "@other.s\nclass I: pass\n"
     "@attr.s(init=flag)\nclass J: pass\n",
     "class A constructor\n"
     "class B constructor\n"
     "class C constructor\n"
     "class D\n"
     "class E\n"
     "class F constructor\n"
     "class G\n"
     "class H constructor\n"
     "class I\n"
     "class J\n"},
    {"nested classes keep their own records",
     "class TestOuter:\n"
     "    @pytest.mark.usefixtures('outer')\n"
     "    class TestInner(Base):\n"
     "        def __init__(self): pass\n"
     "        @pytest.mark.parametrize('x', [1, 2])\n"
     "        def test_z(self, x): pass\n"
     "        class TestDeepest:\n"
     "            def test_deep(self): pass\n"
     "    def test_outer(self): pass\n",
     "class TestOuter\n"
     "  class TestInner(Base) usefixtures=[outer] marks=[usefixtures] constructor\n"
     "    def __init__(outer)\n"
     "    def test_z(x, outer) argnames=[x] marks=[parametrize] ids=[1, 2]\n"
     "    class TestDeepest\n"
     "      def test_deep()\n"
     "  def test_outer()\n"},
    {"__test__ in the body: the literal True, a false literal, anything else; the last wins",
     "class A:\n    __test__ = True\n"
     "class B:\n    __test__ = None\n"
     "class C:\n    __test__ = 1\n"
     "class D:\n    __test__ = False\n    __test__ = flag\n"
     "class E:\n    if flag:\n        __test__ = False\n",
     "class A __test__=true\n"
     "class B __test__=false\n"
     "class C __test__=unknown\n"
     "class D __test__=unknown\n"
     "class E __test__=unknown\n"},
    {"under a test vorn cannot decide, what hides a method or marks the class does not count",
     "class TestF:\n"
     "    def test_a(self): pass\n"
     "    def test_b(self): pass\n"
     "    if flag:\n"
     "        test_a = None\n"
     "        test_b = property(lambda self: 1)\n"
     "        pytestmark = pytest.mark.slow\n"
     "        def test_c(self): pass\n",
     "class TestF\n"
     "  def test_a()\n"
     "  def test_b()\n"
     "  def test_c()\n"},
    {"a base made by a call",
     "class TestA(make_base()):\n    pass\n"
     "class TestB(Base, mixin(1)):\n    pass\n",
     "class TestA computed-base\n"
     "class TestB(Base) computed-base\n"},
    {"dataclass decorators that leave no collectable class",
     "@dataclass\nclass A: pass\n"
     "@dataclasses.dataclass()\nclass B: pass\n"
     "@dataclass(init=True, eq=False)\nclass C: pass\n"
     "@dataclass(init=False)\nclass D: pass\n"
     "@dataclass(init=False, eq=False)\nclass E: pass\n"
     "@dataclass(init=False, unsafe_hash=True)\nclass F: pass\n"
     "@dataclass(init=False, frozen=flag)\nclass G: pass\n"
     "@other(init=True)\nclass H: pass\n",
     "class A constructor\n"
     "class B constructor\n"
     "class C constructor\n"
     "class D constructor\n"
     "class E\n"
     "class F\n"
     "class G\n"
     "class H\n"},
    {"classmethod and property members, by their outermost decorator",
     "class TestA:\n"
     "    @classmethod\n    def test_c(cls): pass\n"
     "    @property\n    def test_p(self): pass\n"
     "    @test_p.deleter\n    def test_d(self): pass\n"
     "    @functools.cached_property\n    def test_cp(self): pass\n"
     "    @wrap\n    @classmethod\n    def test_w(cls): pass\n"
     "    @staticmethod\n    def test_s(): pass\n",
     "class TestA\n"
     "  def test_c() decorators=[classmethod] classmethod\n"
     "  def test_p() decorators=[property] property\n"
     "  def test_d() property\n"
     "  def test_cp() property\n"
     "  def test_w() decorators=[wrap, classmethod]\n"
     "  def test_s() decorators=[staticmethod]\n"},
    {"parametrize aliases reach methods",
     "cases = pytest.mark.parametrize('x', [1, 2])\n"
     "class TestA:\n"
     "    @cases\n"
     "    def test_a(self, x): pass\n",
     "class TestA\n"
     "  def test_a(x) argnames=[x] ids=[1, 2]\n"},
};

// EXPECT_EQ keeps going after a mismatch, so one run reports every failing case, each labelled by
// its name.
TEST(FunctionRecords, FromFunctionDefinitions) {
    for (const auto& c : kFunctionCases) EXPECT_EQ(test::analyzed_records(c.source), c.expected) << c.name;
}

TEST(ClassRecords, FromClassBodies) {
    for (const auto& c : kClassCases) EXPECT_EQ(test::analyzed_records(c.source), c.expected) << c.name;
}

// base_class_name turns a base expression into its dotted text, dropping subscripts wherever they
// stand, as "pkg[0].Base" gives "pkg.Base"; it gives no name for a call anywhere in the chain, a
// string or a starred base.
TEST(BaseClassName, ReadsNamesAttributesAndSubscripts) {
    const std::pair<const char*, const char*> cases[] = {
        {"Base", "Base"},
        {"module.sub.Base", "module.sub.Base"},
        {"typing.Generic[T]", "typing.Generic"},
        {"Base[int][str]", "Base"},
        {"pkg[0].Base", "pkg.Base"},
        {"make_base()", nullptr},
        {"make().Base", nullptr},
        {"'Base'", nullptr},
        {"*bases", nullptr},
    };
    for (const auto& [expression, expected] : cases) {
        // Each expression is placed in a class's base list so that the parser builds the node
        // base_class_name reads.
        auto source = test::ParsedSource("class C(" + std::string(expression) + "): pass\n");
        const auto* cls = source.first<python::ClassDef>();
        if (!cls) continue;
        // The assertion ends the test before bases[0] is read when the expression did not parse as
        // exactly one base; a starred *bases still counts as one.
        ASSERT_EQ(cls->bases.size(), 1u) << expression;
        auto name = base_class_name(*cls->bases[0]);
        // A null expected text in the table stands for an expression that gives no name, so it is
        // compared against std::nullopt.
        EXPECT_EQ(name, expected ? std::optional<std::string>(expected) : std::nullopt) << expression;
    }
}

}  // namespace
}  // namespace vorn
