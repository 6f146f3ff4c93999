// The import scan; see import_scan.h. Only statements are walked: an import
// is always a statement, so expressions never need to be entered.
#include "collector/import_scan.h"

#include <string>

#include "platform/paths.h"

namespace vorn {

namespace py = vorn::python;

namespace {

struct ImportScan {
    std::string_view dir;
    std::vector<ModuleRef> refs;

    void block(py::NodeList<py::Stmt> statements) {
        for (const py::Stmt* statement : statements) this->statement(*statement);
    }

    void statement(const py::Stmt& statement) {
        if (const auto* import = statement.as<py::Import>()) {
            for (const py::Alias* alias : import->names) refs.push_back(ModuleRef::absolute(std::string(alias->name)));
        } else if (const auto* from = statement.as<py::ImportFrom>()) {
            import_from(*from);
        } else if (const auto* function = statement.as<py::FunctionDef>()) {
            block(function->body);
        } else if (const auto* cls = statement.as<py::ClassDef>()) {
            block(cls->body);
        } else if (const auto* branch = statement.as<py::If>()) {
            // An elif is the only statement of the else before it: a chain
            // is walked as a loop, so its length costs no stack.
            for (const py::If* clause = branch; clause != nullptr;) {
                block(clause->body);
                const py::If* elif = clause->orelse.size() == 1 ? clause->orelse[0]->as<py::If>() : nullptr;
                if (elif == nullptr || !elif->is_elif) {
                    block(clause->orelse);
                    elif = nullptr;
                }
                clause = elif;
            }
        } else if (const auto* loop = statement.as<py::For>()) {
            block(loop->body);
            block(loop->orelse);
        } else if (const auto* repeat = statement.as<py::While>()) {
            block(repeat->body);
            block(repeat->orelse);
        } else if (const auto* with = statement.as<py::With>()) {
            block(with->body);
        } else if (const auto* attempt = statement.as<py::Try>()) {
            block(attempt->body);
            for (const py::ExceptHandler* handler : attempt->handlers) block(handler->body);
            block(attempt->orelse);
            block(attempt->finalbody);
        } else if (const auto* match = statement.as<py::Match>()) {
            for (const py::MatchCase* match_case : match->cases) block(match_case->body);
        }
    }

    void import_from(const py::ImportFrom& statement) {
        if (statement.level == 0 && statement.module.empty()) return;
        ModuleRef source = ModuleRef::absolute(std::string(statement.module));
        if (statement.level > 0) {
            std::string_view base = dir;
            for (std::uint32_t up = 1; up < statement.level && !base.empty(); ++up) {
                base = platform::path_parent(base).value_or("");
            }
            std::string path(base);
            std::string_view module = statement.module;
            while (!module.empty()) {
                const std::size_t dot = module.find('.');
                path = platform::path_join(path, module.substr(0, dot));
                module = dot == std::string_view::npos ? std::string_view() : module.substr(dot + 1);
            }
            source = ModuleRef::relative(std::move(path));
        }
        for (const py::Alias* alias : statement.names) {
            if (alias->name == "*") continue;
            refs.push_back(source.is_absolute() ? ModuleRef::absolute(source.text + "." + std::string(alias->name))
                                                : ModuleRef::relative(platform::path_join(source.text, alias->name)));
        }
        refs.push_back(std::move(source));
    }
};

}  // namespace

std::vector<ModuleRef> scan_import_refs(py::NodeList<py::Stmt> statements, std::string_view module_dir) {
    ImportScan scan{module_dir, {}};
    scan.block(statements);
    return std::move(scan.refs);
}

}  // namespace vorn
