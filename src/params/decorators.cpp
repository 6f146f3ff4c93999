// Decorator lists: marks, usefixtures, parametrize calls and aliases, and the
// decorators that leave a parametrization's ids intact (mock patches, the
// method decorators, any mark). Any other decorator may wrap the test in
// something that changes its cases, so a parametrized test under one gets
// ids that are only known at run time.
#include "params/decorators.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "params/names.h"
#include "platform/unicode.h"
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

// The id lists of parametrizations in the order pytest applies them (stacked
// decorators from the bottom up), combined as pytest multiplies its cases:
// each id reads in that order, and every case made so far is repeated for
// each id of the next list, so the first list's cases vary slowest.
std::vector<std::string> combine_id_lists(const std::vector<std::vector<std::string>>& lists) {
    std::vector<std::string> accumulated{std::string()};
    for (const std::vector<std::string>& list : lists) {
        std::vector<std::string> next;
        next.reserve(list.size() * accumulated.size());
        for (const std::string& prefix : accumulated) {
            for (const std::string& id : list) {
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

namespace {

// What the decorators or marks read so far say about parametrization.
struct ParametrizeState {
    std::vector<std::vector<std::string>> id_lists;  // in the order pytest applies them
    bool saw_parametrize = false;
    bool dynamic = false;
};

void read_mark(const py::Expr& decorator, const ParametrizeAliases& aliases, DecoratorInfo& info,
               ParametrizeState& state) {
    if (auto mark = decorator_mark_name(decorator)) info.marks.push_back(std::move(*mark));

    if (const auto* name = decorator.as<py::Name>()) {
        auto alias = aliases.find(name->id);
        if (alias != aliases.end()) {
            state.saw_parametrize = true;
            if (alias->second.ids) {
                state.id_lists.push_back(*alias->second.ids);
            } else {
                state.dynamic = true;
            }
            const std::vector<std::string>& argnames = alias->second.argnames;
            info.param_argnames.insert(info.param_argnames.end(), argnames.begin(), argnames.end());
            return;
        }
    }
    if (const py::Call* call = call_named(decorator, "parametrize")) {
        state.saw_parametrize = true;
        std::vector<std::string> argnames = parametrize_argnames(*call);
        info.param_argnames.insert(info.param_argnames.end(), std::make_move_iterator(argnames.begin()),
                                   std::make_move_iterator(argnames.end()));
        if (auto ids = compute_parametrize_ids(*call)) {
            state.id_lists.push_back(std::move(*ids));
        } else {
            state.dynamic = true;
        }
        return;
    }
    if (const py::Call* call = call_named(decorator, "usefixtures")) {
        for (const py::Expr* argument : call->args) {
            if (auto text = py::string_literal_text(argument)) {
                info.usefixtures.emplace_back(*text);
            } else {
                state.dynamic = true;
            }
        }
        return;
    }
    const py::Expr& target = decorator_target(decorator);
    if (!is_recognised_decorator(target)) state.dynamic = true;
    if (const auto* name = target.as<py::Name>()) info.decorator_names.emplace_back(name->id);
}

void settle_ids(DecoratorInfo& info, ParametrizeState& state) {
    if (state.saw_parametrize && state.dynamic) {
        info.ids = ParamIds::dynamic();
    } else if (!state.id_lists.empty()) {
        info.ids = ParamIds::ids(combine_id_lists(state.id_lists));
    }
}

}  // namespace

DecoratorInfo collect_parametrization(py::NodeList<py::Expr> decorators, const ParametrizeAliases& aliases) {
    DecoratorInfo info;
    ParametrizeState state;
    for (const py::Expr* decorator : decorators) read_mark(*decorator, aliases, info, state);
    // Decorators apply from the bottom up.
    std::reverse(state.id_lists.begin(), state.id_lists.end());
    settle_ids(info, state);
    return info;
}

DecoratorInfo collect_pytestmark(const py::Expr& value, const ParametrizeAliases& aliases) {
    DecoratorInfo info;
    ParametrizeState state;
    if (const auto* list = value.as<py::List>()) {
        for (const py::Expr* element : list->elts) read_mark(*element, aliases, info, state);
    } else {
        read_mark(value, aliases, info, state);
    }
    settle_ids(info, state);
    return info;
}

ParamIds combine_parametrizations(const ParamIds& first, const ParamIds& second) {
    if (first.is_none()) return second;
    if (second.is_none()) return first;
    if (first.is_dynamic() || second.is_dynamic()) return ParamIds::dynamic();
    return ParamIds::ids(combine_id_lists({first.ids(), second.ids()}));
}

std::vector<std::string> parametrize_argnames(const py::Call& call) {
    std::vector<std::string> out;
    if (call.args.empty()) return out;
    const py::Expr& names = *call.args[0];
    if (const auto* elements = sequence_elements(names)) {
        string_literals(out, *elements);
        return out;
    }
    std::optional<std::string_view> text = py::string_literal_text(names);
    if (!text) return out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text->find(',', start);
        const std::string_view piece =
            text->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        out.emplace_back(platform::trim_white_space(piece));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

std::optional<FixtureDecorator> read_fixture_decorator(py::NodeList<py::Expr> decorators) {
    for (const py::Expr* decorator : decorators) {
        if (!is_named(decorator_target(*decorator), "fixture")) continue;
        FixtureDecorator fixture;
        const auto* call = decorator->as<py::Call>();
        if (!call) return fixture;
        bool saw_name = false;
        for (const py::Keyword* keyword : call->keywords) {
            if (keyword->arg.empty()) {
                fixture.params = true;
                fixture.autouse = true;
                continue;
            }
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
