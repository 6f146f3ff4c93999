// Parametrize ids of the literal forms pytest users write: argument names as a
// string or a list, values as a list or tuple, explicit ids, and pytest.param
// cases with an id or with marks.
#include "params/param_ids.h"

#include <algorithm>

#include "params/int_literal.h"
#include "params/names.h"
#include "params/text_map.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

bool all_distinct(const std::vector<std::string>& ids) {
    // Most parametrizations have a handful of cases: comparing them pairwise
    // costs less than building a hash set.
    if (ids.size() <= 16) {
        for (size_t i = 0; i < ids.size(); ++i) {
            for (size_t j = i + 1; j < ids.size(); ++j) {
                if (ids[i] == ids[j]) return false;
            }
        }
        return true;
    }
    TextSet seen;
    seen.reserve(ids.size());
    for (const std::string& id : ids) {
        if (!seen.insert(id).second) return false;
    }
    return true;
}

// The renderings of `elements`, joined with "-".
std::optional<std::string> render_joined(py::NodeList<py::Expr> elements) {
    std::string joined;
    for (uint32_t i = 0; i < elements.size(); ++i) {
        auto text = render_param_value(*elements[i]);
        if (!text) return std::nullopt;
        if (i > 0) joined += '-';
        joined += *text;
    }
    return joined;
}

// The id of a pytest.param(...) case with `n` argument names.
std::optional<std::string> param_case_id(const py::Call& call, size_t n) {
    const py::Expr* explicit_id = nullptr;
    for (const py::Keyword* keyword : call.keywords) {
        if (keyword->arg == "marks") continue;
        if (keyword->arg != "id") return std::nullopt;  // also a **mapping (no name)
        if (!explicit_id) explicit_id = keyword->value;
    }
    if (explicit_id) {
        auto text = py::string_literal_text(explicit_id);
        if (!text || !param_id_string(*text)) return std::nullopt;
        return std::string(*text);
    }
    if (call.args.size() != n) return std::nullopt;
    return render_joined(call.args);
}

// The id of one entry of the values list.
std::optional<std::string> value_id(const py::Expr& value, size_t n) {
    if (const py::Call* param = call_named(value, "param")) return param_case_id(*param, n);
    if (n == 1) return render_param_value(value);
    const auto* elements = sequence_elements(value);
    if (!elements || elements->size() != n) return std::nullopt;
    return render_joined(*elements);
}

// How many argument names the first argument declares.
std::optional<size_t> argument_name_count(const py::Expr& names) {
    if (const auto* elements = sequence_elements(names)) return elements->size();
    if (auto text = py::string_literal_text(names)) {
        return 1 + static_cast<size_t>(std::count(text->begin(), text->end(), ','));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> compute_parametrize_ids(const py::Call& call) {
    if (call.args.size() < 2) return std::nullopt;
    const py::Expr* ids_keyword = nullptr;
    for (const py::Keyword* keyword : call.keywords) {
        if (keyword->arg != "ids") return std::nullopt;  // also a **mapping (no name)
        if (!ids_keyword) ids_keyword = keyword->value;
    }
    auto n = argument_name_count(*call.args[0]);
    if (!n) return std::nullopt;
    const auto* values = sequence_elements(*call.args[1]);
    if (!values || values->empty()) return std::nullopt;

    std::vector<std::string> ids;
    if (ids_keyword) {
        const auto* given = sequence_elements(*ids_keyword);
        if (!given) return std::nullopt;
        auto explicit_ids = explicit_param_ids(*given);
        if (!explicit_ids || explicit_ids->size() != values->size()) return std::nullopt;
        ids = std::move(*explicit_ids);
    } else {
        ids.reserve(values->size());
        for (const py::Expr* value : *values) {
            auto id = value_id(*value, *n);
            if (!id) return std::nullopt;
            ids.push_back(std::move(*id));
        }
    }
    if (!all_distinct(ids)) return std::nullopt;
    return ids;
}

std::optional<std::string_view> param_id_string(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        bool usable = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
                      c == '-' || c == '.' || c == '=' || c == '_';
        if (!usable) return std::nullopt;
    }
    return text;
}

namespace {

std::optional<std::string> integer_text(const py::Constant& constant) {
    if (constant.int_fits) return std::to_string(constant.int_value);
    return integer_literal_decimal(constant.value);
}

}  // namespace

std::optional<std::string> render_param_value(const py::Expr& value) {
    if (const auto* constant = value.as<py::Constant>()) {
        switch (constant->value_kind) {
            case py::ConstantKind::Str:
                if (param_id_string(constant->value)) return std::string(constant->value);
                return std::nullopt;
            case py::ConstantKind::Int: return integer_text(*constant);
            case py::ConstantKind::True: return std::string("True");
            case py::ConstantKind::False: return std::string("False");
            case py::ConstantKind::None: return std::string("None");
            default: return std::nullopt;
        }
    }
    if (const auto* unary = value.as<py::UnaryOp>()) {
        if (unary->op != py::UnaryOperator::USub) return std::nullopt;
        const auto* operand = unary->operand->as<py::Constant>();
        if (!operand || operand->value_kind != py::ConstantKind::Int) return std::nullopt;
        auto digits = integer_text(*operand);
        if (!digits) return std::nullopt;
        return "-" + *digits;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> explicit_param_ids(py::NodeList<py::Expr> elements) {
    std::vector<std::string> ids;
    ids.reserve(elements.size());
    for (const py::Expr* element : elements) {
        auto text = py::string_literal_text(element);
        if (!text || !param_id_string(*text)) return std::nullopt;
        ids.emplace_back(*text);
    }
    return ids;
}

std::vector<std::string> expand_param_ids(std::string_view test_name, const ParamIds& ids) {
    if (!ids.is_ids()) return {std::string(test_name)};
    std::vector<std::string> names;
    names.reserve(ids.ids().size());
    for (const std::string& id : ids.ids()) {
        std::string name(test_name);
        name += '[';
        name += id;
        name += ']';
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace vorn
