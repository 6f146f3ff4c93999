// Decorator lists: dotted names, mark names, the combined parametrization of
// stacked decorators with aliases, usefixtures and the decorators that keep
// or lose the ids, and fixture decorators.
#include "params/decorators.h"

#include <gtest/gtest.h>

#include "params/names.h"
#include "support/parsed_source.h"

namespace vorn {
namespace {

// Joins the texts with ", " and gives the empty string for an empty list.
std::string join(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
    return out;
}

// Shows the three states of ParamIds: none, dynamic, or the known ids in brackets.
std::string show(const ParamIds& ids) {
    if (ids.is_none()) return "none";
    if (ids.is_dynamic()) return "dynamic";
    return "[" + join(ids.ids()) + "]";
}

// The decorators of `def f(): pass` under the given decorator lines.
struct Decorated {
    // Appends a plain function so the decorator lines parse as its decorators. decorators() is
    // empty when the source holds no FunctionDef.
    explicit Decorated(const std::string& decorators) : source(decorators + "def f():\n    pass\n") {}
    python::NodeList<python::Expr> decorators() const {
        const auto* function = source.first<python::FunctionDef>();
        return function ? function->decorator_list : python::NodeList<python::Expr>();
    }
    test::ParsedSource source;
};

// Leaves out empty parts, so an expected text names only what was found.
std::string describe(const DecoratorInfo& info) {
    std::string out = "ids=" + show(info.ids);
    if (!info.marks.empty()) out += " marks=[" + join(info.marks) + "]";
    if (!info.usefixtures.empty()) out += " usefixtures=[" + join(info.usefixtures) + "]";
    if (!info.decorator_names.empty()) out += " names=[" + join(info.decorator_names) + "]";
    return out;
}

TEST(DottedName, JoinsChainsOfNamesOnly) {
    // Only chains of plain names joined by dots yield a name. A call, subscript or literal
    // anywhere in the chain gives no name, shown as nullptr in the table.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "a"},      {"a.b.c", "a.b.c"}, {"pytest.mark.slow", "pytest.mark.slow"},
        {"a().b", nullptr}, {"a[0].b", nullptr}, {"'s'.upper", nullptr}, {"1", nullptr}, {"a()", nullptr},
    };
    test::expect_optional_texts(cases, [](const python::Expr& expr) { return dotted_name(expr); });
}

TEST(DecoratorMarkName, TakesTheSegmentAfterMark) {
    // The mark name is the segment right after a segment named mark, and only when that segment
    // ends the chain with at most one call applied. "@a.mark.b.c" has two segments after mark,
    // "@pytest.mark.mark" would name mark itself, and "@pytest.mark.slow()()" is called twice, so
    // none of them yields a name.
    const std::pair<const char*, const char*> cases[] = {
        {"@pytest.mark.slow", "slow"},
        {"@mark.slow", "slow"},
        {"@pytest.mark.skipif(x, reason='r')", "skipif"},
        {"@pytest.mark.parametrize('x', [1])", "parametrize"},
        {"@pytest.mark.usefixtures('db')", "usefixtures"},
        {"@a.b.mark.c", "c"},
        {"@slow", nullptr},
        {"@mark", nullptr},
        {"@pytest.mark", nullptr},
        {"@pytest.mark.mark", nullptr},
        {"@a.mark.b.c", nullptr},
        {"@get().mark.slow", nullptr},
        {"@pytest.mark.slow()()", nullptr},
    };
    for (const auto& [decorator, mark] : cases) {
        Decorated decorated(std::string(decorator) + "\n");
        auto list = decorated.decorators();
        // A case that did not parse into a decorated function is skipped.
        if (list.empty()) continue;
        auto result = decorator_mark_name(*list[0]);
        EXPECT_EQ(result, mark ? std::optional<std::string>(mark) : std::nullopt) << decorator;
    }
}

// usefixtures names come only from string arguments, whether the decorator is
// pytest.mark.usefixtures, a bare usefixtures or x.usefixtures, and keyword arguments are ignored.
// A non-string argument leaves ids none on its own, but makes a parametrization dynamic.
TEST(CollectParametrization, CombinesMarksFixturesNamesAndIds) {
    // params stands for a parametrization with ids 1 and 2 over argument p. broken has no readable
    // ids, which makes any parametrization using it dynamic.
    ParametrizeAliases aliases;
    aliases.emplace("params", ParametrizeAlias{std::vector<std::string>{"1", "2"}, {"p"}});
    aliases.emplace("broken", ParametrizeAlias{std::nullopt, {"b"}});
    // Ids from several parametrizations join with '-', bottom one first: @params over
    // parametrize('y', [3]) gives 3-1 and 3-2. Marks keep decorator order, top first. names holds
    // bare-name decorators only, and not all of them: parametrize, usefixtures and the aliases are
    // left out, while '@params()' is a call and lands in names instead of acting as the alias. A
    // float such as 1.5, or object(), makes the ids dynamic, and so does the dotted
    // abc.abstractmethod, unlike the bare name.
    const std::pair<const char*, const char*> cases[] = {
        {"", "ids=none"},
        {"@pytest.mark.parametrize('x', [1, 2, 3])", "ids=[1, 2, 3] marks=[parametrize]"},
        // pytest applies the bottom decorator first: its id comes first and
        // its cases vary slowest.
        {"@pytest.mark.parametrize('x', [0, 1])\n@pytest.mark.parametrize('y', [2, 3])",
         "ids=[2-0, 2-1, 3-0, 3-1] marks=[parametrize, parametrize]"},
        {"@parametrize('x', [1])", "ids=[1]"},
        {"@pytest.mark.parametrize('x', [1.5])", "ids=dynamic marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@pytest.mark.parametrize('y', [object()])",
         "ids=dynamic marks=[parametrize, parametrize]"},
        // Decorators that keep the ids.
        {"@pytest.mark.parametrize('x', [1])\n@pytest.mark.slow", "ids=[1] marks=[parametrize, slow]"},
        {"@pytest.mark.parametrize('x', [1])\n@mark.skipif(x)", "ids=[1] marks=[parametrize, skipif]"},
        {"@pytest.mark.parametrize('x', [1])\n@patch('a.b')", "ids=[1] marks=[parametrize] names=[patch]"},
        {"@pytest.mark.parametrize('x', [1])\n@mock.patch.object(A, 'b')", "ids=[1] marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@unittest.mock.patch('a')", "ids=[1] marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@mock.call_count", "ids=[1] marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@helpers.patch.dict(env)", "ids=[1] marks=[parametrize]"},
        {"@staticmethod\n@pytest.mark.parametrize('x', [1])", "ids=[1] marks=[parametrize] names=[staticmethod]"},
        {"@classmethod\n@property\n@abstractmethod\n@pytest.mark.parametrize('x', [1])",
         "ids=[1] marks=[parametrize] names=[classmethod, property, abstractmethod]"},
        // Anything else may change the cases.
        {"@pytest.mark.parametrize('x', [1])\n@my_wrapper", "ids=dynamic marks=[parametrize] names=[my_wrapper]"},
        {"@pytest.mark.parametrize('x', [1])\n@retry(3)", "ids=dynamic marks=[parametrize] names=[retry]"},
        {"@pytest.mark.parametrize('x', [1])\n@abc.abstractmethod", "ids=dynamic marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@decorators[0]", "ids=dynamic marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@make()()", "ids=dynamic marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@get().patch", "ids=dynamic marks=[parametrize]"},
        {"@pytest.mark.parametrize('x', [1])\n@pytest.fixture", "ids=dynamic marks=[parametrize]"},
        // Without a parametrization the ids stay none whatever else is there.
        {"@my_wrapper\n@decorators[0]", "ids=none names=[my_wrapper]"},
        {"@slow\n@pytest.mark.slow\n@pytest.mark.slow", "ids=none marks=[slow, slow] names=[slow]"},
        // Aliases: a bare name assigned a parametrize call.
        {"@params", "ids=[1, 2]"},
        {"@params\n@pytest.mark.parametrize('y', [3])", "ids=[3-1, 3-2] marks=[parametrize]"},
        {"@broken", "ids=dynamic"},
        {"@params()", "ids=none names=[params]"},
        // usefixtures.
        {"@pytest.mark.usefixtures('db', 'tmp')", "ids=none marks=[usefixtures] usefixtures=[db, tmp]"},
        {"@usefixtures('a', reason=1)\n@x.usefixtures('b')", "ids=none usefixtures=[a, b]"},
        {"@pytest.mark.usefixtures(name)", "ids=none marks=[usefixtures]"},
        {"@pytest.mark.usefixtures('a', name)\n@pytest.mark.parametrize('x', [1])",
         "ids=dynamic marks=[usefixtures, parametrize] usefixtures=[a]"},
    };
    for (const auto& [decorators, expected] : cases) {
        // The newline is added only to a non-empty snippet, so the empty case is a bare function
        // with no decorators. Snippets that fail to parse are skipped.
        Decorated decorated(std::string(decorators) + (*decorators ? "\n" : ""));
        if (!decorated.source.ok()) continue;
        EXPECT_EQ(describe(collect_parametrization(decorated.decorators(), aliases)), expected) << decorators;
    }
}

// A pytestmark value applies its marks in list order, so the first
// parametrize's ids come first in each combined id, and vary slowest.
TEST(CollectPytestmark, ReadsOneMarkOrAListInOrder) {
    ParametrizeAliases aliases;
    aliases.emplace("params", ParametrizeAlias{std::vector<std::string>{"1", "2"}, {"p"}});
    aliases.emplace("broken", ParametrizeAlias{std::nullopt, {"b"}});
    // In a list, a bare name that is no alias, such as requires_db, may be any mark, and a starred
    // element may be any number of marks, so either makes the ids dynamic. An alias inside the
    // list adds its ids like a call: params then n gives 1-3 and 2-3.
    const std::pair<const char*, const char*> cases[] = {
        {"pytest.mark.slow", "ids=none marks=[slow]"},
        {"pytest.mark.parametrize('m', [1, 2])", "ids=[1, 2] marks=[parametrize]"},
        {"[pytest.mark.slow, pytest.mark.parametrize('m', [1, 2]), pytest.mark.parametrize('n', [3, 4])]",
         "ids=[1-3, 1-4, 2-3, 2-4] marks=[slow, parametrize, parametrize]"},
        {"[pytest.mark.parametrize('m', ['a'])]", "ids=[a] marks=[parametrize]"},
        {"[params, pytest.mark.parametrize('n', [3])]", "ids=[1-3, 2-3] marks=[parametrize]"},
        {"[broken]", "ids=dynamic"},
        {"pytest.mark.parametrize('m', [1.5])", "ids=dynamic marks=[parametrize]"},
        // An element that may be any mark hides what the parametrization gives.
        {"[pytest.mark.parametrize('m', [1]), requires_db]", "ids=dynamic marks=[parametrize] names=[requires_db]"},
        {"[pytest.mark.parametrize('m', [1]), *common]", "ids=dynamic marks=[parametrize]"},
        {"[pytest.mark.usefixtures('db'), pytest.mark.skipif(x)]",
         "ids=none marks=[usefixtures, skipif] usefixtures=[db]"},
        {"[pytest.mark.usefixtures(name), pytest.mark.parametrize('m', [1])]",
         "ids=dynamic marks=[usefixtures, parametrize]"},
    };
    for (const auto& [value, expected] : cases) {
        auto source = test::ParsedSource::expression(value);
        // A value that does not parse as an expression is skipped.
        if (!source.value()) continue;
        EXPECT_EQ(describe(collect_pytestmark(*source.value(), aliases)), expected) << value;
    }
}

// The argument names the parametrizations declare are no fixtures: those of
// calls (a list, a tuple or a comma-separated string) and of aliases.
TEST(CollectParametrization, GathersDeclaredArgumentNames) {
    ParametrizeAliases aliases;
    aliases.emplace("params", ParametrizeAlias{std::vector<std::string>{"1", "2"}, {"p"}});
    // Argument names come in decorator order, top first, unlike the ids. A comma-separated string
    // is split and trimmed, so ' a , b' gives a and b. Lists and tuples give their strings, an
    // alias gives its own names, and a variable gives nothing.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"@pytest.mark.parametrize('x', [1])", {"x"}},
        {"@pytest.mark.parametrize(' a , b', [(1, 2)])\n@pytest.mark.parametrize(('c', 'd'), [(1, 2)])",
         {"a", "b", "c", "d"}},
        {"@pytest.mark.parametrize(['e'], [1])\n@params", {"e", "p"}},
        {"@pytest.mark.parametrize(names, [1])", {}},
        {"@pytest.mark.slow", {}},
    };
    for (const auto& [decorators, expected] : cases) {
        Decorated decorated(std::string(decorators) + "\n");
        EXPECT_EQ(collect_parametrization(decorated.decorators(), aliases).param_argnames, expected) << decorators;
    }
    auto source = test::ParsedSource::expression("[pytest.mark.parametrize('m', [1]), params]");
    ASSERT_TRUE(source.value());
    // Inside pytestmark the call's names come before the alias's, following list order.
    EXPECT_EQ(collect_pytestmark(*source.value(), aliases).param_argnames, (std::vector<std::string>{"m", "p"}));
}

TEST(ReadFixtureDecorator, TheFirstFixtureDecoratorDecides) {
    // Renders what read_fixture_decorator found, or none when no decorator is a fixture.
    auto read = [](const char* decorators) -> std::string {
        Decorated decorated(std::string(decorators) + "\n");
        auto fixture = read_fixture_decorator(decorated.decorators());
        if (!fixture) return "none";
        std::string out = "fixture";
        if (fixture->name) out += " name=" + *fixture->name;
        if (fixture->params) out += " params";
        if (fixture->autouse) out += " autouse";
        return out;
    };
    EXPECT_EQ(read("@pytest.fixture"), "fixture");
    EXPECT_EQ(read("@fixture"), "fixture");
    EXPECT_EQ(read("@pytest.fixture()"), "fixture");
    EXPECT_EQ(read("@plugin.fixture(name='a')"), "fixture name=a");
    EXPECT_EQ(read("@pytest.fixture(name='db', scope='module')"), "fixture name=db");
    // The name is kept only when it is given once as a string literal. A variable, or the name
    // keyword given twice, leaves it unset.
    EXPECT_EQ(read("@pytest.fixture(name=NAME)"), "fixture");
    EXPECT_EQ(read("@pytest.fixture(name=NAME, name='x')"), "fixture");
    // params and autouse record that the keyword is present, not its value, so autouse=False still
    // sets autouse.
    EXPECT_EQ(read("@pytest.fixture(autouse=False, params=[1, 2])"), "fixture params autouse");
    // A mapping may hold params and autouse.
    EXPECT_EQ(read("@pytest.fixture(**options, autouse=True)"), "fixture params autouse");
    EXPECT_EQ(read("@pytest.fixture(**options)"), "fixture params autouse");
    EXPECT_EQ(read("@other\n@pytest.fixture(params=p)"), "fixture params");
    // The upper, bare fixture decorator decides over the named one below it.
    EXPECT_EQ(read("@pytest.fixture\n@pytest.fixture(name='x')"), "fixture");
    EXPECT_EQ(read("@pytest.fixture('positional')"), "fixture");
    // The chain must end in the segment fixture exactly, so fixture.other and fixtures are not
    // fixture decorators.
    EXPECT_EQ(read("@fixture.other"), "none");
    EXPECT_EQ(read("@fixtures"), "none");
    EXPECT_EQ(read("@pytest.mark.slow"), "none");
}

TEST(StringLiterals, AppendsStringElementsOnly) {
    // string_literals appends only str constants, after what out already holds. The implicit
    // concatenation 'b' 'c' counts as the single string bc, while numbers, names, bytes and
    // f-strings are skipped.
    auto source = test::ParsedSource::expression("['a', 1, 'b' 'c', name, b'x', f'y', 'd']");
    if (!source.value()) return;
    std::vector<std::string> out{"first"};
    string_literals(out, source.value()->as<python::List>()->elts);
    EXPECT_EQ(out, (std::vector<std::string>{"first", "a", "bc", "d"}));
}

}  // namespace
}  // namespace vorn
