// The statement visitor, source by source: static conditions (for Linux),
// elif chains, import flags and guards, try blocks, with blocks, imports and
// from-imports, and the assignment and expression rules. Each table entry is
// a small module and the text form of what it records.
#include "collector/module_visitor.h"

#include <gtest/gtest.h>

#include "analyzed.h"

namespace vorn {
namespace {

// Conditions are judged as on Linux. sys.platform == 'win32', os.name == 'nt', == 'darwin' and
// TYPE_CHECKING are false; startswith('linux'), == 'linux' and os.name == 'posix' are true. A
// false clause's body is read for imports only. A true clause ends the chain, and its names are
// unconditional only when every enclosing test is true. An unknown clause is read, but its names
// stay conditional. Example: for if flag, elif linux, elif nt, else, test_a and test_b are
// recorded, the true elif drops test_c and test_d, and no name is unconditional.
const test::SourceCase kConditionCases[] = {
    {"a win32 test is false on Linux; its else branch counts",
     "if sys.platform == 'win32':\n"
     "    def test_win(): pass\n"
     "else:\n"
     "    def test_other(): pass\n",
     "definitions: def test_other\n"
     "def test_other()\n"
     "unconditional: test_other\n"},
    {"a linux test is true; its else branch does not count",
     "if sys.platform.startswith('linux'):\n"
     "    def test_linux(): pass\n"
     "else:\n"
     "    def test_other(): pass\n",
     "definitions: def test_linux\n"
     "def test_linux()\n"
     "unconditional: test_linux\n"},
    {"an elif that is true after a false if ends the chain",
     "if sys.platform == 'win32':\n"
     "    def test_a(): pass\n"
     "elif sys.platform == 'linux':\n"
     "    def test_b(): pass\n"
     "else:\n"
     "    def test_c(): pass\n",
     "definitions: def test_b\n"
     "def test_b()\n"
     "unconditional: test_b\n"},
    {"a version test is noted, known or not",
     "import sys\n"
     "if sys.version_info >= (3, 8):\n"
     "    pass\n",
     "imported_modules: sys\n"
     "import sys = module sys\n"
     "reads_version\n"},
    {"literal tests and TYPE_CHECKING",
     "from typing import TYPE_CHECKING\n"
     "if True:\n"
     "    def test_true(): pass\n"
     "else:\n"
     "    def test_not_true(): pass\n"
     "if 0:\n"
     "    def test_zero(): pass\n"
     "elif None:\n"
     "    def test_none(): pass\n"
     "else:\n"
     "    def test_after_none(): pass\n"
     "if TYPE_CHECKING:\n"
     "    def test_typing(): pass\n"
     "if not TYPE_CHECKING:\n"
     "    def test_running(): pass\n"
     "if False:\n"
     "    pytest.skip('never')\n",
     "definitions: def test_true, def test_after_none, def test_running\n"
     "import TYPE_CHECKING = from absolute typing name TYPE_CHECKING\n"
     "def test_after_none()\n"
     "def test_running()\n"
     "def test_true()\n"
     "unconditional: test_after_none, test_running, test_true\n"},
    {"elif clauses after a false if: unknown, false",
     "if os.name == 'nt':\n"
     "    def test_a(): pass\n"
     "elif flag:\n"
     "    def test_b(): pass\n"
     "elif sys.platform == 'darwin':\n"
     "    def test_c(): pass\n"
     "else:\n"
     "    def test_d(): pass\n",
     "definitions: def test_b, def test_d\n"
     "def test_b()\n"
     "def test_d()\n"},
    {"a true if makes its elif and else clauses inactive",
     "if os.name == 'posix':\n"
     "    def test_a(): pass\n"
     "elif flag:\n"
     "    def test_b(): pass\n"
     "else:\n"
     "    def test_c(): pass\n",
     "definitions: def test_a\n"
     "def test_a()\n"
     "unconditional: test_a\n"},
    {"an unknown if: every clause up to a true one active, none unconditional",
     "if flag:\n"
     "    def test_a(): pass\n"
     "elif sys.platform == 'linux':\n"
     "    def test_b(): pass\n"
     "elif os.name == 'nt':\n"
     "    def test_c(): pass\n"
     "else:\n"
     "    def test_d(): pass\n",
     "definitions: def test_a, def test_b\n"
     "def test_a()\n"
     "def test_b()\n"},
    {"an else block holding an if is no elif",
     "if os.name == 'nt':\n"
     "    pass\n"
     "else:\n"
     "    if flag:\n"
     "        def test_b(): pass\n"
     "    else:\n"
     "        def test_c(): pass\n",
     "definitions: def test_b, def test_c\n"
     "def test_b()\n"
     "def test_c()\n"},
    {"nested static conditions",
     "if os.name == 'posix':\n"
     "    if sys.platform.startswith('linux'):\n"
     "        def test_a(): pass\n"
     "    if flag:\n"
     "        def test_b(): pass\n"
     "    if sys.platform == 'win32':\n"
     "        def test_c(): pass\n",
     "definitions: def test_a, def test_b\n"
     "def test_a()\n"
     "def test_b()\n"
     "unconditional: test_a\n"},
    {"an inactive block counts imports only",
     "if sys.platform == 'win32':\n"
     "    import winreg\n"
     "    try:\n"
     "        import wmi\n"
     "        HAVE_WMI = True\n"
     "    except ImportError:\n"
     "        HAVE_WMI = False\n"
     "    if HAVE_WMI:\n"
     "        def test_w(): pass\n"
     "    elif other:\n"
     "        from win import tools\n"
     "    with ctx:\n"
     "        import ctypes\n"
     "    pytest.skip('windows')\n"
     "    setup()\n"
     "    del name\n"
     "    pytestmark = pytest.mark.slow\n",
     "imported_modules: winreg, wmi, ctypes\n"
     "import ctypes = module ctypes\n"
     "import tools = from absolute win name tools\n"
     "import winreg = module winreg\n"
     "import wmi = module wmi\n"},
};

// Take a try that imports, then sets X = True in its body and X = False in an ImportError or
// Exception handler. X becomes an import flag for the first module imported, written module:name
// for a from-import. Testing X, or X is not None, gives its definitions expected=false. Its else,
// not X and X is None give expected=true. These get no guard: an if before the try, an elif, an
// or, an else holding an if, and an if without definitions. A literal importorskip or
// import_module assignment is a flag too. A call of a plain name is a call guard, but mod.check()
// is not.
const test::SourceCase kGuardCases[] = {
    {"an import flag set in a try guards later if blocks",
     "try:\n"
     "    import numpy\n"
     "    HAVE_NUMPY = True\n"
     "except ImportError:\n"
     "    HAVE_NUMPY = False\n"
     "if HAVE_NUMPY:\n"
     "    def test_np(): pass\n"
     "    class TestNp: pass\n"
     "else:\n"
     "    def test_fallback(): pass\n"
     "if not HAVE_NUMPY:\n"
     "    def test_without(): pass\n",
     "imported_modules: numpy\n"
     "definitions: def test_np, class TestNp, def test_fallback, def test_without\n"
     "guarded: import numpy expected=false: test_np, TestNp\n"
     "guarded: import numpy expected=true: test_fallback\n"
     "guarded: import numpy expected=true: test_without\n"
     "import numpy = module numpy\n"
     "class TestNp\n"
     "def test_fallback()\n"
     "def test_np()\n"
     "def test_without()\n"
     "import_flag HAVE_NUMPY = numpy\n"},
    {"an if before the flag is set is merely unknown",
     "if HAVE_NUMPY:\n"
     "    def test_np(): pass\n"
     "try:\n"
     "    import numpy\n"
     "    HAVE_NUMPY = True\n"
     "except ImportError:\n"
     "    HAVE_NUMPY = False\n",
     "imported_modules: numpy\n"
     "definitions: def test_np\n"
     "import numpy = module numpy\n"
     "def test_np()\n"
     "import_flag HAVE_NUMPY = numpy\n"},
    {"flags from the handlers, the first module, None tests",
     "try:\n"
     "    from scipy import stats\n"
     "    import numpy as np\n"
     "    HAVE = True\n"
     "except ImportError:\n"
     "    np = None\n"
     "    MISSING = False\n"
     "except Exception:\n"
     "    BROKEN = False\n"
     "    NOT_A_FLAG = True\n"
     "if HAVE is None:\n"
     "    def test_none(): pass\n"
     "if HAVE is not None:\n"
     "    def test_not_none(): pass\n"
     "if MISSING:\n"
     "    def test_missing(): pass\n"
     "elif BROKEN:\n"
     "    def test_broken(): pass\n"
     "else:\n"
     "    pass\n"
     "if NOT_A_FLAG or np is None:\n"
     "    def test_plain(): pass\n",
     "imported_modules: numpy\n"
     "definitions: def test_none, def test_not_none, def test_missing, def test_broken, def test_plain\n"
     "guarded: import scipy:stats expected=true: test_none\n"
     "guarded: import scipy:stats expected=false: test_not_none\n"
     "guarded: import scipy:stats expected=false: test_missing\n"
     "import np = module numpy\n"
     "import stats = from absolute scipy name stats\n"
     "def test_broken()\n"
     "def test_missing()\n"
     "def test_none()\n"
     "def test_not_none()\n"
     "def test_plain()\n"
     "import_flag BROKEN = scipy:stats\n"
     "import_flag HAVE = scipy:stats\n"
     "import_flag MISSING = scipy:stats\n"},
    {"the else of an elif chain gets the opposite guard; an else holding an if gets none",
     "try:\n"
     "    import x\n"
     "    HAVE_X = True\n"
     "except ImportError:\n"
     "    HAVE_X = False\n"
     "if HAVE_X:\n"
     "    def test_a(): pass\n"
     "elif other:\n"
     "    def test_b(): pass\n"
     "else:\n"
     "    def test_c(): pass\n"
     "if HAVE_X:\n"
     "    def test_d(): pass\n"
     "else:\n"
     "    if other:\n"
     "        def test_e(): pass\n"
     "    else:\n"
     "        def test_f(): pass\n",
     "imported_modules: x\n"
     "definitions: def test_a, def test_b, def test_c, def test_d, def test_e, def test_f\n"
     "guarded: import x expected=false: test_a\n"
     "guarded: import x expected=true: test_c\n"
     "guarded: import x expected=false: test_d\n"
     "import x = module x\n"
     "def test_a()\n"
     "def test_b()\n"
     "def test_c()\n"
     "def test_d()\n"
     "def test_e()\n"
     "def test_f()\n"
     "import_flag HAVE_X = x\n"},
    {"importorskip and import_module assignments are flags",
     "np = pytest.importorskip('numpy')\n"
     "y = importlib.import_module('yaml')\n"
     "z = import_module(name)\n"
     "if np:\n"
     "    def test_np(): pass\n"
     "if not y:\n"
     "    class TestNoYaml: pass\n",
     "definitions: def test_np, class TestNoYaml\n"
     "importorskip_names: numpy\n"
     "guarded: import numpy expected=false: test_np\n"
     "guarded: import yaml expected=true: TestNoYaml\n"
     "class TestNoYaml\n"
     "def test_np()\n"
     "import_flag np = numpy\n"
     "import_flag y = yaml\n"},
    {"a call guard, and a guard without definitions",
     "def supports_feature():\n"
     "    return sys.platform == 'win32'\n"
     "if supports_feature():\n"
     "    def test_feature(): pass\n"
     "if not has_gpu(memory=4):\n"
     "    def test_cpu(): pass\n"
     "if has_gpu():\n"
     "    x = 1\n"
     "if mod.check():\n"
     "    def test_mod(): pass\n",
     "definitions: def supports_feature, def test_feature, def test_cpu, def test_mod\n"
     "guarded: call supports_feature expected=false: test_feature\n"
     "guarded: call has_gpu expected=true: test_cpu\n"
     "def supports_feature() result=false\n"
     "def test_cpu()\n"
     "def test_feature()\n"
     "def test_mod()\n"
     "unconditional: supports_feature\n"},
};

// A handler that skips makes every absolute module of the try body an importorskip name: yaml,
// lxml:etree, a.b.c and d. The relative from . import local is excluded, and a skip behind an
// unknown if in the handler counts for nothing. In a try, definitions of the body, else and
// finally are recorded; those of the body and finally are unconditional, those of else are not. A
// handler adds only its imports. A with body counts like a try body. Loops, match and annotated or
// augmented assignments are not read at all.
const test::SourceCase kTryWithCases[] = {
    {"a try whose handler skips requires its modules",
     "try:\n"
     "    import yaml\n"
     "    from lxml import etree\n"
     "    from . import local\n"
     "    import a.b.c, d\n"
     "except ImportError:\n"
     "    pytest.skip('no yaml', allow_module_level=True)\n",
     "imported_modules: yaml, a.b.c, d\n"
     "importorskip_names: yaml, lxml:etree, a.b.c, d\n"
     "import a = module a\n"
     "import d = module d\n"
     "import etree = from absolute lxml name etree\n"
     "import local = from relative /proj/tests name local\n"
     "import yaml = module yaml\n"},
    {"a skip under a handler's unknown if makes no requirement; one in the try body skips the module",
     "try:\n"
     "    import yaml\n"
     "except ImportError:\n"
     "    if strict:\n"
     "        raise\n"
     "    else:\n"
     "        skip()\n"
     "try:\n"
     "    import toml\n"
     "    pytest.skip('in the body')\n"
     "except ImportError:\n"
     "    pass\n",
     "imported_modules: yaml, toml\n"
     "import toml = module toml\n"
     "import yaml = module yaml\n"
     "module_skip\n"},
    {"the blocks of a try",
     "try:\n"
     "    def test_body(): pass\n"
     "except ImportError:\n"
     "    def test_handler(): pass\n"
     "    import in_handler\n"
     "else:\n"
     "    def test_else(): pass\n"
     "finally:\n"
     "    def test_finally(): pass\n",
     "imported_modules: in_handler\n"
     "definitions: def test_body, def test_else, def test_finally\n"
     "import in_handler = module in_handler\n"
     "def test_body()\n"
     "def test_else()\n"
     "def test_finally()\n"
     "unconditional: test_body, test_finally\n"},
    {"try with except star",
     "try:\n"
     "    import trio\n"
     "except* ImportError:\n"
     "    pytest.skip('trio')\n",
     "imported_modules: trio\n"
     "importorskip_names: trio\n"
     "import trio = module trio\n"},
    {"with blocks count as a try body does",
     "with warnings.catch_warnings():\n"
     "    import noisy\n"
     "    def test_inside(): pass\n"
     "    if sys.platform == 'linux':\n"
     "        def test_deeper(): pass\n"
     "async with lock:\n"
     "    import other\n"
     "    pytest.skip('always')\n"
     "if flag:\n"
     "    with ctx:\n"
     "        def test_maybe(): pass\n"
     "try:\n"
     "    pass\n"
     "except ImportError:\n"
     "    with ctx:\n"
     "        def test_never(): pass\n",
     "imported_modules: noisy, other\n"
     "definitions: def test_inside, def test_deeper, def test_maybe\n"
     "import noisy = module noisy\n"
     "import other = module other\n"
     "def test_deeper()\n"
     "def test_inside()\n"
     "def test_maybe()\n"
     "unconditional: test_deeper, test_inside\n"
     "module_skip\n"},
    {"loops, match statements and annotated assignments are not read",
     "for i in range(3):\n"
     "    import in_loop\n"
     "    def test_loop(): pass\n"
     "while False:\n"
     "    import in_while\n"
     "match command:\n"
     "    case 'go':\n"
     "        import in_match\n"
     "pytestmark: list = [pytest.mark.slow]\n"
     "collect_ignore: list = ['setup.py']\n"
     "counter += 1\n",
     ""},
};

// Fixtures are recorded apart from definitions, under their name= argument with params and autouse
// noted, and a later fixture of the same name replaces the earlier one. del of plain names removes
// them from definitions and unconditional names and lists each under deleted, even one never
// defined, while the records stay. The (test_c,) target, attributes and subscripts delete nothing,
// nor does a del that may not run. A parametrize alias applies only from its assignment on, and
// each use takes the latest assignment's values; a non-literal value gives ids=dynamic.
const test::SourceCase kDefinitionCases[] = {
    {"functions, classes, fixtures and pytest_generate_tests",
     "def test_a(x): pass\n"
     "async def test_b(): pass\n"
     "class TestC: pass\n"
     "@pytest.fixture\n"
     "def test_db(): pass\n"
     "@pytest.fixture(name='db', params=[1], autouse=True)\n"
     "def make_db(request, tmp_path): pass\n"
     "def pytest_generate_tests(metafunc): pass\n",
     "definitions: def test_a, def test_b, class TestC\n"
     "class TestC\n"
     "def test_a(x)\n"
     "def test_b()\n"
     "fixture db(request, tmp_path) params autouse\n"
     "fixture test_db()\n"
     "unconditional: TestC, make_db, pytest_generate_tests, test_a, test_b, test_db\n"
     "generate_tests\n"},
    {"a later fixture of the same name replaces the earlier",
     "@pytest.fixture(name='db')\n"
     "def first(): pass\n"
     "@pytest.fixture\n"
     "def db(request): pass\n",
     "fixture db(request)\n"
     "unconditional: db, first\n"},
    {"del removes a definition and its name from the unconditional names",
     "def test_a(): pass\n"
     "def test_b(): pass\n"
     "def test_c(): pass\n"
     "del test_a\n"
     "del test_b, never_defined\n"
     "del (test_c,), obj.attr, items[0]\n",
     "definitions: def test_c\n"
     "def test_a()\n"
     "def test_b()\n"
     "def test_c()\n"
     "unconditional: test_c\n"
     "deleted: never_defined, test_a, test_b\n"},
    {"a definition after del is back, after the definitions before the del",
     "def test_a(): pass\n"
     "def test_b(): pass\n"
     "del test_a\n"
     "def test_a(): pass\n",
     "definitions: def test_b, def test_a\n"
     "def test_a()\n"
     "def test_b()\n"
     "unconditional: test_a, test_b\n"},
    {"a del that may not run removes nothing",
     "def test_a(): pass\n"
     "def test_b(): pass\n"
     "if flag:\n"
     "    del test_a\n"
     "try:\n"
     "    pass\n"
     "except ImportError:\n"
     "    del test_b\n",
     "definitions: def test_a, def test_b\n"
     "def test_a()\n"
     "def test_b()\n"
     "unconditional: test_a, test_b\n"},
    {"parametrize aliases count from their assignment on",
     "@params\n"
     "def test_before(x): pass\n"
     "params = pytest.mark.parametrize('x', [1, 2])\n"
     "@params\n"
     "def test_after(x): pass\n"
     "broken = pytest.mark.parametrize('x', [object()])\n"
     "@broken\n"
     "def test_broken(x): pass\n"
     "params = pytest.mark.parametrize('x', [3])\n"
     "@params\n"
     "def test_replaced(x): pass\n",
     "definitions: def test_before, def test_after, def test_broken, def test_replaced\n"
     "def test_after(x) argnames=[x] ids=[1, 2]\n"
     "def test_before(x) decorators=[params]\n"
     "def test_broken(x) argnames=[x] ids=dynamic\n"
     "def test_replaced(x) argnames=[x] ids=[3]\n"
     "unconditional: test_after, test_before, test_broken, test_replaced\n"
     "mark_alias broken = parametrize\n"
     "mark_alias params = parametrize\n"},
};

// imported_modules lists each plain import's full dotted name in order, keeping duplicates and
// leaving out from-imports. The bound name is the first component unless as is given: os for
// os.path, osp for os.path as osp. Relative from-imports resolve from the module's directory,
// /proj/tests here. One dot gives /proj/tests, two give /proj, three give /, four give the empty
// path, and five followed by pkg.mod leave pkg/mod. Star imports are listed apart and bind
// nothing, and the last binding of a name wins.
const test::SourceCase kImportCases[] = {
    {"plain imports",
     "import os.path\n"
     "import os.path as osp\n"
     "import a, b.c as d\n"
     "import sys\n"
     "import sys as system\n",
     "imported_modules: os.path, os.path, a, b.c, sys, sys\n"
     "import a = module a\n"
     "import d = module b.c\n"
     "import os = module os\n"
     "import osp = module os.path\n"
     "import sys = module sys\n"
     "import system = module sys\n"},
    {"a later import of a name replaces the binding",
     "from first import thing\n"
     "import thing\n"
     "from second import other as thing\n",
     "imported_modules: thing\n"
     "import thing = from absolute second name other\n"},
    {"relative from-imports are paths joined with /",
     "from .utils import helper\n"
     "from . import utils\n"
     "from ..lib.io import reader as r\n"
     "from ... import top\n"
     "from .... import beyond\n"
     "from .....pkg.mod import deep\n"
     "from .sub import *\n"
     "from mod import *\n"
     "from a.b import c\n",
     "star_import: relative /proj/tests/sub\n"
     "star_import: absolute mod\n"
     "import beyond = from relative \"\" name beyond\n"
     "import c = from absolute a.b name c\n"
     "import deep = from relative pkg/mod name deep\n"
     "import helper = from relative /proj/tests/utils name helper\n"
     "import r = from relative /proj/lib/io name reader\n"
     "import top = from relative / name top\n"
     "import utils = from relative /proj/tests name utils\n"},
};

// marks collects pytest.mark.X and mark.X() items from every pytestmark assignment in order,
// skipping other names. mark_alias, ids, argnames and usefixtures come from the last assignment
// only. Its ids are the cross product of the parametrize values: [1, 2] with ['x'] gives 1-x and
// 2-x. pytest_plugins keeps a string whole and takes only the string items of a list or tuple.
// Ignore lists are replaced by each assignment and grown by +=, append and extend of literals.
// Additions are marked maybe under an unknown test and dropped under a false one.
const test::SourceCase kAssignmentCases[] = {
    {"pytestmark: a list, a tuple, one mark",
     "pytestmark = [pytest.mark.slow, pytest.mark.db, not_a_mark, pytest.mark.skipif(x, reason='r')]\n"
     "pytestmark = (pytest.mark.tuple_a, pytest.mark.tuple_b)\n"
     "pytestmark = pytest.mark.single\n"
     "pytestmark = mark.called()\n",
     "marks: slow, db, skipif, single, called\n"
     "mark_alias pytestmark = called\n"},
    {"pytestmark: the last one's parametrization and usefixtures count",
     "pytestmark = pytest.mark.parametrize('a', [0])\n"
     "pytestmark = [pytest.mark.usefixtures('db'), pytest.mark.parametrize('m', [1, 2]),\n"
     "              pytest.mark.parametrize('n', ['x'])]\n",
     "marks: parametrize, usefixtures, parametrize, parametrize\n"
     "mark_ids: [1-x, 2-x]\n"
     "mark_usefixtures: db\n"
     "mark_argnames: m, n\n"
     "mark_alias pytestmark = parametrize\n"},
    {"plugins: a string stays whole, lists give their strings",
     "pytest_plugins = 'plugins.a,plugins.b'\n"
     "pytest_plugins = ['one', two, 'three']\n"
     "pytest_plugins = ('four',)\n"
     "pytest_plugins = make_plugins()\n",
     "pytest_plugins: plugins.a,plugins.b, one, three, four\n"},
    {"ignore lists keep their string entries; an assignment replaces them",
     "collect_ignore = ['setup.py', variable, 'build']\n"
     "collect_ignore = 'not_a_list.py'\n"
     "collect_ignore_glob = ('*_slow.py',)\n"
     "collect_ignore.append('ignored.py')\n",
     "collect_ignore: ignored.py\n"
     "collect_ignore_glob: *_slow.py\n"
     "ignore_hook\n"},
    {"ignore lists grow by +=, append and extend, also under an unknown test",
     "collect_ignore = ['a.py']\n"
     "collect_ignore += ['b', variable]\n"
     "collect_ignore_glob += ('*_x.py',)\n"
     "collect_ignore.extend(['c.py', 'd'])\n"
     "collect_ignore.append(variable)\n"
     "collect_ignore.append('e.py', 'extra')\n"
     "collect_ignore -= ['a.py']\n"
     "if flag:\n"
     "    collect_ignore.append('f.py')\n"
     "    collect_ignore_glob.extend(['*_g.py'])\n"
     "if sys.platform == 'win32':\n"
     "    collect_ignore.append('never.py')\n"
     "others.append('z.py')\n",
     "called_names: append, append\n"
     "collect_ignore: a.py, b, c.py, d\n"
     "collect_ignore maybe: f.py\n"
     "collect_ignore_glob: *_x.py\n"
     "collect_ignore_glob maybe: *_g.py\n"
     "ignore_hook\n"},
    {"a module's __test__: certainly false only where the last assignment surely runs",
     "__test__ = False\n",
     "not_a_test\n"},
    {"a module's __test__ set again",
     "__test__ = False\n"
     "if flag:\n"
     "    __test__ = True\n",
     ""},
    {"a module's __test__ false under an unknown test",
     "if flag:\n"
     "    __test__ = False\n",
     ""},
    {"mark aliases",
     "slow = pytest.mark.slow\n"
     "skip_win = pytest.mark.skipif(sys.platform == 'win32', reason='windows')\n"
     "not_mark = pytest.mark\n"
     "a = b = pytest.mark.double\n",
     "mark_alias skip_win = skipif\n"
     "mark_alias slow = slow\n"},
    {"runTest names",
     "Base = unittest.TestCase\n"
     "Other = TestCase\n"
     "Called = unittest.TestCase()\n"
     "Deep = a.b.TestCase\n",
     "runtest_names: Deep\n"},
    {"importorskip in assignments of any shape",
     "a = b = pytest.importorskip('x')\n"
     "c, d = importorskip('y'), 1\n"
     "e = pytest.importorskip(name)\n"
     "f = pytest.importorskip(modname='z')\n",
     "importorskip_names: x\n"},
};

// A skip call, bare or through pytest, sets module_skip, and a literal importorskip adds its name.
// called_names gets the last name of other calls, but not get()(). Under an import flag, a skip in
// the branch taken when the import failed (not X, or the else of if X) makes the module an
// importorskip name instead. The same skip under a positive test, or after an elif, counts for
// nothing. Under an unknown test, in a handler or in a false branch, only an import_flag
// assignment counts; under a certain test everything does.
const test::SourceCase kExpressionCases[] = {
    {"skip calls and other calls",
     "pytest.skip('not here', allow_module_level=True)\n"
     "setup_db()\n"
     "utils.prepare(1)\n"
     "get()()\n"
     "pytest.importorskip('pandas')\n"
     "pytest.importorskip(name)\n"
     "'docstring'\n"
     "value\n",
     "importorskip_names: pandas\n"
     "called_names: setup_db, prepare, importorskip, importorskip\n"
     "module_skip\n"},
    {"a bare skip",
     "skip()\n",
     "module_skip\n"},
    {"a skip under an import guard requires the module",
     "try:\n"
     "    import numpy\n"
     "    HAVE_NUMPY = True\n"
     "except ImportError:\n"
     "    HAVE_NUMPY = False\n"
     "if not HAVE_NUMPY:\n"
     "    pytest.skip('numpy')\n"
     "if HAVE_NUMPY:\n"
     "    pass\n"
     "else:\n"
     "    pytest.skip('numpy again')\n"
     "if HAVE_NUMPY:\n"
     "    pytest.skip('has numpy')\n"
     "if HAVE_NUMPY:\n"
     "    pass\n"
     "elif other:\n"
     "    pass\n"
     "else:\n"
     "    pytest.skip('an elif came between')\n",
     "imported_modules: numpy\n"
     "importorskip_names: numpy, numpy\n"
     "import numpy = module numpy\n"
     "import_flag HAVE_NUMPY = numpy\n"},
    {"a skip, importorskip or call under an unknown test does not count",
     "if os.environ.get('SLOW'):\n"
     "    skip('slow')\n"
     "    pytest.importorskip('numpy')\n"
     "    np = pytest.importorskip('numpy')\n"
     "    helper()\n"
     "elif other:\n"
     "    skip('other')\n",
     "import_flag np = numpy\n"},
    {"a skip under a certain test counts",
     "if True:\n"
     "    skip('always')\n"
     "if sys.platform == 'linux':\n"
     "    pytest.importorskip('numpy')\n",
     "importorskip_names: numpy\n"
     "called_names: importorskip\n"
     "module_skip\n"},
    {"a skip in a handler or a false branch does not",
     "try:\n"
     "    pass\n"
     "except Exception:\n"
     "    pytest.skip('x')\n"
     "if sys.platform == 'win32':\n"
     "    pytest.skip('z')\n",
     ""},
};

// Checks each case of a table, printing the table, case name and source on failure, so one failing
// row can be found among many.
void check_table(const char* table, const test::SourceCase* begin, const test::SourceCase* end) {
    for (const auto* c = begin; c != end; ++c) {
        EXPECT_EQ(test::analyzed(c->source), c->expected) << table << ": " << c->name << "\n" << c->source;
    }
}

// #cases turns the array's name into the table label. std::begin and std::end work here because
// the argument is an array, not a pointer.
#define CHECK_TABLE(cases) check_table(#cases, std::begin(cases), std::end(cases))

TEST(ModuleVisitor, StaticConditionsAndElifChains) { CHECK_TABLE(kConditionCases); }
TEST(ModuleVisitor, ImportFlagsAndGuards) { CHECK_TABLE(kGuardCases); }
// Binding a test name to another function copies that function's record, parametrization included.
// A partial of a known function, through functools.partial or an imported partial, copies it too.
// A lambda becomes a def listing only its plain parameters: y for y, *z. An unknown name,
// other.partial, or a partial of an unknown name binds nothing. A class alias copies the class
// with its methods, and binding to an imported name makes the name an import. None, dict(), an
// f-string, a list or 0 deletes the name where that surely runs, unless an import rebinds the
// builtin.
const test::SourceCase kRebindingCases[] = {
    {"a name bound to another function, a lambda or a partial of one is a test of its own",
     "import functools\n"
     "from functools import partial\n"
     "@pytest.mark.parametrize('x', [1, 2])\n"
     "def test_a(x): pass\n"
     "def _impl(): pass\n"
     "test_b = test_a\n"
     "test_c = _impl\n"
     "test_d = functools.partial(_impl, 1)\n"
     "test_e = partial(_impl)\n"
     "test_f = lambda y, *z: None\n"
     "test_g = unknown\n"
     "test_h = other.partial(_impl)\n"
     "test_i = partial(unknown)\n",
     "imported_modules: functools\n"
     "definitions: def test_a, def _impl, def test_b, def test_c, def test_d, def test_e, def test_f\n"
     "import functools = module functools\n"
     "import partial = from absolute functools name partial\n"
     "def _impl()\n"
     "def test_a(x) argnames=[x] marks=[parametrize] ids=[1, 2]\n"
     "def test_b(x) argnames=[x] marks=[parametrize] ids=[1, 2]\n"
     "def test_c()\n"
     "def test_d()\n"
     "def test_e()\n"
     "def test_f(y)\n"
     "unconditional: _impl, test_a, test_b, test_c, test_d, test_e, test_f\n"},
    {"a class alias and an alias of an imported name",
     "from helpers import check\n"
     "class TestA:\n"
     "    def test_m(self): pass\n"
     "TestB = TestA\n"
     "def test_x(): pass\n"
     "test_x = check\n",
     "definitions: class TestA, class TestB\n"
     "import check = from absolute helpers name check\n"
     "import test_x = from absolute helpers name check\n"
     "class TestA\n"
     "  def test_m()\n"
     "class TestB\n"
     "  def test_m()\n"
     "unconditional: TestA, TestB, test_x\n"},
    {"a name bound to what is no function is no test; only where that surely runs",
     "from helpers import test_imported\n"
     "def test_none(): pass\n"
     "def test_dict(): pass\n"
     "def test_text(): pass\n"
     "def test_maybe(): pass\n"
     "class TestK: pass\n"
     "test_none = None\n"
     "test_dict = dict(a=1)\n"
     "test_text = f'{x}'\n"
     "test_imported = []\n"
     "TestK = 0\n"
     "if flag:\n"
     "    test_maybe = None\n"
     "VERSION = '1.0'\n",
     "definitions: def test_maybe\n"
     "import test_imported = from absolute helpers name test_imported\n"
     "class TestK\n"
     "def test_dict()\n"
     "def test_maybe()\n"
     "def test_none()\n"
     "def test_text()\n"
     "unconditional: test_maybe\n"
     "deleted: TestK, test_dict, test_imported, test_none, test_text\n"},
    {"a builtin rebound by an import makes what it returns unknown",
     "from mylib import dict\n"
     "def test_a(): pass\n"
     "test_a = dict()\n",
     "definitions: def test_a\n"
     "import dict = from absolute mylib name dict\n"
     "def test_a()\n"
     "unconditional: test_a\n"},
    {"__test__ set on a function after its definition, where that surely runs",
     "def check_a(): pass\n"
     "def test_b(): pass\n"
     "def test_c(): pass\n"
     "def test_d(): pass\n"
     "check_a.__test__ = True\n"
     "test_b.__test__ = False\n"
     "test_c.__test__ = 1\n"
     "if flag:\n"
     "    test_d.__test__ = False\n"
     "undefined.__test__ = True\n",
     "definitions: def check_a, def test_b, def test_c, def test_d\n"
     "def check_a() __test__=true\n"
     "def test_b() __test__=false\n"
     "def test_c() __test__=unknown\n"
     "def test_d()\n"
     "unconditional: check_a, test_b, test_c, test_d\n"
     "attributes_set check_a: __test__\n"
     "attributes_set test_b: __test__\n"
     "attributes_set test_c: __test__\n"
     "attributes_set test_d: __test__\n"
     "attributes_set undefined: __test__\n"},
};

// Literal entries added by assignment, +=, append or extend leave collection to vorn without
// ignore_hook, and an empty list shows only set. ignore_hook is set by any of these: a
// pytest_ignore_collect hook, a computed list, a non-literal element, an appended name, or += of a
// non-display. A name bound to a literal list stands for its entries while it is built
// unconditionally, so needs_b + ['f.py'] gives d.py, e.py and f.py. Rebinding or growing that name
// under a condition makes it unknown. A list set only under a condition is set maybe.
const test::SourceCase kConftestHookCases[] = {
    {"a pytest_ignore_collect hook",
     "def pytest_ignore_collect(collection_path, config):\n"
     "    return None\n",
     "unconditional: pytest_ignore_collect\n"
     "ignore_hook\n"},
    {"plain literals in collect_ignore, however they are added, leave it to vorn",
     "collect_ignore = ['a.py']\n"
     "collect_ignore += ['b']\n"
     "collect_ignore.append('c')\n"
     "collect_ignore.extend(('d',))\n"
     "collect_ignore_glob = []\n",
     "collect_ignore: a.py, b, c, d\n"
     "collect_ignore_glob set\n"},
    {"a computed collect_ignore leaves it to pytest",
     "collect_ignore = [p for p in os.listdir('.')]\n",
     "collect_ignore set\n"
     "ignore_hook\n"},
    {"a list element that is no literal",
     "collect_ignore_glob = ['*.py', pattern]\n",
     "collect_ignore_glob: *.py\n"
     "ignore_hook\n"},
    {"an appended name",
     "collect_ignore = []\n"
     "collect_ignore.append(name)\n",
     "collect_ignore set\n"
     "ignore_hook\n"},
    {"an extension that is no display",
     "collect_ignore = ['a']\n"
     "collect_ignore += more\n",
     "collect_ignore: a\n"
     "ignore_hook\n"},
    {"names bound to literal lists extend a list as the literals would",
     "needs_a = ['a.py', 'b.py']\n"
     "needs_a += ['c.py']\n"
     "needs_b = ['d.py']\n"
     "needs_b.append('e.py')\n"
     "collect_ignore = []\n"
     "if not has_a:\n"
     "    collect_ignore += needs_a\n"
     "collect_ignore.extend(needs_b + ['f.py'])\n",
     "called_names: append\n"
     "collect_ignore: d.py, e.py, f.py\n"
     "collect_ignore maybe: a.py, b.py, c.py\n"},
    {"a list name rebound or grown under a condition is no longer known",
     "needs_a = ['a.py']\n"
     "if flag:\n"
     "    needs_a = ['b.py']\n"
     "needs_c = ['c.py']\n"
     "if flag:\n"
     "    needs_c.append('x.py')\n"
     "collect_ignore = needs_a\n"
     "collect_ignore_glob = needs_c\n",
     "collect_ignore set\n"
     "collect_ignore_glob set\n"
     "ignore_hook\n"},
    {"a list set only under a condition may be unset; one replaced under it may keep its old entries",
     "if flag:\n"
     "    collect_ignore = ['a.py']\n"
     "collect_ignore_glob = ['*_x.py']\n"
     "if flag:\n"
     "    collect_ignore_glob = ['*_y.py']\n",
     "collect_ignore set maybe\n"
     "collect_ignore maybe: a.py\n"
     "collect_ignore_glob set\n"
     "collect_ignore_glob maybe: *_x.py, *_y.py\n"},
    {"__all__ of literals, extended",
     "__all__ = ['test_a', 'Helper']\n"
     "__all__ += ['test_b']\n",
     "__all__: test_a, Helper, test_b\n"},
    {"__all__ computed",
     "__all__ = ['a'] + other.__all__\n",
     "__all__ unknown\n"},
};

// These mark the module as binding names at run time: a computed key stored through a globals() or
// vars() subscript, an update or setdefault on them, or exec with an argument. This holds inside a
// function body or a loop as well, though loops are otherwise not read. A literal key, a get, a
// dict() copy, another object's globals, globals with an argument and exec() without one do not.
// At module level, update, setdefault and exec still appear in called_names.
const test::SourceCase kRuntimeNameCases[] = {
    {"a computed name bound through globals(), in a function body too",
     "def make(name):\n"
     "    globals()[name] = type(name, (), {})\n",
     "definitions: def make\n"
     "def make(name)\n"
     "unconditional: make\n"
     "binds names at run time\n"},
    {"vars() and globals() filled by update and setdefault",
     "for n in names:\n    vars()[n] = 1\n",
     "binds names at run time\n"},
    {"update", "globals().update(generated)\n", "called_names: update\nbinds names at run time\n"},
    {"setdefault", "globals().setdefault(name, f)\n", "called_names: setdefault\nbinds names at run time\n"},
    {"classes written as text and run",
     "for arch in archs:\n    exec(template.format(arch))\n",
     "binds names at run time\n"},
    {"a literal name, a read and another namespace bind nothing pytest could not see",
     "globals()['_cache'] = {}\n"
     "ref = globals().get('x')\n"
     "names = dict(globals())\n"
     "other.globals()[name] = 1\n"
     "globals(x)[name] = 1\n"
     "exec()\n",
     "called_names: exec\n"},
};

TEST(ModuleVisitor, TryAndWithBlocks) { CHECK_TABLE(kTryWithCases); }
TEST(ModuleVisitor, NamesBoundAtRunTime) { CHECK_TABLE(kRuntimeNameCases); }
TEST(ModuleVisitor, AliasesAndRebindings) { CHECK_TABLE(kRebindingCases); }
TEST(ModuleVisitor, ConftestIgnoreHooks) { CHECK_TABLE(kConftestHookCases); }
TEST(ModuleVisitor, DefinitionsFixturesAndDel) { CHECK_TABLE(kDefinitionCases); }
TEST(ModuleVisitor, ImportsAndFromImports) { CHECK_TABLE(kImportCases); }
TEST(ModuleVisitor, AssignmentRules) { CHECK_TABLE(kAssignmentCases); }
TEST(ModuleVisitor, ExpressionStatements) { CHECK_TABLE(kExpressionCases); }

// With no directory in the path, relative from-imports resolve to relative paths. A single dot is
// the empty path, .utils gives utils, and ..pkg gives pkg.
TEST(ModuleVisitor, RelativeImportsOfAModuleWithoutDirectory) {
    EXPECT_EQ(test::analyzed("from .utils import h\nfrom ..pkg import z\nfrom . import x\n", "test_x.py"),
              "import h = from relative utils name h\n"
              "import x = from relative \"\" name x\n"
              "import z = from relative pkg name z\n");
}

// An elif chain is as long as the source makes it, unlike the nesting of
// blocks: it is walked without recursion, at module level and in a function.
TEST(ModuleVisitor, LongElifChains) {
    // 20000 clauses are far more than a recursive walk of an elif chain could hold on the stack.
    constexpr int kClauses = 20000;
    // The module chain starts with a false if followed by unknown flags. Every elif body is read,
    // none is unconditional, and test_0 is dropped.
    std::string module = "if sys.platform == 'win32':\n    def test_0(): pass\n";
    // In the function every clause is false on Linux, so the final else runs and its skip is
    // recorded on test_f.
    std::string function = "def test_f():\n    if sys.platform == 'win32':\n        pass\n";
    for (int i = 1; i < kClauses; ++i) {
        std::string n = std::to_string(i);
        module += "elif flag_" + n + ":\n    def test_" + n + "(): pass\n";
        function += "    elif os.name == 'nt':\n        pass\n";
    }
    // The else stays active because every flag before it may be false. It adds test_last and the
    // mod_last import.
    module += "else:\n    import mod_last\n    def test_last(): pass\n";
    function += "    else:\n        pytest.skip()\n";

    auto info = analyze_source("test_x.py", module);
    // The test stops here if the long source did not parse, before any record is read.
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)->definitions.size(), static_cast<size_t>(kClauses));  // test_1 .. test_19999, test_last
    // The import scan walks the chain too, to its final else.
    EXPECT_EQ((*info)->import_refs, std::vector<ModuleRef>{ModuleRef::absolute("mod_last")});
    EXPECT_EQ((*info)->unconditional_names, TextSet{});  // the flags may be true
    // The function body is walked as well: the skip reached through 19999 false elif clauses gives
    // test_f its skip mark.
    EXPECT_EQ(test::analyzed(function), "definitions: def test_f\ndef test_f() skip\nunconditional: test_f\n");
}

TEST(ModuleVisitor, DeeplyNestedConditions) {
    // 300 nested not operators make the condition expression itself deeply nested, not the
    // statements.
    std::string nots;
    for (int i = 0; i < 300; ++i) nots += "not ";
    // An even number of nots: the test is the comparison itself, false on Linux.
    std::string source = "if " + nots + "sys.platform == 'win32':\n    def test_a(): pass\n";
    // This test comes before the flag is set, so HAVE_X is unknown here and test_b is recorded
    // without a guard.
    source += "if " + nots + "HAVE_X:\n    def test_b(): pass\n";
    // The flag is set the usual way: True after the import in the body, False in the ImportError
    // handler.
    source += "try:\n    import x\n    HAVE_X = True\nexcept ImportError:\n    HAVE_X = False\n";
    // After the try HAVE_X is a flag, and the even count of nots cancels, giving the same
    // expected=false guard as a plain if HAVE_X.
    source += "if " + nots + "HAVE_X:\n    def test_c(): pass\n";
    // test_a is absent because its condition reduces to the win32 comparison, which is false on
    // Linux.
    EXPECT_EQ(test::analyzed(source),
              "imported_modules: x\n"
              "definitions: def test_b, def test_c\n"
              "guarded: import x expected=false: test_c\n"
              "import x = module x\n"
              "def test_b()\n"
              "def test_c()\n"
              "import_flag HAVE_X = x\n");
}

}  // namespace
}  // namespace vorn
