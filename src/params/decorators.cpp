// Decorator lists: marks, usefixtures, parametrize calls and aliases, and the
// decorators that leave a parametrization's ids intact (mock patches, the
// method decorators, any mark). Any other decorator may wrap the test in
// something that changes its cases, so a parametrized test under one gets
// ids that are only known at run time.
#include "params/decorators.h"

#include <cstddef>
#include <string_view>

#include "params/names.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// Decorators known not to change a parametrized test's cases.
bool is_recognised_decorator(const py::Expr& target) {
    if (const auto* name = target.as<py::Name>()) {
        return name->id == "patch" || name->id == "property" || name->id == "classmethod" ||
               name->id == "staticmethod" || name->id == "abstractmethod";
    }
    if (!target.is<py::Attribute>()) return false;
    // Segments arrive last first, so `first` and `second` end as the
    // leading two.
    bool mark_or_patch = false;
    std::string_view first, second;
    size_t count = 0;
    bool dotted = visit_dotted_segments(target, [&](std::string_view segment) {
        mark_or_patch = mark_or_patch || segment == "mark" || segment == "patch";
        second = first;
        first = segment;
        ++count;
    });
    if (!dotted) return false;
    return mark_or_patch || (first == "mock" && count >= 2) || (first == "unittest" && second == "mock" && count >= 3);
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
    std::string_view last, previous;
    size_t count = 0;
    bool dotted = visit_dotted_segments(decorator_target(decorator), [&](std::string_view segment) {
        if (count == 0) last = segment;
        if (count == 1) previous = segment;
        ++count;
    });
    if (!dotted || count < 2 || previous != "mark" || last == "mark") return std::nullopt;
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
