// The text form of module records; see module_info_dump.h.
#include "collector/module_info_dump.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vorn {

namespace {

// Shows an empty text as a pair of double quotes, so an empty field still has something on its
// line; a ModuleInfo with no parent directory prints `dir: ""`.
std::string show_text(std::string_view text) { return text.empty() ? std::string("\"\"") : std::string(text); }

// Joins with ", " after passing each text through show_text, so {"a", ""} gives `a, ""`, and an
// empty vector gives an empty string.
std::string join(const std::vector<std::string>& texts) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += show_text(texts[i]);
    }
    return out;
}

// Copies the keys of a hash map and sorts them byte by byte, so the dump never depends on the
// map's iteration order. Callers then fetch each entry again with at().
template <typename Map>
std::vector<std::string> sorted_keys(const Map& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Does the same as sorted_keys for a TextSet, whose elements are the texts themselves.
std::vector<std::string> sorted(const TextSet& set) {
    std::vector<std::string> texts(set.begin(), set.end());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Leaves the whole line out for an empty list. Otherwise it writes "field: a, b" and a newline.
void list_line(std::string& out, std::string_view field, const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    out += field;
    out += ": ";
    out += join(texts);
    out += '\n';
}

// A list set only under a condition says so; one surely set to nothing too.
void ignore_list_lines(std::string& out, std::string_view field, const IgnoreList& list) {
    // An IgnoreList that is surely not set prints nothing, even if it holds entries.
    if (list.set == StaticTruth::False) return;
    // The entries line alone cannot show everything, so a marker line is added in two cases. A
    // conditional set prints "collect_ignore set maybe". A list surely set to nothing prints
    // "collect_ignore set". A list surely set to [a] prints only "collect_ignore: a".
    if (list.set == StaticTruth::Unknown || list.entries.empty()) {
        out += field;
        out += list.set == StaticTruth::Unknown ? " set maybe\n" : " set\n";
    }
    list_line(out, field, list.entries);
    // Conditional entries get their own line under the field name plus " maybe", for example
    // "collect_ignore maybe: b".
    list_line(out, std::string(field) + " maybe", list.maybe);
}

// Appends " field=[a, b]" to the line being built rather than starting a new one. An empty list
// adds nothing.
void bracketed(std::string& out, std::string_view field, const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    out += ' ';
    out += field;
    out += "=[";
    out += join(texts);
    out += ']';
}

std::string show_ref(const ModuleRef& ref) {
    return (ref.is_absolute() ? "absolute " : "relative ") + show_text(ref.text);
}

// Produces one line such as "fixture db(tmp_path) params autouse". A fixture without arguments
// still gets its parentheses: "fixture db()".
std::string describe_fixture(std::string_view name, const FixtureInfo& fixture) {
    std::string out = "fixture " + std::string(name) + "(" + join(fixture.arguments) + ")";
    if (fixture.params) out += " params";
    if (fixture.autouse) out += " autouse";
    return out;
}

// Writes a header line, then each member indented two spaces deeper. A nested class recurses with
// the deeper indent, so nesting depth shows as indentation.
void describe_class(std::string& out, const std::string& indent, std::string_view name, const ClassInfo& info) {
    out += indent + "class " + std::string(name);
    if (!info.bases.empty()) out += "(" + join(info.bases) + ")";
    bracketed(out, "usefixtures", info.usefixtures);
    bracketed(out, "marks", info.marks);
    if (!info.ids.is_none()) out += " ids=" + describe_param_ids(info.ids);
    bracketed(out, "argnames", info.param_argnames);
    if (info.has_constructor) out += " constructor";
    if (info.computed_base) out += " computed-base";
    // Printed only when the class body sets __test__ itself. An unset value and an explicit value
    // stay distinguishable.
    if (info.dunder_test) out += " __test__=" + describe_static_truth(*info.dunder_test);
    out += '\n';
    std::string inner = indent + "  ";
    // Members keep their stored body order and are not sorted. Fixtures follow them in sorted
    // order.
    for (const ClassMember& member : info.members) {
        if (const FunctionRecord* method = member.method()) {
            out += inner + describe_function_record(*method) + "\n";
        } else {
            describe_class(out, inner, member.nested()->name, member.nested()->info);
        }
    }
    for (const std::string& key : sorted_keys(info.fixtures)) {
        out += inner + describe_fixture(key, info.fixtures.at(key)) + "\n";
    }
}

}  // namespace

// Unknown breaks out of the switch to the final return. Any byte outside the three enumerators
// also prints "unknown".
std::string describe_static_truth(StaticTruth truth) {
    switch (truth) {
        case StaticTruth::False: return "false";
        case StaticTruth::True: return "true";
        case StaticTruth::Unknown: break;
    }
    return "unknown";
}

std::string describe_param_ids(const ParamIds& ids) {
    switch (ids.kind()) {
        case ParamIds::Kind::None: return "none";
        case ParamIds::Kind::Dynamic: return "dynamic";
        // The Ids kind falls through to the bracketed list, for example "[1, 2]".
        case ParamIds::Kind::Ids: break;
    }
    return "[" + join(ids.ids()) + "]";
}

// Stays on one line. The default Unknown result and the Plain kind are left out, so a plain
// undecorated test prints just "def test_a(x)".
std::string describe_function_record(const FunctionRecord& record) {
    std::string out = "def " + record.name + "(" + join(record.arguments) + ")";
    bracketed(out, "argnames", record.param_argnames);
    bracketed(out, "marks", record.marks);
    bracketed(out, "decorators", record.decorator_names);
    if (!record.ids.is_none()) out += " ids=" + describe_param_ids(record.ids);
    if (record.calls_skip) out += " skip";
    if (record.static_result != StaticTruth::Unknown) out += " result=" + describe_static_truth(record.static_result);
    if (record.kind == MethodKind::ClassMethod) out += " classmethod";
    if (record.kind == MethodKind::Property) out += " property";
    if (record.kind == MethodKind::Data) out += " data";
    if (record.dunder_test) out += " __test__=" + describe_static_truth(*record.dunder_test);
    return out;
}

std::string describe_module_info(const ModuleInfo& info) {
    std::string out = "path: " + show_text(info.path) + "\ndir: " + show_text(info.dir) + "\n";
    for (const ModuleRef& ref : info.star_imports) out += "star_import: " + show_ref(ref) + "\n";
    list_line(out, "imported_modules", info.imported_modules);

    // The definition names go on one line in source order. Records that disagree with `functions`
    // are gathered separately and written right after that line.
    std::vector<std::string> definitions;
    std::string differing;
    for (const DefinitionRecord& definition : info.definitions) {
        if (const auto* cls = definition.class_definition()) {
            definitions.push_back("class " + cls->name);
            continue;
        }
        const FunctionRecord& record = *definition.function();
        definitions.push_back("def " + record.name);
        // The record is meant to be the one `functions` holds under its name.
        auto found = info.functions.find(record.name);
        // Uses the defaulted operator== across every field. The full record is printed whenever
        // the name is missing from `functions` or any field differs.
        if (found == info.functions.end() || !(found->second == record)) {
            differing += "definition not in functions: " + describe_function_record(record) + "\n";
        }
    }
    list_line(out, "definitions", definitions);
    out += differing;

    list_line(out, "importorskip_names", info.importorskip_names);
    list_line(out, "called_names", info.called_names);
    list_line(out, "runtest_names", info.runtest_names);
    for (const GuardedDefinitions& guard : info.guarded) {
        out += "guarded: ";
        out += guard.kind == GuardKind::ImportGuard ? "import " : "call ";
        out += show_text(guard.tested);
        out += guard.expected ? " expected=true: " : " expected=false: ";
        out += join(guard.names) + "\n";
    }
    list_line(out, "marks", info.marks);
    if (!info.mark_ids.is_none()) out += "mark_ids: " + describe_param_ids(info.mark_ids) + "\n";
    list_line(out, "mark_usefixtures", info.mark_usefixtures);
    list_line(out, "mark_argnames", info.mark_argnames);
    list_line(out, "pytest_plugins", info.pytest_plugins);
    ignore_list_lines(out, "collect_ignore", info.collect_ignore);
    ignore_list_lines(out, "collect_ignore_glob", info.collect_ignore_glob);
    // Imports, classes, functions, fixtures, flags, aliases and attributes are all emitted in
    // sorted key order for a stable dump.
    for (const std::string& name : sorted_keys(info.imports)) {
        const ImportBinding& binding = info.imports.at(name);
        out += "import " + name + " = ";
        if (const auto* module = binding.module()) {
            out += "module " + module->module;
        } else {
            out += "from " + show_ref(binding.from()->source) + " name " + binding.from()->name;
        }
        out += '\n';
    }
    // Top-level classes start with an empty indent. Their members are indented by describe_class.
    for (const std::string& name : sorted_keys(info.classes)) describe_class(out, "", name, info.classes.at(name));
    for (const std::string& name : sorted_keys(info.functions)) {
        out += describe_function_record(info.functions.at(name)) + "\n";
    }
    for (const std::string& name : sorted_keys(info.fixtures)) {
        out += describe_fixture(name, info.fixtures.at(name)) + "\n";
    }
    for (const std::string& name : sorted_keys(info.import_flags)) {
        out += "import_flag " + name + " = " + info.import_flags.at(name) + "\n";
    }
    list_line(out, "unconditional", sorted(info.unconditional_names));
    list_line(out, "deleted", sorted(info.deleted_names));
    for (const std::string& name : sorted_keys(info.mark_aliases)) {
        out += "mark_alias " + name + " = " + info.mark_aliases.at(name) + "\n";
    }
    for (const std::string& name : sorted_keys(info.attributes_set)) {
        out += "attributes_set " + name + ": " + join(info.attributes_set.at(name)) + "\n";
    }
    if (info.module_skip) out += "module_skip\n";
    if (info.generate_tests) out += "generate_tests\n";
    if (info.not_a_test) out += "not_a_test\n";
    if (info.reads_version) out += "reads_version\n";
    if (info.ignore_hook) out += "ignore_hook\n";
    if (info.binds_names_at_run_time) out += "binds names at run time\n";
    // An __all__ set to an empty list still prints "__all__: " with nothing after it. A module
    // that never sets __all__ prints no line.
    if (info.all_names) out += "__all__: " + join(*info.all_names) + "\n";
    if (info.all_unknown) out += "__all__ unknown\n";
    return out;
}

}  // namespace vorn
