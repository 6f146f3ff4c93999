// The discovery lookups: node_relpath, following names through from-imports
// within the 8-module limit, runtime ids (fixture chains, imported fixtures,
// names found nowhere) and unittest bases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector/file_analysis.h"
#include "collector/lookups.h"
#include "collector_test_util.h"

namespace vorn::test {
namespace {

TEST(NodeRelpath, Table) {
    EXPECT_EQ(node_relpath("/proj/tests/test_a.py", "/proj"), "tests/test_a.py");
    EXPECT_EQ(node_relpath("/proj//pkg/test_a.py", "/proj/"), "pkg/test_a.py");
    EXPECT_EQ(node_relpath("/other/test_b.py", "/proj"), "/other/test_b.py");
    EXPECT_EQ(node_relpath("/proj", "/proj"), "");
    EXPECT_EQ(node_relpath("/projx/t.py", "/proj"), "/projx/t.py");
    EXPECT_EQ(node_relpath("/proj/a\\b.py", "/proj"), "a/b.py");
    EXPECT_EQ(node_relpath("/proj/t\xff.py", "/proj"), "t\xef\xbf\xbd.py");
}

TEST(ResolveName, FollowsAtMostEightModules) {
    TempDir dir;
    // m0 imports test_f from m1, ... m(k-1) from mk, which defines it.
    for (int depth : {7, 8}) {
        const std::string sub = "chain" + std::to_string(depth);
        for (int i = 0; i < depth; ++i) {
            dir.write(sub + "/m" + std::to_string(i) + ".py",
                      "from .m" + std::to_string(i + 1) + " import test_f\n");
        }
        dir.write(sub + "/m" + std::to_string(depth) + ".py", "def test_f():\n    pass\n");
    }
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    // The definition in the 8th module examined is found, in the 9th it is not.
    const auto found = resolve_name(context, get_module(context, dir / "chain7/m0.py"), "test_f");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->module->path, dir / "chain7/m7.py");
    EXPECT_FALSE(resolve_name(context, get_module(context, dir / "chain8/m0.py"), "test_f"));
}

TEST(ResolveName, StopsAtModuleBindingsAndUnittestBases) {
    TempDir dir;
    dir.write("helpers.py", "class Base: pass\nx = 1\n");
    dir.write("m.py",
              "import helpers\nfrom unittest import TestCase\nfrom .helpers import Base as B\nfrom .nowhere import Q\n"
              "def local(): pass\n");
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const SharedModule m = get_module(context, dir / "m.py");
    EXPECT_FALSE(resolve_name(context, m, "helpers"));
    EXPECT_FALSE(resolve_name(context, m, "TestCase"));
    EXPECT_FALSE(resolve_name(context, m, "Q"));
    const auto base = resolve_name(context, m, "B");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->name, "Base");
    EXPECT_EQ(resolve_name(context, m, "local")->module, m);
}

TEST(ResolveMarkAlias, FollowsImports) {
    TempDir dir;
    dir.write("marks.py", "import pytest\nslow = pytest.mark.slow\n");
    dir.write("m.py", "from .marks import slow as s\nimport pytest\nfast = pytest.mark.fast\n");
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const SharedModule m = get_module(context, dir / "m.py");
    EXPECT_EQ(resolve_mark_alias(context, m, "s"), "slow");
    EXPECT_EQ(resolve_mark_alias(context, m, "fast"), "fast");
    EXPECT_EQ(resolve_mark_alias(context, m, "pytest"), std::nullopt);
    EXPECT_EQ(resolve_mark_alias(context, m, "unbound"), std::nullopt);
}

TEST(NeedsRuntimeIds, FollowsFixtureChains) {
    TempDir dir;
    const std::string path = dir.write("t.py",
                                       "import pytest\n"
                                       "@pytest.fixture(params=[1, 2])\ndef p(): pass\n"
                                       "@pytest.fixture\ndef mid(p): pass\n"
                                       "@pytest.fixture\ndef top(request, mid): pass\n"
                                       "@pytest.fixture\ndef plain(request): pass\n");
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const ScopeList scope{get_module(context, path)};
    ASSERT_TRUE(scope.front());
    const auto runtime = [&](const FunctionRecord& r, UnknownNames unknown = UnknownNames::Dynamic) {
        return needs_runtime_ids(context, scope, nullptr, r, unknown);
    };
    FunctionRecord r;
    r.arguments = {"p"};
    EXPECT_TRUE(runtime(r));
    r.param_argnames = {"p"};
    EXPECT_FALSE(runtime(r));
    r = FunctionRecord{};
    r.arguments = {"plain", "top"};
    EXPECT_TRUE(runtime(r));
    // A name found nowhere may be a fixture with params that pytest finds
    // where vorn does not look; pytest's own fixtures are known.
    r.arguments = {"plain", "unknown"};
    EXPECT_TRUE(runtime(r));
    EXPECT_FALSE(runtime(r, UnknownNames::PassOver));
    r.arguments = {"plain", "tmp_path", "monkeypatch", "request", "worker_id"};
    EXPECT_FALSE(runtime(r));
    r.arguments = {"anyio_backend"};
    EXPECT_TRUE(runtime(r));
    // A class fixture of the same name wins over the module's.
    TextMap<FixtureInfo> class_fixtures{{"p", FixtureInfo{}}};
    r.arguments = {"p"};
    EXPECT_FALSE(needs_runtime_ids(context, scope, &class_fixtures, r, UnknownNames::Dynamic));
}

// Fixtures a scope module imports count as its own, as pytest finds every
// fixture function in a module's namespace; so do the usefixtures setting and
// the argument names the test module's pytestmark parametrizes.
TEST(NeedsRuntimeIds, ImportedFixturesTheSettingAndModuleArgnames) {
    TempDir dir;
    dir.write("helpers.py",
              "import pytest\n"
              "@pytest.fixture(params=[1, 2])\ndef starred(): pass\n"
              "@pytest.fixture\ndef calm(): pass\n");
    dir.write("relay.py", "from helpers import calm as quiet, starred\n");
    const std::string conftest = dir.write("conftest.py", "from helpers import *\nfrom relay import quiet\n");
    const std::string test = dir.write("test_t.py", "import pytest\npytestmark = pytest.mark.parametrize('w', [1])\n");
    const std::string named = dir.write("named/test_n.py", "from relay import starred as renamed\n");
    Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const SharedModule c = get_module(context, conftest), t = get_module(context, test),
                       n = get_module(context, named);
    ASSERT_TRUE(c && t && n);
    const struct {
        ScopeList scope;
        std::vector<std::string> arguments;
        bool runtime;
    } cases[] = {
        {{t, c}, {"starred"}, true},  // through the star import
        {{t, c}, {"calm"}, false},
        {{t, c}, {"quiet"}, false},  // by name, through two modules
        {{t, c}, {"w"}, false},      // pytestmark parametrizes it
        {{t, c}, {"missing"}, true},
        {{n}, {"renamed"}, true},
        {{n}, {"w"}, true},  // another module's pytestmark declares nothing here
    };
    for (const auto& k : cases) {
        FunctionRecord r;
        r.arguments = k.arguments;
        EXPECT_EQ(needs_runtime_ids(context, k.scope, nullptr, r, UnknownNames::Dynamic), k.runtime)
            << testing::PrintToString(k.arguments) << " in the scope of " << k.scope.front()->path;
    }

    // Every test requests the setting's fixtures.
    settings.usefixtures = {"starred"};
    CollectContext with_setting(std::nullopt, settings);
    const ScopeList scope{get_module(with_setting, test), get_module(with_setting, conftest)};
    EXPECT_TRUE(needs_runtime_ids(with_setting, scope, nullptr, FunctionRecord{}, UnknownNames::Dynamic));
    settings.usefixtures = {"calm"};
    CollectContext calm_setting(std::nullopt, settings);
    const ScopeList calm_scope{get_module(calm_setting, test), get_module(calm_setting, conftest)};
    EXPECT_FALSE(needs_runtime_ids(calm_setting, calm_scope, nullptr, FunctionRecord{}, UnknownNames::Dynamic));
}

// Ways of reaching a fixture with params beyond a plain chain: an override
// that requests the fixture it overrides, a fixture named cls, the test
// module's pytestmark usefixtures, and autouse fixtures.
TEST(NeedsRuntimeIds, OverridesPytestmarkAndAutouse) {
    TempDir dir;
    const std::string conftest = dir.write("conftest.py",
                                           "import pytest\n"
                                           "@pytest.fixture(params=[1, 2])\ndef over(request): pass\n"
                                           "@pytest.fixture(params=[1, 2])\ndef cls(): pass\n"
                                           "@pytest.fixture\ndef calm(): pass\n");
    const std::string test = dir.write("test_t.py",
                                       "import pytest\n"
                                       "@pytest.fixture\ndef over(over): pass\n"
                                       "@pytest.fixture\ndef calm(calm): pass\n"
                                       "@pytest.fixture\ndef fresh(): pass\n");
    const std::string marked = dir.write("test_m.py", "import pytest\npytestmark = pytest.mark.usefixtures('cls')\n");
    const std::string autouse = dir.write("test_a.py",
                                          "import pytest\n"
                                          "@pytest.fixture(autouse=True)\ndef auto(over): pass\n"
                                          "@pytest.fixture(autouse=True)\ndef quiet(calm): pass\n");
    const Settings settings = project_settings(dir.path());
    CollectContext context(std::nullopt, settings);
    const SharedModule c = get_module(context, conftest), t = get_module(context, test),
                       m = get_module(context, marked), a = get_module(context, autouse);
    ASSERT_TRUE(c && t && m && a);
    const struct {
        ScopeList scope;
        std::vector<std::string> arguments;
        bool runtime;
    } cases[] = {
        {{t, c}, {"over"}, true},   // the override reaches the conftest's params
        {{t, c}, {"calm"}, false},  // an override of a fixture without params
        {{t, c}, {"fresh"}, false},
        {{t, c}, {"cls"}, true},  // cls is a fixture name like any other
        {{t}, {"over"}, false},   // nothing further to override (passed over here)
        {{m, c}, {}, true},       // pytestmark's usefixtures
        {{t, m, c}, {}, false},   // ... of the test module only
    };
    for (const auto& k : cases) {
        FunctionRecord r;
        r.arguments = k.arguments;
        EXPECT_EQ(needs_runtime_ids(context, k.scope, nullptr, r, UnknownNames::PassOver), k.runtime)
            << testing::PrintToString(k.arguments) << " in the scope of " << k.scope.front()->path;
    }
    FunctionRecord overriding;
    overriding.arguments = {"over"};
    // With nothing to override, the requested fixture is found nowhere.
    EXPECT_TRUE(needs_runtime_ids(context, {t}, nullptr, overriding, UnknownNames::Dynamic));
    EXPECT_TRUE(autouse_needs_runtime_ids(context, a->fixtures, {a, t, c}, nullptr));  // auto, over, the conftest's over
    const TextMap<FixtureInfo> calm_only{{"quiet", FixtureInfo{{"calm"}, false, true}}};
    EXPECT_FALSE(autouse_needs_runtime_ids(context, calm_only, {t, c}, &calm_only));
    EXPECT_TRUE(autouse_needs_runtime_ids(context, calm_only, {a}, &calm_only));  // calm is found nowhere
    const TextMap<FixtureInfo> class_fixtures{{"quiet", FixtureInfo{{"cls"}, false, true}}};
    EXPECT_TRUE(autouse_needs_runtime_ids(context, class_fixtures, {t, c}, &class_fixtures));
    const TextMap<FixtureInfo> idle{{"quiet", FixtureInfo{{"cls"}, false, false}}};
    EXPECT_FALSE(autouse_needs_runtime_ids(context, idle, {t, c}, &idle));  // not autouse
}

TEST(IsUnittestBase, Table) {
    EXPECT_TRUE(is_unittest_base(ModuleRef::absolute("unittest"), "TestCase"));
    EXPECT_TRUE(is_unittest_base(ModuleRef::absolute("unittest.case"), "FunctionTestCase"));
    EXPECT_TRUE(is_unittest_base(ModuleRef::absolute("unittest.async_case"), "IsolatedAsyncioTestCase"));
    EXPECT_FALSE(is_unittest_base(ModuleRef::absolute("unittest"), "Mixin"));
    EXPECT_FALSE(is_unittest_base(ModuleRef::absolute("unittest.mock"), "TestCase"));
    EXPECT_FALSE(is_unittest_base(ModuleRef::relative("/x/unittest"), "TestCase"));
}

}  // namespace
}  // namespace vorn::test
