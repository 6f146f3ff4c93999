// What module and class discovery share: the text form of a collected path,
// following a name through from-imports to its definition (at most 8 modules
// per lookup), mark aliases, whether a parametrized test's ids are only known
// at run time, and unittest's test-case classes recognised by their import.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "collector/collect_context.h"
#include "collector/module_info.h"

namespace vorn {

// A following of names through from-imports looks at no more modules than this.
inline constexpr int kMaxFollowedModules = 8;

// The path relative to rootdir (the whole path outside it), lossy UTF-8,
// every "\" turned into "/".
std::string node_relpath(std::string_view path, std::string_view rootdir);

struct ResolvedName {
    SharedModule module;  // its `classes` or `functions` holds `name`
    std::string name;
};

std::optional<ResolvedName> resolve_name(CollectContext& context, const SharedModule& module, std::string name);

std::optional<std::string> resolve_mark_alias(CollectContext& context, const SharedModule& module, std::string name);

// Scope modules in the order fixtures are looked up: the test module, its
// conftests, its plugins.
using ScopeList = std::vector<SharedModule>;

// What a requested name that no fixture map holds, and that is none of
// pytest's own fixtures, tells: pytest may find it where vorn does not look
// (an installed plugin, a module imported in a way not followed), with
// params for all vorn knows, so the ids become dynamic; or, for a look at
// part of the scope only, nothing.
enum class UnknownNames : bool { PassOver, Dynamic };

// Whether the record's parametrized cases can only be known when pytest runs:
// a fixture it requests, directly, through other fixtures, through the test
// module's pytestmark usefixtures or through the usefixtures setting, has
// params (or is an anyio backend), or is found nowhere (see UnknownNames).
// A name that a parametrization of the record or of the module declares is
// no fixture. Fixtures are looked up in the class fixture map, then in each
// scope module: its own, then those it imports by name or with a star import.
// A fixture that requests its own name reaches the definition it overrides.
bool needs_runtime_ids(CollectContext& context, const ScopeList& scope, const TextMap<FixtureInfo>* class_fixtures,
                       const FunctionRecord& record, UnknownNames unknown);

// Whether an autouse fixture of `owner` has params or reaches a fixture with
// params or one found nowhere, looked up as needs_runtime_ids looks them up.
bool autouse_needs_runtime_ids(CollectContext& context, const TextMap<FixtureInfo>& owner, const ScopeList& scope,
                               const TextMap<FixtureInfo>* class_fixtures);

// Whether pytest itself, or a plugin its installation loads by default,
// provides a fixture of this name (request included).
bool is_pytest_fixture(std::string_view name);

bool is_unittest_base(const ModuleRef& source, std::string_view source_name);

// Mark names, as eval_mark_expr takes them.
using MarkSet = std::unordered_set<std::string>;

MarkSet string_set_union(const std::vector<std::string>& first, const std::vector<std::string>& second);

// Whether any fixture of the map has both params and autouse.
bool has_autouse_params_fixture(const TextMap<FixtureInfo>& fixtures);

}  // namespace vorn
