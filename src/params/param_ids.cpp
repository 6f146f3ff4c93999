// Parametrize ids of the literal forms pytest users write: argument names as a
// string or a list, values as a list or tuple, explicit ids, and pytest.param
// cases with an id or with marks.
#include "params/param_ids.h"

#include <algorithm>

#include "params/int_literal.h"
#include "params/names.h"
#include "params/text_map.h"
#include "platform/unicode.h"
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

// The id a pytest.param(...) case gives itself: none when the call cannot be
// read, an empty optional when it has no "id" keyword.
std::optional<std::optional<std::string>> param_own_id(const py::Call& call) {
    const py::Expr* explicit_id = nullptr;
    for (const py::Keyword* keyword : call.keywords) {
        if (keyword->arg == "marks") continue;
        if (keyword->arg != "id") return std::nullopt;  // also a **mapping (no name)
        if (!explicit_id) explicit_id = keyword->value;
    }
    if (!explicit_id) return std::optional<std::string>();
    auto text = py::string_literal_text(explicit_id);
    if (!text || !param_id_string(*text)) return std::nullopt;
    return std::optional<std::string>(std::string(*text));
}

// The argument names of a parametrize call as pytest reads them: a string is
// split at commas, each piece trimmed and empty pieces dropped ("x," names x
// alone); a list or tuple names its elements. A name is empty when it is not
// a string literal: its values can still be rendered, just not by name.
struct ArgumentNames {
    std::vector<std::string_view> names;
    // A string naming a single argument: each value is that argument's value
    // whole, a tuple included.
    bool single_string = false;
};

std::optional<ArgumentNames> argument_names(const py::Expr& names) {
    ArgumentNames result;
    if (const auto* elements = sequence_elements(names)) {
        for (const py::Expr* element : *elements) {
            result.names.push_back(py::string_literal_text(element).value_or(std::string_view()));
        }
        return result;
    }
    auto text = py::string_literal_text(names);
    if (!text) return std::nullopt;
    for (size_t start = 0;;) {
        const size_t comma = text->find(',', start);
        const size_t length = comma == std::string_view::npos ? std::string_view::npos : comma - start;
        std::string_view piece = platform::trim_white_space(text->substr(start, length));
        if (!piece.empty()) result.names.push_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (result.names.empty()) return std::nullopt;
    result.single_string = result.names.size() == 1;
    return result;
}

// A list, tuple, dict or set display: a value pytest cannot show, so the
// case's id uses the argument's name and the case's index instead.
bool is_container_display(const py::Expr& value) {
    return value.is<py::List>() || value.is<py::Tuple>() || value.is<py::Dict>() || value.is<py::Set>();
}

// The id of the value of argument `name` in case `index`.
std::optional<std::string> argument_value_id(const py::Expr& value, std::string_view name, size_t index) {
    if (is_container_display(value)) {
        if (name.empty()) return std::nullopt;
        return std::string(name) + std::to_string(index);
    }
    return render_param_value(value);
}

// The ids of the values of one case, joined with "-".
std::optional<std::string> case_values_id(py::NodeList<py::Expr> values, const ArgumentNames& names, size_t index) {
    std::string joined;
    for (uint32_t i = 0; i < values.size(); ++i) {
        auto text = argument_value_id(*values[i], names.names[i], index);
        if (!text) return std::nullopt;
        if (i > 0) joined += '-';
        joined += *text;
    }
    return joined;
}

// The id of case `index` of the values list.
std::optional<std::string> value_id(const py::Expr& value, const ArgumentNames& names, size_t index) {
    const size_t n = names.names.size();
    if (const py::Call* param = call_named(value, "param")) {
        auto own = param_own_id(*param);
        if (!own) return std::nullopt;
        if (*own) return std::move(**own);
        if (param->args.size() != n) return std::nullopt;
        return case_values_id(param->args, names, index);
    }
    if (names.single_string) return argument_value_id(value, names.names[0], index);
    const auto* elements = sequence_elements(value);
    if (!elements || elements->size() != n) return std::nullopt;
    return case_values_id(*elements, names, index);
}

}  // namespace

std::optional<std::vector<std::string>> compute_parametrize_ids(const py::Call& call) {
    if (call.args.size() < 2) return std::nullopt;
    const py::Expr* ids_keyword = nullptr;
    for (const py::Keyword* keyword : call.keywords) {
        if (keyword->arg != "ids") return std::nullopt;  // also a **mapping (no name)
        if (!ids_keyword) ids_keyword = keyword->value;
    }
    auto names = argument_names(*call.args[0]);
    if (!names) return std::nullopt;
    const auto* values = sequence_elements(*call.args[1]);
    if (!values || values->empty()) return std::nullopt;

    std::vector<std::string> ids;
    if (ids_keyword) {
        const auto* given = sequence_elements(*ids_keyword);
        if (!given) return std::nullopt;
        auto explicit_ids = explicit_param_ids(*given);
        if (!explicit_ids || explicit_ids->size() != values->size()) return std::nullopt;
        ids = std::move(*explicit_ids);
        // A case's own pytest.param id wins over its entry in the list.
        for (uint32_t i = 0; i < values->size(); ++i) {
            const py::Call* param = call_named(*(*values)[i], "param");
            if (!param) continue;
            auto own = param_own_id(*param);
            if (!own) return std::nullopt;
            if (*own) ids[i] = std::move(**own);
        }
    } else {
        ids.reserve(values->size());
        for (uint32_t i = 0; i < values->size(); ++i) {
            auto id = value_id(*(*values)[i], *names, i);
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
        // -0 is the integer 0, shown as 0.
        if (*digits == "0") return digits;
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
