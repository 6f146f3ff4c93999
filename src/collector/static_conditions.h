// Conditions read without running anything: the truth of platform tests such
// as sys.platform.startswith("linux") or os.name == "posix", judged for the
// platform the tests run on (os.name "posix", sys.platform "linux") and a
// command line without the flags a module looks for in sys.argv; and the
// guards that depend on an import flag or a call of a module function, which
// discovery decides later.
#pragma once

#include <optional>
#include <string>

#include "collector/module_info.h"
#include "python/ast.h"

namespace vorn {

// The platform that static conditions assume.
inline constexpr std::string_view kStaticOsName = "posix";
inline constexpr std::string_view kStaticSysPlatform = "linux";

struct GuardCondition {
    GuardKind kind = GuardKind::CallGuard;
    bool expected = false;  // the tested value under which the guarded block does not run
    std::string tested;     // module name (ImportGuard) or function name (CallGuard)
    bool operator==(const GuardCondition&) const = default;
};

StaticTruth eval_static_condition(const python::Expr& expr);

// A string literal's text, or the platform's value of os.name / sys.platform.
std::optional<std::string> static_string_value(const python::Expr& expr);

std::optional<GuardCondition> read_guard_condition(const python::Expr& expr, const TextMap<std::string>& import_flags);

}  // namespace vorn
