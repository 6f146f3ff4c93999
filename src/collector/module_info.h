// The records of one analysed Python module: what it defines at module level,
// what it imports, and the pytest conventions static discovery reads (marks,
// plugins, ignore lists, importorskip and skip calls, fixtures, definitions
// guarded by an import check). A ModuleInfo is complete when analyze_source
// returns and is never changed afterwards; it is handed around as a
// shared_ptr<const ModuleInfo>, never copied. Every lookup by name is a hash
// lookup; no result may depend on the iteration order of a map or set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "params/decorators.h"
#include "params/param_ids.h"
#include "params/text_map.h"

namespace vorn {

// A three-valued static truth, one byte: false 0, true 1, unknown 2.
enum class StaticTruth : uint8_t { False = 0, True = 1, Unknown = 2 };

// What a method's decorators make of it: a plain function (or one wrapped by
// an unknown decorator), a classmethod object, or a property (not callable);
// or a class attribute bound to a value that is no function (a literal,
// dict(...)), which hides a method of that name and is no test.
enum class MethodKind : uint8_t { Plain = 0, ClassMethod = 1, Property = 2, Data = 3 };

// A module-level function or a method. For a class-body assignment of a call
// (test_x = make_test(...)) the record stands for a test made at import time.
struct FunctionRecord {
    std::string name;
    // The names pytest asks fixtures for when it calls it (requested_arguments,
    // definitions.h), then the usefixtures names of its decorators (and, for a
    // method, of its class).
    std::vector<std::string> arguments;
    std::vector<std::string> param_argnames;   // argument names its parametrize decorators declare
    std::vector<std::string> marks;            // mark names of its decorators
    std::vector<std::string> decorator_names;  // bare-name decorators, possible mark aliases
    ParamIds ids;
    bool calls_skip = false;                       // its body calls skip
    StaticTruth static_result = StaticTruth::Unknown;  // the truth of a body that is one return
    MethodKind kind = MethodKind::Plain;
    // The function's __test__, set at module level after its definition
    // (check_x.__test__ = True): True only for the literal True, which makes
    // it a test whatever its name.
    std::optional<StaticTruth> dunder_test;

    bool operator==(const FunctionRecord&) const = default;
};

// One module-level definition: a class, by name (its contents are in
// `classes`), or a function.
struct DefinitionRecord {
    struct Class {
        std::string name;
        bool operator==(const Class&) const = default;
    };
    using Function = FunctionRecord;

    std::variant<Class, Function> value;

    const Class* class_definition() const { return std::get_if<Class>(&value); }
    const FunctionRecord* function() const { return std::get_if<Function>(&value); }
    const std::string& name() const;
    bool operator==(const DefinitionRecord&) const = default;
};

struct FixtureInfo {
    std::vector<std::string> arguments;  // the names it asks fixtures for (requested_arguments), nothing else
    bool params = false;                 // its decorator has a "params" keyword
    bool autouse = false;                // its decorator has an "autouse" keyword
    bool operator==(const FixtureInfo&) const = default;
};

struct ClassMember;

struct ClassInfo {
    std::vector<std::string> bases;      // dotted texts of the bases that have one, in order
    std::vector<ClassMember> members;    // methods and nested classes, one per name (the last), body order
    std::vector<std::string> usefixtures;
    std::vector<std::string> marks;
    ParamIds ids;
    std::vector<std::string> param_argnames;  // argument names its class-level parametrizations declare
    TextMap<FixtureInfo> fixtures;       // fixtures defined as methods, under their fixture names
    // Defines __init__ or __new__, has a base known to give one, or is a
    // dataclass or attrs class pytest cannot collect.
    bool has_constructor = false;
    // The class body's own __test__: none when it sets none; True only for
    // the literal True (pytest's test-class check wants exactly that).
    std::optional<StaticTruth> dunder_test;
    // A base given by a call (`class TestCSR(make_base())`): what it inherits
    // is only known when the module runs.
    bool computed_base = false;
};

struct NestedClass {
    std::string name;
    ClassInfo info;
};

// A class member: a method or a nested class.
struct ClassMember {
    using Method = FunctionRecord;
    using Nested = NestedClass;

    std::variant<Method, Nested> value;

    const FunctionRecord* method() const { return std::get_if<Method>(&value); }
    const NestedClass* nested() const { return std::get_if<Nested>(&value); }
    const std::string& name() const;
};

// What a conftest's collect_ignore or collect_ignore_glob holds once the
// module has run. pytest reads the list of the nearest conftest that sets
// one, so whether it is set at all matters as much as what it holds.
struct IgnoreList {
    StaticTruth set = StaticTruth::False;  // Unknown: set only under a condition vorn cannot decide
    std::vector<std::string> entries;      // surely in the list
    std::vector<std::string> maybe;        // in it, or not, by such a condition
};

// Stored in one byte: ImportGuard 1, CallGuard 0.
enum class GuardKind : uint8_t { CallGuard = 0, ImportGuard = 1 };

// The functions and classes defined directly in one branch of an if statement
// whose test reads an import flag or calls a module function.
struct GuardedDefinitions {
    GuardKind kind = GuardKind::CallGuard;
    // The value of the tested thing under which the names are dropped: for an
    // ImportGuard whether the module can be imported, for a CallGuard the
    // function's static result.
    bool expected = false;
    std::string tested;              // the module name, or the function's name
    std::vector<std::string> names;  // never empty
    bool operator==(const GuardedDefinitions&) const = default;
};

// The source of a from-import: a dotted module text (Absolute), or for a
// relative import a path without extension worked out from the importing
// module's directory (Relative).
struct ModuleRef {
    enum class Kind : uint8_t { Absolute, Relative };

    static ModuleRef absolute(std::string dotted) { return {Kind::Absolute, std::move(dotted)}; }
    static ModuleRef relative(std::string path) { return {Kind::Relative, std::move(path)}; }
    bool is_absolute() const { return kind == Kind::Absolute; }
    bool is_relative() const { return kind == Kind::Relative; }

    Kind kind = Kind::Absolute;
    std::string text;  // the dotted module text, or the path
    bool operator==(const ModuleRef&) const = default;
};

// What an import statement bound to a name.
struct ImportBinding {
    // `import a.b.c` binds a to Module{"a"}; `import a.b.c as d` binds d to Module{"a.b.c"}.
    struct Module {
        std::string module;
        bool operator==(const Module&) const = default;
    };
    // `from source import name [as alias]`: the name as written in the source module.
    struct From {
        std::string name;
        ModuleRef source;
        bool operator==(const From&) const = default;
    };

    std::variant<Module, From> value;

    const Module* module() const { return std::get_if<Module>(&value); }
    const From* from() const { return std::get_if<From>(&value); }
    bool operator==(const ImportBinding&) const = default;
};

struct ModuleInfo {
    // Shared, never copied: a copy would be a slip that costs a whole module.
    ModuleInfo() = default;
    ModuleInfo(const ModuleInfo&) = delete;
    ModuleInfo& operator=(const ModuleInfo&) = delete;
    ModuleInfo(ModuleInfo&&) = default;
    ModuleInfo& operator=(ModuleInfo&&) = default;

    std::string path;  // exactly as handed to analyze_file
    std::string dir;   // the parent directory of path; empty when it has none
    std::vector<ModuleRef> star_imports;
    std::vector<std::string> imported_modules;     // full dotted names, one per imported name
    // Every import statement of the file, wherever it stands (import_scan.h):
    // what the module may import, as opposed to what it binds.
    std::vector<ModuleRef> import_refs;
    std::vector<DefinitionRecord> definitions;     // one per name (the last), in source order
    std::vector<std::string> importorskip_names;
    std::vector<std::string> called_names;         // callees of module-level call statements
    std::vector<std::string> runtest_names;        // names assigned something.TestCase
    std::vector<GuardedDefinitions> guarded;
    std::vector<std::string> marks;                // pytestmark
    ParamIds mark_ids;                             // the parametrization pytestmark gives every test
    std::vector<std::string> mark_usefixtures;     // fixtures pytestmark's usefixtures request
    std::vector<std::string> mark_argnames;        // argument names pytestmark's parametrizations declare
    std::vector<std::string> pytest_plugins;
    IgnoreList collect_ignore;
    IgnoreList collect_ignore_glob;
    TextMap<ImportBinding> imports;
    TextMap<ClassInfo> classes;
    TextMap<FunctionRecord> functions;             // neither fixtures nor pytest_generate_tests
    TextMap<FixtureInfo> fixtures;                 // under their fixture names
    TextMap<std::string> import_flags;             // flag name -> the module it stands for
    TextSet unconditional_names;
    TextSet deleted_names;
    TextMap<std::string> mark_aliases;             // name -> mark name
    // Name -> the attributes module-level statements set on it (f.special =
    // True), in order: pytest's -k matches a test by its function's attributes.
    TextMap<std::vector<std::string>> attributes_set;
    bool module_skip = false;
    bool generate_tests = false;
    bool not_a_test = false;                       // sets __test__ false: pytest collects nothing of it
    // Defines a pytest_ignore_collect hook, or sets collect_ignore(_glob) to
    // what is not string literals (plain, or through a name bound to a list
    // of them): as a conftest, which paths below its directory pytest
    // collects is pytest's to decide.
    bool ignore_hook = false;
    // Binds names of its namespace through globals() or vars() (test classes
    // made in a loop): which tests it holds is pytest's to say.
    bool binds_names_at_run_time = false;
    // __all__, when every assignment to it was plain string literals; none
    // when the module sets none. all_unknown: it was set some other way.
    std::optional<std::vector<std::string>> all_names;
    bool all_unknown = false;
    bool reads_version = false;                    // a condition tests sys.version_info
};

// Keeps the last entry of each name (entry.name()), in the order of those
// last entries: how both a module's definitions and a class's members
// settle names defined more than once.
template <typename Entry>
void keep_last_by_name(std::vector<Entry>& entries) {
    // Sorting (name, position) pairs finds each name's last entry with one
    // allocation, where a hash set would take one per name.
    std::vector<std::pair<std::string_view, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) order.emplace_back(entries[i].name(), i);
    std::sort(order.begin(), order.end());
    std::vector<bool> keep(entries.size(), false);
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 == order.size() || order[i + 1].first != order[i].first) keep[order[i].second] = true;
    }
    size_t out = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!keep[i]) continue;
        if (out != i) entries[out] = std::move(entries[i]);
        ++out;
    }
    entries.resize(out);
}

}  // namespace vorn
