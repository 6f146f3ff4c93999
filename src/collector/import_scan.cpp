// The import scan; see import_scan.h. Most modules call none of the import
// functions, so expressions, by far the most nodes of a tree, are walked only
// when the source text names one of them; otherwise the statements alone.
#include "collector/import_scan.h"

#include <limits>
#include <optional>
#include <string>

#include "params/names.h"
#include "platform/paths.h"
#include "python/ast_walk.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// The names that switch the scan to walking expressions. Matching is by plain substring, so a
// mention in a comment or a string also switches it on. That costs time but never loses a call.
constexpr std::string_view kImportFunctions[] = {"import_module", "__import__", "importorskip"};

bool names_import_function(std::string_view source) {
    for (std::string_view name : kImportFunctions) {
        if (source.find(name) != std::string_view::npos) return true;
    }
    return false;
}

// The argument at `position`, or the keyword argument `keyword`; null when
// the call has neither.
const py::Expr* argument(const py::Call& call, std::uint32_t position, std::string_view keyword) {
    // A positional argument wins over the keyword. A starred argument in that position gives null,
    // because the value it puts there cannot be known from the tree.
    if (position < call.args.size()) {
        const py::Expr* value = call.args[position];
        return value->is<py::Starred>() ? nullptr : value;
    }
    for (const py::Keyword* given : call.keywords) {
        if (given->arg == keyword) return given->value;
    }
    return nullptr;
}

// Only an int literal that fits in 32 bits counts as a level. For anything else, such as a
// variable, it returns nullopt, and the caller then uses level 0.
std::optional<std::uint32_t> level_literal(const py::Expr& expr) {
    const auto* constant = expr.as<py::Constant>();
    if (!constant || constant->value_kind != py::ConstantKind::Int || !constant->int_fits) return std::nullopt;
    if (constant->int_value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(constant->int_value);
}

// The package a module's own relative imports start from, as a call names it.
bool names_own_package(const py::Expr& expr) {
    // Only a bare name counts; an attribute such as `mod.__name__` does not.
    const auto* name = expr.as<py::Name>();
    return name && (name->id == "__package__" || name->id == "__name__");
}

// `dir` is the directory that relative imports start from, and `calls` records whether expressions
// are walked. `refs` gathers references in the order the walk meets them.
struct ImportScan {
    std::string_view dir;
    bool calls = false;
    std::vector<ModuleRef> refs;

    // Import statements answer false to the walker and every other node answers true. A call is
    // checked here and then walked on, so calls nested in its arguments are found too.
    bool visit(const py::Node& node) {
        if (const auto* import = node.as<py::Import>()) {
            for (const py::Alias* alias : import->names) refs.push_back(ModuleRef::absolute(std::string(alias->name)));
            return false;
        }
        if (const auto* from = node.as<py::ImportFrom>()) {
            std::vector<std::string_view> names;
            for (const py::Alias* alias : from->names) names.push_back(alias->name);
            import_from(from->level, from->module, names);
            return false;
        }
        if (const auto* call = node.as<py::Call>()) import_call(*call);
        return true;
    }

    // `from {level dots}{module} import {names}`.
    void import_from(std::uint32_t level, std::string_view module, const std::vector<std::string_view>& names) {
        // With no dots and no module, there is nothing to refer to.
        if (level == 0 && module.empty()) return;
        ModuleRef source = ModuleRef::absolute(std::string(module));
        if (level > 0) {
            std::string_view base = dir;
            // Level 1 is `dir` itself, and each further level climbs one parent, stopping once the
            // base is empty. For example, with dir "pkg/sub", `from ..util import x` has level 2
            // and base "pkg". That gives path "pkg/util", then refs "pkg/util/x" and "pkg/util".
            for (std::uint32_t up = 1; up < level && !base.empty(); ++up) {
                base = platform::path_parent(base).value_or("");
            }
            std::string path(base);
            // Each dotted component of the module becomes one path component below the base.
            while (!module.empty()) {
                const std::size_t dot = module.find('.');
                path = platform::path_join(path, module.substr(0, dot));
                module = dot == std::string_view::npos ? std::string_view() : module.substr(dot + 1);
            }
            source = ModuleRef::relative(std::move(path));
        }
        // Each imported name is also recorded as a possible submodule, ahead of the source itself.
        // "*" is skipped because it names no module.
        for (std::string_view name : names) {
            if (name == "*") continue;
            refs.push_back(source.is_absolute() ? ModuleRef::absolute(source.text + "." + std::string(name))
                                                : ModuleRef::relative(platform::path_join(source.text, name)));
        }
        refs.push_back(std::move(source));
    }

    void import_call(const py::Call& call) {
        // Only a first positional string literal is taken as the name; a name passed by keyword is
        // not looked at.
        if (call.args.empty()) return;
        const std::optional<std::string_view> name = py::string_literal_text(call.args[0]);
        if (!name || name->empty()) return;
        if (is_named(*call.func, "__import__")) {
            // __import__(name, globals, locals, fromlist, level)
            std::vector<std::string_view> fromlist;
            if (const py::Expr* names = argument(call, 3, "fromlist")) {
                if (const auto* elements = sequence_elements(*names)) {
                    for (const py::Expr* element : *elements) {
                        if (auto text = py::string_literal_text(element)) fromlist.push_back(*text);
                    }
                }
            }
            std::uint32_t level = 0;
            if (const py::Expr* given = argument(call, 4, "level")) level = level_literal(*given).value_or(0);
            // A dotted name with level 0 is not followed.
            if (level == 0 && name->starts_with('.')) return;
            import_from(level, *name, fromlist);
        } else if (is_named(*call.func, "import_module")) {
            if (!name->starts_with('.')) {
                refs.push_back(ModuleRef::absolute(std::string(*name)));
                return;
            }
            // Leading dots give the level and the rest gives the module. For example, ".b" is
            // level 1 with rest "b", and "..." is level 3 with rest empty.
            const std::size_t dots = name->find_first_not_of('.');
            const std::string_view rest = dots == std::string_view::npos ? std::string_view() : name->substr(dots);
            const auto level = static_cast<std::uint32_t>(dots == std::string_view::npos ? name->size() : dots);
            const py::Expr* package = argument(call, 1, "package");
            if (!package) return;
            // A package named as `__package__` or `__name__` resolves from `dir`, exactly like a
            // from-import with no names.
            if (names_own_package(*package)) {
                import_from(level, rest, {});
            } else if (const std::optional<std::string_view> text = py::string_literal_text(package)) {
                // Each dot after the first climbs one package up.
                std::string_view base = *text;
                // For example, package "a.b.c" with name "..d" has level 2. The loop trims one
                // component to give "a.b", and the result is Absolute(a.b.d). If the package runs
                // out of dots before the level is reached, the call records nothing.
                for (std::uint32_t up = 1; up < level; ++up) {
                    const std::size_t dot = base.rfind('.');
                    if (dot == std::string_view::npos) return;
                    base = base.substr(0, dot);
                }
                if (base.empty()) return;
                refs.push_back(ModuleRef::absolute(rest.empty() ? std::string(base)
                                                                : std::string(base) + "." + std::string(rest)));
            }
        } else if (is_named(*call.func, "importorskip") && !name->starts_with('.')) {
            refs.push_back(ModuleRef::absolute(std::string(*name)));
        }
    }
};

}  // namespace

std::vector<ModuleRef> scan_import_refs(py::NodeList<py::Stmt> statements, std::string_view module_dir,
                                        std::string_view source) {
    // When the source names no import function, only statements are visited. Calls are then never
    // seen, but import statements in nested blocks still are.
    ImportScan scan{module_dir, names_import_function(source), {}};
    if (scan.calls) {
        py::walk_nodes(statements, [&](const py::Node& node) { return scan.visit(node); });
    } else {
        py::walk_statements(statements, [&](const py::Stmt& statement) { return scan.visit(statement); });
    }
    return std::move(scan.refs);
}

}  // namespace vorn
