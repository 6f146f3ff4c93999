// Static conditions and guards; see static_conditions.h. Texts compare byte
// by byte. Everything not listed below is unknown (or no guard), including
// the literals True and False, names, and comparisons of version tuples.
#include "collector/static_conditions.h"

#include "params/names.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

StaticTruth truth(bool value) { return value ? StaticTruth::True : StaticTruth::False; }

bool is_dotted(const py::Expr& expr, std::string_view text) {
    auto dotted = dotted_name(expr);
    return dotted && *dotted == text;
}

StaticTruth eval_bool_op(const py::BoolOp& op) {
    bool is_and = op.op == py::BoolOperator::And;
    bool result = is_and;
    // An unknown value makes the whole unknown, even where the others would decide.
    for (const py::Expr* value : op.values) {
        StaticTruth t = eval_static_condition(*value);
        if (t == StaticTruth::Unknown) return StaticTruth::Unknown;
        if (is_and) {
            result = result && t == StaticTruth::True;
        } else {
            result = result || t == StaticTruth::True;
        }
    }
    return truth(result);
}

StaticTruth eval_compare(const py::Compare& compare) {
    if (compare.ops.size() != 1 || compare.comparators.size() != 1) return StaticTruth::Unknown;
    py::CompareOperator op = compare.ops[0];
    const py::Expr& right = *compare.comparators[0];
    if (op == py::CompareOperator::In || op == py::CompareOperator::NotIn) {
        // The run's command line carries none of the flags a module looks for.
        if (!is_dotted(right, "sys.argv")) return StaticTruth::Unknown;
        return truth(op == py::CompareOperator::NotIn);
    }
    if (op == py::CompareOperator::Eq || op == py::CompareOperator::NotEq) {
        auto left_text = static_string_value(*compare.left);
        if (!left_text) return StaticTruth::Unknown;
        auto right_text = static_string_value(right);
        if (!right_text) return StaticTruth::Unknown;
        return truth((*left_text == *right_text) == (op == py::CompareOperator::Eq));
    }
    return StaticTruth::Unknown;
}

StaticTruth eval_startswith(const py::Call& call) {
    const auto* callee = call.func->as<py::Attribute>();
    if (!callee || callee->attr != "startswith" || call.args.empty()) return StaticTruth::Unknown;
    auto subject = static_string_value(*callee->value);
    if (!subject) return StaticTruth::Unknown;
    auto prefix = py::string_literal_text(call.args[0]);
    if (!prefix) return StaticTruth::Unknown;
    return truth(std::string_view(*subject).starts_with(*prefix));
}

}  // namespace

std::optional<std::string> static_string_value(const py::Expr& expr) {
    if (auto text = py::string_literal_text(expr)) return std::string(*text);
    auto dotted = dotted_name(expr);
    if (!dotted) return std::nullopt;
    if (*dotted == "os.name") return std::string(kStaticOsName);
    if (*dotted == "sys.platform") return std::string(kStaticSysPlatform);
    return std::nullopt;
}

StaticTruth eval_static_condition(const py::Expr& expr) {
    switch (expr.kind) {
        case py::NodeKind::BoolOp: return eval_bool_op(*expr.as<py::BoolOp>());
        case py::NodeKind::UnaryOp: {
            const auto& unary = *expr.as<py::UnaryOp>();
            if (unary.op != py::UnaryOperator::Not) return StaticTruth::Unknown;
            StaticTruth operand = eval_static_condition(*unary.operand);
            if (operand == StaticTruth::Unknown) return StaticTruth::Unknown;
            return truth(operand == StaticTruth::False);
        }
        case py::NodeKind::Compare: return eval_compare(*expr.as<py::Compare>());
        case py::NodeKind::Call: return eval_startswith(*expr.as<py::Call>());
        default: return StaticTruth::Unknown;
    }
}

std::optional<GuardCondition> read_guard_condition(const py::Expr& expr, const TextMap<std::string>& import_flags) {
    if (const auto* unary = expr.as<py::UnaryOp>(); unary && unary->op == py::UnaryOperator::Not) {
        auto inner = read_guard_condition(*unary->operand, import_flags);
        if (inner) inner->expected = !inner->expected;
        return inner;
    }
    if (const auto* name = expr.as<py::Name>()) {
        auto flag = import_flags.find(name->id);
        if (flag == import_flags.end()) return std::nullopt;
        return GuardCondition{GuardKind::ImportGuard, false, flag->second};
    }
    if (const auto* compare = expr.as<py::Compare>()) {
        if (compare->ops.size() != 1 || compare->comparators.size() != 1) return std::nullopt;
        py::CompareOperator op = compare->ops[0];
        if (op != py::CompareOperator::Is && op != py::CompareOperator::IsNot) return std::nullopt;
        const auto* left = compare->left->as<py::Name>();
        const auto* right = compare->comparators[0]->as<py::Constant>();
        if (!left || !right || right->value_kind != py::ConstantKind::None) return std::nullopt;
        auto flag = import_flags.find(left->id);
        if (flag == import_flags.end()) return std::nullopt;
        return GuardCondition{GuardKind::ImportGuard, op == py::CompareOperator::Is, flag->second};
    }
    if (const auto* call = expr.as<py::Call>()) {
        const auto* callee = call->func->as<py::Name>();
        if (!callee || !call->args.empty()) return std::nullopt;
        return GuardCondition{GuardKind::CallGuard, false, std::string(callee->id)};
    }
    return std::nullopt;
}

}  // namespace vorn
