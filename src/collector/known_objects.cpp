// Known builtins, standard-library classes and class decorators; see
// known_objects.h. The tables hold what Python 3 defines on Linux; a name a
// Python lacks fails the module's import there, which pytest reports itself.
#include "collector/known_objects.h"

#include <algorithm>
#include <array>
#include <span>

#include "params/names.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// Every builtin class that can be subclassed and has an __init__ or __new__
// of its own: object alone has neither. Sorted, for binary search.
constexpr std::array<std::string_view, 90> kBuiltinsWithConstructor = {
    "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "BaseExceptionGroup",
    "BlockingIOError", "BrokenPipeError", "BufferError", "BytesWarning", "ChildProcessError",
    "ConnectionAbortedError", "ConnectionError", "ConnectionRefusedError", "ConnectionResetError",
    "DeprecationWarning", "EOFError", "EncodingWarning", "EnvironmentError", "Exception", "ExceptionGroup",
    "FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning", "GeneratorExit", "IOError",
    "ImportError", "ImportWarning", "IndentationError", "IndexError", "InterruptedError", "IsADirectoryError",
    "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError", "ModuleNotFoundError", "NameError",
    "NotADirectoryError", "NotImplementedError", "OSError", "OverflowError", "PendingDeprecationWarning",
    "PermissionError", "ProcessLookupError", "RecursionError", "ReferenceError", "ResourceWarning",
    "RuntimeError", "RuntimeWarning", "StopAsyncIteration", "StopIteration", "SyntaxError", "SyntaxWarning",
    "SystemError", "SystemExit", "TabError", "TimeoutError", "TypeError", "UnboundLocalError",
    "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError", "UnicodeTranslateError", "UnicodeWarning",
    "UserWarning", "ValueError", "Warning", "ZeroDivisionError", "bytearray", "bytes", "classmethod",
    "complex", "dict", "enumerate", "filter", "float", "frozenset", "int", "list", "map", "property",
    "reversed", "set", "staticmethod", "str", "super", "tuple", "type", "zip",
};

// Builtin types whose call makes an instance that is not callable.
constexpr std::array<std::string_view, 13> kPlainInstanceTypes = {
    "bool", "bytearray", "bytes", "complex", "dict", "float", "frozenset", "int", "list", "range", "set", "str", "tuple",
};

struct ModuleClass {
    std::string_view module;
    std::string_view name;
};

// Standard-library classes with a constructor of their own, subclassed as
// they are (typing.NamedTuple, enum.Enum); a Protocol subclass gets one too.
constexpr ModuleClass kStdlibWithConstructor[] = {
    {"typing", "NamedTuple"},      {"typing", "TypedDict"},      {"typing", "Protocol"},
    {"collections", "OrderedDict"}, {"collections", "defaultdict"}, {"collections", "Counter"},
    {"collections", "deque"},       {"collections", "ChainMap"},    {"collections", "UserDict"},
    {"collections", "UserList"},    {"collections", "UserString"},  {"enum", "Enum"},
    {"enum", "IntEnum"},            {"enum", "Flag"},               {"enum", "IntFlag"},
    {"enum", "StrEnum"},            {"enum", "ReprEnum"},
};

// attrs' class decorators other than frozen, which also makes a class hashable.
constexpr ModuleClass kAttrsMakers[] = {{"attr", "s"},      {"attr", "attrs"},   {"attr", "define"},
                                        {"attr", "mutable"}, {"attr", "dataclass"}, {"attrs", "define"},
                                        {"attrs", "mutable"}};

// Calls that make a class with a constructor, used as a base.
constexpr ModuleClass kClassFactories[] = {{"collections", "namedtuple"}, {"typing", "NamedTuple"}};

template <std::size_t N>
bool sorted_contains(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::binary_search(table.begin(), table.end(), name);
}

// The builtin `expr` names: a bare name the imports leave alone, or
// builtins.<name>.
std::optional<std::string_view> builtin_name(const py::Expr& expr, const StaticScope& scope) {
    if (const auto* name = expr.as<py::Name>()) {
        if (scope.imports && scope.imports->contains(name->id)) return std::nullopt;
        return name->id;
    }
    const auto* access = expr.as<py::Attribute>();
    if (access && names_module_attribute(expr, "builtins", access->attr, scope)) return access->attr;
    return std::nullopt;
}

bool names_any(const py::Expr& expr, std::span<const ModuleClass> table, const StaticScope& scope) {
    return std::any_of(table.begin(), table.end(), [&](const ModuleClass& entry) {
        return names_module_attribute(expr, entry.module, entry.name, scope);
    });
}

// What a decorator of the dataclass or attrs family does, as far as its
// keywords are literals.
struct ClassMaker {
    bool init = true;
    bool eq = true;
    bool hashed = false;  // frozen, or a hash asked for
    bool known = true;
};

std::optional<ClassMaker> class_maker(const py::Expr& decorator, const StaticScope& scope) {
    const py::Expr& target = decorator_target(decorator);
    ClassMaker maker;
    if (is_named(target, "dataclass")) {
        // Any X.dataclass: the standard one and its look-alikes agree.
    } else if (names_module_attribute(target, "attr", "frozen", scope) ||
               names_module_attribute(target, "attrs", "frozen", scope)) {
        maker.hashed = true;
    } else if (!names_any(target, kAttrsMakers, scope)) {
        return std::nullopt;
    }
    const auto* call = decorator.as<py::Call>();
    if (!call) return maker;
    for (const py::Keyword* keyword : call->keywords) {
        const std::string_view arg = keyword->arg;
        const bool is_flag = arg == "init" || arg == "eq" || arg == "cmp" || arg == "frozen" || arg == "unsafe_hash" ||
                             arg == "hash";
        if (!is_flag) continue;
        const StaticTruth value = eval_static_condition(*keyword->value, scope);
        if (value == StaticTruth::Unknown) {
            maker.known = false;
            continue;
        }
        const bool on = value == StaticTruth::True;
        if (arg == "init") {
            maker.init = on;
        } else if (arg == "eq" || arg == "cmp") {
            maker.eq = on;
        } else {
            maker.hashed = maker.hashed || on;
        }
    }
    return maker;
}

}  // namespace

bool base_gives_constructor(const py::Expr& base, const StaticScope& scope) {
    if (const auto* call = base.as<py::Call>()) return names_any(*call->func, kClassFactories, scope);
    if (names_any(base, kStdlibWithConstructor, scope)) return true;
    const std::optional<std::string_view> builtin = builtin_name(base, scope);
    return builtin && sorted_contains(kBuiltinsWithConstructor, *builtin);
}

bool decorators_block_collection(py::NodeList<py::Expr> decorators, const StaticScope& scope) {
    for (const py::Expr* decorator : decorators) {
        const std::optional<ClassMaker> maker = class_maker(*decorator, scope);
        if (maker && maker->known && (maker->init || (maker->eq && !maker->hashed))) return true;
    }
    return false;
}

std::optional<std::string_view> builtin_callee(const py::Call& call, const StaticScope& scope) {
    return builtin_name(*call.func, scope);
}

bool is_certainly_not_callable(const py::Expr& value, const StaticScope& scope) {
    switch (value.kind) {
        case py::NodeKind::Constant:
        case py::NodeKind::JoinedStr:
        case py::NodeKind::List:
        case py::NodeKind::Tuple:
        case py::NodeKind::Set:
        case py::NodeKind::Dict:
        case py::NodeKind::ListComp:
        case py::NodeKind::SetComp:
        case py::NodeKind::DictComp:
        case py::NodeKind::GeneratorExp: return true;
        case py::NodeKind::Call: {
            const std::optional<std::string_view> callee = builtin_callee(*value.as<py::Call>(), scope);
            return callee && std::find(kPlainInstanceTypes.begin(), kPlainInstanceTypes.end(), *callee) !=
                                 kPlainInstanceTypes.end();
        }
        default: return false;
    }
}

}  // namespace vorn
