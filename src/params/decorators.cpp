// Decorator lists: marks, usefixtures, parametrize calls and aliases, and the
// decorators that leave a parametrization's ids intact (mock patches, the
// method decorators, any mark). Any other decorator may wrap the test in
// something that changes its cases, so a parametrized test under one gets
// ids that are only known at run time.
#include "params/decorators.h"

#include <string_view>

#include "params/names.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

bool has_segment(std::string_view dotted, std::string_view segment) {
    size_t start = 0;
    while (true) {
        size_t dot = dotted.find('.', start);
        std::string_view part = dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part == segment) return true;
        if (dot == std::string_view::npos) return false;
        start = dot + 1;
    }
}

// Decorators known not to change a parametrized test's cases.
bool is_recognised_decorator(const py::Expr& target) {
    if (const auto* name = target.as<py::Name>()) {
        return name->id == "patch" || name->id == "property" || name->id == "classmethod" ||
               name->id == "staticmethod" || name->id == "abstractmethod";
    }
    if (!target.is<py::Attribute>()) return false;
    auto dotted = dotted_name(target);
    if (!dotted) return false;
    return has_segment(*dotted, "mark") || dotted->starts_with("mock.") || dotted->starts_with("unittest.mock.") ||
           has_segment(*dotted, "patch");
}

// The id lists of stacked parametrize decorators, top first, combined so that
// the ids read from the bottom decorator to the top one and the bottom
// decorator's cases vary fastest.
std::vector<std::string> combine_id_lists(const std::vector<std::vector<std::string>>& lists) {
    std::vector<std::string> accumulated{std::string()};
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
        std::vector<std::string> next;
        next.reserve(list->size() * accumulated.size());
        for (const std::string& id : *list) {
            for (const std::string& prefix : accumulated) {
                next.push_back(prefix.empty() ? id : prefix + "-" + id);
            }
        }
        accumulated = std::move(next);
    }
    return accumulated;
}

}  // namespace

std::optional<std::string> decorator_mark_name(const py::Expr& decorator) {
    auto dotted = dotted_name(decorator_target(decorator));
    if (!dotted) return std::nullopt;
    std::string_view text = *dotted;
    size_t last_dot = text.rfind('.');
    if (last_dot == std::string_view::npos) return std::nullopt;
    std::string_view last = text.substr(last_dot + 1);
    std::string_view before = text.substr(0, last_dot);
    size_t previous_dot = before.rfind('.');
    std::string_view previous = previous_dot == std::string_view::npos ? before : before.substr(previous_dot + 1);
    if (previous != "mark" || last == "mark") return std::nullopt;
    return std::string(last);
}

DecoratorInfo collect_parametrization(py::NodeList<py::Expr> decorators, const ParametrizeAliases& aliases) {
    DecoratorInfo info;
    std::vector<std::vector<std::string>> id_lists;
    bool saw_parametrize = false;
    bool dynamic = false;
    for (const py::Expr* decorator : decorators) {
        if (auto mark = decorator_mark_name(*decorator)) info.marks.push_back(std::move(*mark));

        if (const auto* name = decorator->as<py::Name>()) {
            auto alias = aliases.find(name->id);
            if (alias != aliases.end()) {
                saw_parametrize = true;
                if (alias->second) {
                    id_lists.push_back(*alias->second);
                } else {
                    dynamic = true;
                }
                continue;
            }
        }
        if (const py::Call* call = call_named(*decorator, "parametrize")) {
            saw_parametrize = true;
            if (auto ids = compute_parametrize_ids(*call)) {
                id_lists.push_back(std::move(*ids));
            } else {
                dynamic = true;
            }
            continue;
        }
        if (const py::Call* call = call_named(*decorator, "usefixtures")) {
            for (const py::Expr* argument : call->args) {
                if (auto text = py::string_literal_text(argument)) {
                    info.usefixtures.emplace_back(*text);
                } else {
                    dynamic = true;
                }
            }
            continue;
        }
        const py::Expr& target = decorator_target(*decorator);
        if (!is_recognised_decorator(target)) dynamic = true;
        if (const auto* name = target.as<py::Name>()) info.decorator_names.emplace_back(name->id);
    }

    if (saw_parametrize && dynamic) {
        info.ids = ParamIds::dynamic();
    } else if (!id_lists.empty()) {
        info.ids = ParamIds::ids(combine_id_lists(id_lists));
    }
    return info;
}

std::optional<FixtureDecorator> read_fixture_decorator(py::NodeList<py::Expr> decorators) {
    for (const py::Expr* decorator : decorators) {
        if (!is_named(decorator_target(*decorator), "fixture")) continue;
        FixtureDecorator fixture;
        const auto* call = decorator->as<py::Call>();
        if (!call) return fixture;
        bool saw_name = false;
        for (const py::Keyword* keyword : call->keywords) {
            if (keyword->arg.empty()) continue;
            if (keyword->arg == "name" && !saw_name) {
                saw_name = true;
                if (auto text = py::string_literal_text(keyword->value)) fixture.name = std::string(*text);
            }
            if (keyword->arg == "params") fixture.params = true;
            if (keyword->arg == "autouse") fixture.autouse = true;
        }
        return fixture;
    }
    return std::nullopt;
}

}  // namespace vorn
