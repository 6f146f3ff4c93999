// The import scan: import statements wherever they stand, and calls of the
// import functions with a literal name wherever the call stands (a default
// value, a decorator, a lambda, an f-string), relative names, fromlists and
// what is not an import at all.
#include "collector/import_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collector/file_analysis.h"

namespace vorn {
namespace {

// Relative references resolve against this file's package directory, /proj/app/tests. Level 1
// gives rel:/proj/app/tests/dyn and level 2 gives rel:/proj/app/up.
constexpr const char* kPath = "/proj/app/tests/test_x.py";

// "a.b" for Absolute(a.b), "rel:<path>" for Relative(path).
std::vector<std::string> refs_of(const std::string& source) {
    // Fails the case if the source does not parse, and returns an empty list so the comparison
    // also fails visibly.
    auto info = analyze_source(kPath, source);
    EXPECT_TRUE(info) << source;
    if (!info) return {};
    std::vector<std::string> out;
    // Keeps the order of import_refs, so the expected lists also fix the order in which references
    // are found.
    for (const ModuleRef& ref : (*info)->import_refs) out.push_back(ref.is_relative() ? "rel:" + ref.text : ref.text);
    return out;
}

// The expected lists show the order: references from import statements come first, then names
// found in calls. A from-import of import_module yields both importlib.import_module and
// importlib. A fromlist adds each name as a submodule before the package itself, for example
// app.dyn, app.other, app.
TEST(ImportScan, CallsOfTheImportFunctionsWithALiteralName) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> refs;
    };
    // A relative name needs a literal package, or __package__ or __name__. Without one, as in
    // import_module('.dyn'), or with more dots than the package has parts, nothing is recorded.
    const Case cases[] = {
        {"importlib.import_module in a test", "import importlib\ndef test_x():\n    importlib.import_module('app.dyn')\n",
         {"importlib", "app.dyn"}},
        {"import_module imported by name", "from importlib import import_module\nm = import_module(\"app.dyn\")\n",
         {"importlib.import_module", "importlib", "app.dyn"}},
        {"__import__", "def f():\n    return __import__('app.dyn')\n", {"app.dyn"}},
        {"__import__ with a fromlist: the names as submodules",
         "__import__('app', globals(), locals(), ['dyn', 'other'])\n__import__('pkg', fromlist=('sub',))\n",
         {"app.dyn", "app.other", "app", "pkg.sub", "pkg"}},
        {"__import__ with a level is relative to the module's package",
         "__import__('dyn', globals(), locals(), [], 1)\n__import__('up', level=2)\n",
         {"rel:/proj/app/tests/dyn", "rel:/proj/app/up"}},
        {"pytest.importorskip imports the module too", "import pytest\nmod = pytest.importorskip('app.optional')\n",
         {"pytest", "app.optional"}},
        {"a relative name with the package given",
         "import importlib\nimportlib.import_module('.dyn', 'app')\nimportlib.import_module('..x', package='app.sub')\n"
         "importlib.import_module('.', 'app.pkg')\n",
         {"importlib", "app.dyn", "app.x", "app.pkg"}},
        {"a relative name from the module's own package",
         "import importlib\nimportlib.import_module('.dyn', __package__)\nimportlib.import_module('..up', __name__)\n",
         {"importlib", "rel:/proj/app/tests/dyn", "rel:/proj/app/up"}},
        {"calls in defaults, decorators, lambdas, f-strings, comprehensions and match guards",
         "import importlib as il\n"
         "@decorate(il.import_module('in_decorator'))\n"
         "def f(x=il.import_module('in_default')) -> il.import_module('in_annotation'):\n    pass\n"
         "g = lambda: il.import_module('in_lambda')\n"
         "s = f\"{il.import_module('in_fstring')}\"\n"
         "c = [il.import_module('in_comp') for _ in range(1) if il.import_module('in_if')]\n"
         "match x:\n    case 1 if il.import_module('in_guard'):\n        pass\n"
         "class C(il.import_module('in_base').Base):\n    pass\n",
         {"importlib", "in_decorator", "in_default", "in_annotation", "in_lambda", "in_fstring", "in_comp", "in_if",
          "in_guard", "in_base"}},
        {"names that are not literals, and calls that import nothing",
         "import importlib\nname = 'app.dyn'\nimportlib.import_module(name)\nimportlib.import_module(f'app.{name}')\n"
         "importlib.import_module('.dyn')\nimportlib.import_module('...', 'a')\n__import__('.x')\n"
         "importlib.import_module()\nimportlib.reload(importlib)\nimport_modules('x')\n",
         {"importlib"}},
    };
    // The case name is printed on failure to tell the rows apart.
    for (const Case& c : cases) EXPECT_EQ(refs_of(c.source), c.refs) << c.name;
}

TEST(ImportScan, ALongElifChainOfCallsCostsNoStack) {
    // 20000 clauses would exhaust the stack if each elif were walked by a recursive call.
    constexpr int kClauses = 20000;
    std::string source = "import importlib\nif a:\n    pass\n";
    for (int i = 1; i < kClauses; ++i) source += "elif b:\n    pass\n";
    source += "else:\n    importlib.import_module('last')\n";
    // Only the call in the final else is found, since the other clauses hold pass.
    EXPECT_EQ(refs_of(source), (std::vector<std::string>{"importlib", "last"}));
}

}  // namespace
}  // namespace vorn
