// The tests of one class: its test methods, the methods it inherits from
// bases that can be followed statically (across modules, in Python's method
// resolution order), and the tests of the nested classes it defines or
// inherits, in pytest's order (inherited members first). A class is a test
// class by the pytest rule (a python_classes name, no constructor) or by the
// unittest rule (a TestCase-like base). Method ids combine the class-level
// and the method-level parametrization.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "collector/collect_context.h"
#include "collector/lookups.h"
#include "keyword/selection_expr.h"

namespace vorn {

// A nested class that a class defines or inherits, with the module that
// defines it (where its own bases are looked up).
struct NestedMember {
    const NestedClass* nested = nullptr;
    SharedModule module;
};

using ClassEntry = std::variant<FunctionRecord, NestedMember>;

struct ClassMembers {
    // Methods and nested classes, one per name, each from the first class of
    // the method resolution order that defines it; listed in pytest's order:
    // the classes of that order from the last to the class itself, each in
    // its body order.
    std::vector<ClassEntry> members;
    TextMap<FixtureInfo> fixtures;        // the first definition of a name wins
    std::vector<std::string> marks;       // the class's, then each merged base's; duplicates kept
    std::vector<std::string> usefixtures; // the same way
    bool unittest = false;
    bool inherited_dynamic = false;       // a merged base has class ids or an autouse fixture with params
};

struct BaseClass {
    struct Found {
        std::string name;
        SharedModule module;
    };
    struct UnittestBase {};
    struct NotFound {};
    std::variant<Found, UnittestBase, NotFound> value;
};

// Appends the class's test names to `output`. `class_path` holds the names
// of the enclosing classes and is given back as it came.
void collect_class_tests(CollectContext& context, const SharedModule& module, const ClassInfo& info,
                         const std::string& name, const ScopeList& scope, const std::vector<std::string>& module_marks,
                         bool dynamic, const SelectionExpr* expr, std::vector<std::string>& class_path,
                         std::vector<std::string>& output);

// The members of the class and of the bases of its order (class_order.h),
// worked out once per collection.
ClassMembers class_methods_with_bases(CollectContext& context, const SharedModule& module, const ClassInfo& info);

BaseClass resolve_base_class(CollectContext& context, const SharedModule& module, std::string_view text);

std::optional<ResolvedName> resolve_class_name(CollectContext& context, const SharedModule& module,
                                               std::string name);

}  // namespace vorn
