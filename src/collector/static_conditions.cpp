// Static conditions and guards; see static_conditions.h. Texts compare byte
// by byte. Everything not listed below is unknown (or no guard): other
// names, other literals, and version tests without a known interpreter.
#include "collector/static_conditions.h"

#include "params/names.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

StaticTruth truth(bool value) { return value ? StaticTruth::True : StaticTruth::False; }

// Compares the whole dotted text, so "sys.argv" matches only that exact chain; an expression that
// is not a chain of names gives no text and so false.
bool is_dotted(const py::Expr& expr, std::string_view text) {
    auto dotted = dotted_name(expr);
    return dotted && *dotted == text;
}

// The integers of a tuple literal of one to three integers.
std::optional<std::vector<uint64_t>> int_tuple(const py::Expr& expr) {
    const auto* tuple = expr.as<py::Tuple>();
    // An empty tuple, one of four or more elements, or any element that is not an integer literal
    // fitting 64 bits gives none; (3, 8) gives {3, 8}.
    if (!tuple || tuple->elts.empty() || tuple->elts.size() > 3) return std::nullopt;
    std::vector<uint64_t> values;
    for (const py::Expr* element : tuple->elts) {
        const auto* constant = element->as<py::Constant>();
        if (!constant || constant->value_kind != py::ConstantKind::Int || !constant->int_fits) return std::nullopt;
        values.push_back(constant->int_value);
    }
    return values;
}

// Only an integer literal that fits 64 bits; True and False have kinds of their own, so they are
// not read as 1 and 0 here.
std::optional<uint64_t> int_literal(const py::Expr& expr) {
    const auto* constant = expr.as<py::Constant>();
    if (!constant || constant->value_kind != py::ConstantKind::Int || !constant->int_fits) return std::nullopt;
    return constant->int_value;
}

// What a version test reads of sys.version_info: the whole, a prefix of it
// (a slice [:n]) as a tuple, or one field (major, minor, micro, [i]) as an
// integer. The whole is longer than any tuple of three integers it is
// compared with (its release level and serial follow).
struct VersionRead {
    enum class Kind : uint8_t { Whole, Prefix, Field };
    Kind kind = Kind::Whole;
    std::size_t size = 3;  // the prefix's length, or the field's index

    bool is_tuple() const { return kind != Kind::Field; }
    // A field gives one element, version[size]; the whole gives all three stored fields; a prefix
    // gives the first `size`. For 3.11.4, [:2] gives {3, 11} and .minor gives {11}.
    std::vector<uint64_t> values(const PythonVersion& version) const {
        if (kind == Kind::Field) return {version[size]};
        return {version.begin(), version.begin() + static_cast<std::ptrdiff_t>(kind == Kind::Whole ? 3 : size)};
    }
};

// Tried in order: version_info itself, an attribute of it, an integer index, and a slice with only
// an upper bound. Anything else, such as .releaselevel, [1:] or [::2], gives none.
std::optional<VersionRead> version_read(const py::Expr& expr, const StaticScope& scope) {
    using Kind = VersionRead::Kind;
    if (names_module_attribute(expr, "sys", "version_info", scope)) return VersionRead{Kind::Whole, 3};
    if (const auto* access = expr.as<py::Attribute>()) {
        if (!names_module_attribute(*access->value, "sys", "version_info", scope)) return std::nullopt;
        if (access->attr == "major") return VersionRead{Kind::Field, 0};
        if (access->attr == "minor") return VersionRead{Kind::Field, 1};
        if (access->attr == "micro") return VersionRead{Kind::Field, 2};
        return std::nullopt;
    }
    const auto* subscript = expr.as<py::Subscript>();
    if (!subscript || !names_module_attribute(*subscript->value, "sys", "version_info", scope)) return std::nullopt;
    if (auto index = int_literal(*subscript->slice)) {
        // Only the three stored fields can be read; an index past micro has no value in a
        // PythonVersion.
        if (*index > 2) return std::nullopt;
        return VersionRead{Kind::Field, static_cast<std::size_t>(*index)};
    }
    const auto* slice = subscript->slice->as<py::Slice>();
    if (!slice || slice->lower || slice->step || !slice->upper) return std::nullopt;
    auto upper = int_literal(*slice->upper);
    // [:0] would be empty, and an upper bound past 3 would reach beyond the stored fields.
    if (!upper || *upper == 0 || *upper > 3) return std::nullopt;
    return VersionRead{Kind::Prefix, static_cast<std::size_t>(*upper)};
}

// The oldest and the newest version any Python 3 can have: what holds for
// both, in an ordering comparison, holds for every Python 3.
constexpr PythonVersion kFirstPython3{3, 0, 0};
// Used as the newest case of an ordering test, so that any minor and micro lie between this and
// kFirstPython3.
constexpr PythonVersion kLastPython3{3, UINT64_MAX, UINT64_MAX};

// `order` is negative, zero or positive, as from version_order; a membership or identity operator
// stays unknown.
StaticTruth compare_result(int order, py::CompareOperator op) {
    switch (op) {
        case py::CompareOperator::Eq: return truth(order == 0);
        case py::CompareOperator::NotEq: return truth(order != 0);
        case py::CompareOperator::Lt: return truth(order < 0);
        case py::CompareOperator::LtE: return truth(order <= 0);
        case py::CompareOperator::Gt: return truth(order > 0);
        case py::CompareOperator::GtE: return truth(order >= 0);
        default: return StaticTruth::Unknown;
    }
}

// Turns `(3, 8) <= sys.version_info` into `sys.version_info >= (3, 8)`, so the version is always
// on the left when it is ordered. Equality tests are unchanged.
py::CompareOperator mirrored(py::CompareOperator op) {
    switch (op) {
        case py::CompareOperator::Lt: return py::CompareOperator::Gt;
        case py::CompareOperator::LtE: return py::CompareOperator::GtE;
        case py::CompareOperator::Gt: return py::CompareOperator::Lt;
        case py::CompareOperator::GtE: return py::CompareOperator::LtE;
        default: return op;
    }
}

// Whether `expr` reads sys.version_info: the whole, a field or a subscript.
bool reads_version_info(const py::Expr& expr, const StaticScope& scope) {
    // Wider than version_read: any attribute or subscript of version_info counts. A test on
    // .releaselevel therefore still reaches the version note in eval_version_compare, though it is
    // never judged.
    if (names_module_attribute(expr, "sys", "version_info", scope)) return true;
    if (const auto* access = expr.as<py::Attribute>()) return names_module_attribute(*access->value, "sys", "version_info", scope);
    if (const auto* subscript = expr.as<py::Subscript>()) {
        return names_module_attribute(*subscript->value, "sys", "version_info", scope);
    }
    return false;
}

// Orders what `read` takes of `version` against a literal, as Python orders
// sequences: element by element, then the shorter first.
int version_order(const VersionRead& read, const PythonVersion& version, const std::vector<uint64_t>& theirs) {
    const std::vector<uint64_t> ours = read.values(version);
    const std::size_t common = std::min(ours.size(), theirs.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (ours[i] != theirs[i]) return ours[i] < theirs[i] ? -1 : 1;
    }
    // The whole has five fields, though only three are stored. With 3.11.4, version_info against
    // (3, 11, 4) matches on three elements, then 5 > 3 gives 1: `>=` holds and `==` does not.
    const std::size_t length = read.kind == VersionRead::Kind::Whole ? 5 : ours.size();
    if (length == theirs.size()) return 0;
    return length < theirs.size() ? -1 : 1;
}

// An equality test that comes out the same for every Python 3: a literal no
// Python 3 version matches (sys.version_info[0] == 2, a whole version_info
// against a short tuple), or one that every Python 3 matches ([0] == 3).
std::optional<bool> equal_on_every_python3(const VersionRead& read, const std::vector<uint64_t>& theirs) {
    using Kind = VersionRead::Kind;
    // Five fields never equal a tuple of at most three.
    if (read.kind == Kind::Whole) return false;
    // Minor and micro differ between Python 3 versions.
    if (read.kind == Kind::Field && read.size != 0) return std::nullopt;
    // A prefix never equals a tuple of another length: [:2] == (3,) fails everywhere.
    if (read.kind == Kind::Prefix && theirs.size() != read.size) return false;
    // The first value read is the major version, so a literal that does not start with 3 fails on
    // every Python 3.
    if (theirs.front() != 3) return false;
    // [0] == 3 and [:1] == (3,) hold everywhere; a longer prefix also depends on the minor
    // version.
    if (read.kind == Kind::Field || read.size == 1) return true;
    return std::nullopt;
}

// A comparison of sys.version_info (or a prefix or field of it) with a
// literal: certain when it holds, or fails, for every Python 3; otherwise
// judged for the interpreter's version when that is known.
StaticTruth eval_version_compare(const py::Expr& left, py::CompareOperator op, const py::Expr& right,
                                 const StaticScope& scope) {
    // Only comparisons that touch version_info go on, so other tests never set the version note.
    if (!reads_version_info(left, scope) && !reads_version_info(right, scope)) return StaticTruth::Unknown;
    std::optional<VersionRead> read = version_read(left, scope);
    const py::Expr* literal = &right;
    // The left side gave no readable version, so the right side is tried and the operator turned
    // to match.
    if (!read) {
        read = version_read(right, scope);
        literal = &left;
        op = mirrored(op);
    }
    std::optional<std::vector<uint64_t>> theirs;
    if (read && read->is_tuple()) {
        theirs = int_tuple(*literal);
    } else if (read) {
        // A vector of one element holding the value, so a field is ordered as a sequence of length
        // one.
        if (auto value = int_literal(*literal)) theirs.emplace(1, *value);
    }
    if (theirs) {
        if (op == py::CompareOperator::Eq || op == py::CompareOperator::NotEq) {
            if (std::optional<bool> equal = equal_on_every_python3(*read, *theirs)) {
                return truth(*equal == (op == py::CompareOperator::Eq));
            }
        } else {
            // Judged for the oldest and the newest Python 3. `version_info >= (3,)` gives 1 for
            // both, so it is true. `version_info < (3, 8)` is true for 3.0.0 and false for the
            // last, so it falls through.
            const StaticTruth first = compare_result(version_order(*read, kFirstPython3, *theirs), op);
            const StaticTruth last = compare_result(version_order(*read, kLastPython3, *theirs), op);
            if (first == last && first != StaticTruth::Unknown) return first;
        }
    }
    // Reached only by a test not settled for every Python 3: one that needs the interpreter's
    // version or was not understood.
    if (scope.reads_version) *scope.reads_version = true;
    // When `read` is none, `theirs` is none too, so `*read` below is never reached without a
    // value.
    if (!scope.version || !theirs) return StaticTruth::Unknown;
    return compare_result(version_order(*read, *scope.version, *theirs), op);
}

StaticTruth eval_constant(const py::Constant& constant) {
    // Strings and bytes are judged by emptiness, like Python's truth. Any other kind, a float for
    // one, stays unknown.
    switch (constant.value_kind) {
        case py::ConstantKind::True: return StaticTruth::True;
        case py::ConstantKind::False:
        case py::ConstantKind::None: return StaticTruth::False;
        case py::ConstantKind::Str:
        case py::ConstantKind::Bytes: return truth(!constant.value.empty());
        case py::ConstantKind::Int:
            // A literal too big for 64 bits is not zero either.
            return truth(!constant.int_fits || constant.int_value != 0);
        default: return StaticTruth::Unknown;
    }
}

StaticTruth eval_bool_op(const py::BoolOp& op, const StaticScope& scope) {
    bool is_and = op.op == py::BoolOperator::And;
    // Starts from each operator's identity: true for `and`, false for `or`. `True and False` ends
    // false, and `False or 1` ends true.
    bool result = is_and;
    // An unknown value makes the whole unknown, even where the others would decide.
    for (const py::Expr* value : op.values) {
        StaticTruth t = eval_static_condition(*value, scope);
        if (t == StaticTruth::Unknown) return StaticTruth::Unknown;
        if (is_and) {
            result = result && t == StaticTruth::True;
        } else {
            result = result || t == StaticTruth::True;
        }
    }
    return truth(result);
}

// Only the bare name __name__ against the literal "__main__"; the caller tries both orders.
bool is_main_test(const py::Expr& name, const py::Expr& text) {
    const auto* module_name = name.as<py::Name>();
    const auto literal = py::string_literal_text(text);
    return module_name && module_name->id == "__name__" && literal && *literal == "__main__";
}

StaticTruth eval_compare(const py::Compare& compare, const StaticScope& scope) {
    // A chained comparison such as `a < b < c` is never judged.
    if (compare.ops.size() != 1 || compare.comparators.size() != 1) return StaticTruth::Unknown;
    py::CompareOperator op = compare.ops[0];
    const py::Expr& right = *compare.comparators[0];
    // The version test goes first, so a version comparison is never taken for a string comparison
    // below.
    if (StaticTruth version = eval_version_compare(*compare.left, op, right, scope); version != StaticTruth::Unknown) {
        return version;
    }
    if (op == py::CompareOperator::In || op == py::CompareOperator::NotIn) {
        // The run's command line carries none of the flags a module looks for.
        if (!is_dotted(right, "sys.argv")) return StaticTruth::Unknown;
        // `"--slow" in sys.argv` is false and `not in` is true. Any other container stays unknown.
        return truth(op == py::CompareOperator::NotIn);
    }
    if (op == py::CompareOperator::Eq || op == py::CompareOperator::NotEq) {
        // pytest imports a test module under its own name, never as the script.
        if (is_main_test(*compare.left, right) || is_main_test(right, *compare.left)) {
            return truth(op == py::CompareOperator::NotEq);
        }
        // Both sides must be literals or platform values: os.name == "nt" compares "posix" with
        // "nt" and is false.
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
    // Only the first argument is read, and it must be a string literal.
    if (!callee || callee->attr != "startswith" || call.args.empty()) return StaticTruth::Unknown;
    auto subject = static_string_value(*callee->value);
    if (!subject) return StaticTruth::Unknown;
    auto prefix = py::string_literal_text(call.args[0]);
    if (!prefix) return StaticTruth::Unknown;
    // sys.platform.startswith("linux") is true and .startswith("win") is false, against
    // kStaticSysPlatform.
    return truth(std::string_view(*subject).starts_with(*prefix));
}

}  // namespace

bool names_module_attribute(const py::Expr& expr, std::string_view module, std::string_view attribute,
                            const StaticScope& scope) {
    if (const auto* name = expr.as<py::Name>()) {
        // A bare name can stand for the attribute only through an import, so with no imports known
        // it never does.
        if (!scope.imports) return false;
        const auto it = scope.imports->find(name->id);
        if (it == scope.imports->end()) return false;
        const ImportBinding::From* from = it->second.from();
        // Only `from sys import version_info` with an absolute source counts; `from .sys import
        // version_info` does not.
        return from && from->name == attribute && from->source.is_absolute() && from->source.text == module;
    }
    const auto* access = expr.as<py::Attribute>();
    if (!access || access->attr != attribute) return false;
    const auto* base = access->value->as<py::Name>();
    if (!base) return false;
    if (scope.imports) {
        const auto it = scope.imports->find(base->id);
        if (it != scope.imports->end()) {
            const ImportBinding::Module* bound = it->second.module();
            // A name bound by any import must be that module itself, so `import os as sys` makes
            // sys.version_info not count.
            return bound && bound->module == module;
        }
    }
    // An unimported base counts by its text alone.
    return base->id == module;
}

std::optional<std::string> static_string_value(const py::Expr& expr) {
    if (auto text = py::string_literal_text(expr)) return std::string(*text);
    // Only platform.system() without arguments is known, matched by its dotted text without the
    // imports.
    if (const auto* call = expr.as<py::Call>(); call && call->args.empty() && call->keywords.empty()) {
        auto callee = dotted_name(*call->func);
        if (callee && *callee == "platform.system") return std::string(kStaticSystemName);
        return std::nullopt;
    }
    auto dotted = dotted_name(expr);
    if (!dotted) return std::nullopt;
    // Matched by dotted text alone: os.name gives "posix" and sys.platform gives "linux", whatever
    // the imports say.
    if (*dotted == "os.name") return std::string(kStaticOsName);
    if (*dotted == "sys.platform") return std::string(kStaticSysPlatform);
    return std::nullopt;
}

StaticTruth eval_static_condition(const py::Expr& expr, const StaticScope& scope) {
    switch (expr.kind) {
        case py::NodeKind::BoolOp: return eval_bool_op(*expr.as<py::BoolOp>(), scope);
        case py::NodeKind::UnaryOp: {
            const auto& unary = *expr.as<py::UnaryOp>();
            // Only `not` is judged; it flips a known value and keeps unknown as it is.
            if (unary.op != py::UnaryOperator::Not) return StaticTruth::Unknown;
            StaticTruth operand = eval_static_condition(*unary.operand, scope);
            if (operand == StaticTruth::Unknown) return StaticTruth::Unknown;
            return truth(operand == StaticTruth::False);
        }
        case py::NodeKind::Compare: return eval_compare(*expr.as<py::Compare>(), scope);
        // A call is judged only as a startswith test.
        case py::NodeKind::Call: return eval_startswith(*expr.as<py::Call>());
        case py::NodeKind::Constant: return eval_constant(*expr.as<py::Constant>());
        case py::NodeKind::Name:
        case py::NodeKind::Attribute:
            // Only type checkers see TYPE_CHECKING true.
            if (names_module_attribute(expr, "typing", "TYPE_CHECKING", scope)) return StaticTruth::False;
            return StaticTruth::Unknown;
        default: return StaticTruth::Unknown;
    }
}

std::optional<GuardCondition> read_guard_condition(const py::Expr& expr, const TextMap<std::string>& import_flags) {
    // `not` flips the tested value under which the block is skipped. `if not HAS_X:` is skipped
    // when the flag is true.
    if (const auto* unary = expr.as<py::UnaryOp>(); unary && unary->op == py::UnaryOperator::Not) {
        auto inner = read_guard_condition(*unary->operand, import_flags);
        if (inner) inner->expected = !inner->expected;
        return inner;
    }
    if (const auto* name = expr.as<py::Name>()) {
        auto flag = import_flags.find(name->id);
        if (flag == import_flags.end()) return std::nullopt;
        // `if HAS_X:` is skipped when the tested value is false. `tested` is what the import flag
        // maps to, not the flag's own name.
        return GuardCondition{GuardKind::ImportGuard, false, flag->second};
    }
    if (const auto* compare = expr.as<py::Compare>()) {
        if (compare->ops.size() != 1 || compare->comparators.size() != 1) return std::nullopt;
        py::CompareOperator op = compare->ops[0];
        // Only an identity test of a flag name against None, in that order; `None is x` is not
        // read.
        if (op != py::CompareOperator::Is && op != py::CompareOperator::IsNot) return std::nullopt;
        const auto* left = compare->left->as<py::Name>();
        const auto* right = compare->comparators[0]->as<py::Constant>();
        if (!left || !right || right->value_kind != py::ConstantKind::None) return std::nullopt;
        auto flag = import_flags.find(left->id);
        if (flag == import_flags.end()) return std::nullopt;
        // `if x is None:` is skipped when the tested value is true, and `is not None` when it is
        // false.
        return GuardCondition{GuardKind::ImportGuard, op == py::CompareOperator::Is, flag->second};
    }
    if (const auto* call = expr.as<py::Call>()) {
        const auto* callee = call->func->as<py::Name>();
        // A bare function called with no positional arguments; keywords are not checked, and a
        // method call does not count.
        if (!callee || !call->args.empty()) return std::nullopt;
        return GuardCondition{GuardKind::CallGuard, false, std::string(callee->id)};
    }
    return std::nullopt;
}

}  // namespace vorn
