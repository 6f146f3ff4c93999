// What a definition's decorator list says to pytest: its marks, the fixtures
// it requests through usefixtures, its plain decorator names (possible mark
// aliases), its combined parametrize ids, and whether it is a fixture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "params/param_ids.h"
#include "params/text_map.h"
#include "python/ast.h"

namespace vorn {

// A module-level name assigned a parametrize call: the ids of that call
// (none when they cannot be worked out) and the argument names it declares.
struct ParametrizeAlias {
    std::optional<std::vector<std::string>> ids;
    std::vector<std::string> argnames;
};

// Filled while one module is analysed and read by the decorator readers of
// the same module.
using ParametrizeAliases = TextMap<ParametrizeAlias>;

struct DecoratorInfo {
    std::vector<std::string> usefixtures;      // string arguments of usefixtures, in order
    std::vector<std::string> param_argnames;   // argument names its parametrize calls and aliases declare
    std::vector<std::string> marks;            // one mark name per mark decorator, duplicates kept
    std::vector<std::string> decorator_names;  // bare-name decorators (or calls of one) not read otherwise
    ParamIds ids;                              // the combined ids of all parametrize decorators
};

struct FixtureDecorator {
    std::optional<std::string> name;  // the "name" keyword, when it is a string literal
    // A "params" and an "autouse" keyword are present (their values are not
    // read: autouse=False counts). A "**" mapping may hold either, so it
    // sets both.
    bool params = false;
    bool autouse = false;
};

// "slow" for pytest.mark.slow, mark.slow or a call of either; none when the
// decorator is not a mark (a bare name, pytest.mark itself, pytest.mark.mark).
std::optional<std::string> decorator_mark_name(const python::Expr& decorator);

// Reads a decorator list written top to bottom.
DecoratorInfo collect_parametrization(python::NodeList<python::Expr> decorators, const ParametrizeAliases& aliases);

// Reads the value of a pytestmark assignment: one mark or a list of marks,
// applied in list order.
DecoratorInfo collect_pytestmark(const python::Expr& value, const ParametrizeAliases& aliases);

// Two parametrizations that pytest applies one after the other: each id
// reads `first`'s id, then `second`'s, and `first`'s cases vary slowest.
// None when both are none; dynamic when either is.
ParamIds combine_parametrizations(const ParamIds& first, const ParamIds& second);

// The argument names one parametrize call declares in its first argument:
// the string elements of a list or tuple, or the comma-separated pieces of a
// string, trimmed.
std::vector<std::string> parametrize_argnames(const python::Call& call);

// The first fixture or pytest.fixture decorator (called or not), or none.
std::optional<FixtureDecorator> read_fixture_decorator(python::NodeList<python::Expr> decorators);

}  // namespace vorn
