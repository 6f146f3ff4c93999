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

// Whether the record's parametrized cases can only be known when pytest runs:
// a fixture it requests, directly, through other fixtures or through the test
// module's pytestmark usefixtures, has params (or is an anyio backend). A
// fixture that requests its own name reaches the definition it overrides.
bool needs_runtime_ids(const ScopeList& scope, const TextMap<FixtureInfo>* class_fixtures,
                       const FunctionRecord& record);

// Whether an autouse fixture of `owner` has params or reaches a fixture with
// params, looked up as needs_runtime_ids looks them up.
bool autouse_needs_runtime_ids(const TextMap<FixtureInfo>& owner, const ScopeList& scope,
                               const TextMap<FixtureInfo>* class_fixtures);

bool is_unittest_base(const ModuleRef& source, std::string_view source_name);

// Mark names, as eval_mark_expr takes them.
using MarkSet = std::unordered_set<std::string>;

MarkSet string_set_union(const std::vector<std::string>& first, const std::vector<std::string>& second);

// Whether any fixture of the map has both params and autouse.
bool has_autouse_params_fixture(const TextMap<FixtureInfo>& fixtures);

}  // namespace vorn
