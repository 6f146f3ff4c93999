// Conditions read without running anything: the truth of platform tests such
// as sys.platform.startswith("linux"), os.name == "posix" or
// platform.system() == "Linux", judged for the platform the tests run on and
// a command line without the flags a module looks for in sys.argv; the
// literals True, False, None, integers and strings; typing.TYPE_CHECKING,
// false when the tests run, and so is __name__ == "__main__" under pytest;
// sys.version_info against a tuple of integers, certain where every Python 3
// answers alike and otherwise judged only when the interpreter's version is
// known; and the guards that depend on an import flag or a call of a module
// function, which discovery decides later.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "collector/module_info.h"
#include "python/ast.h"

namespace vorn {

// The platform that static conditions assume.
inline constexpr std::string_view kStaticOsName = "posix";
inline constexpr std::string_view kStaticSysPlatform = "linux";
inline constexpr std::string_view kStaticSystemName = "Linux";  // platform.system()

struct GuardCondition {
    GuardKind kind = GuardKind::CallGuard;
    bool expected = false;  // the tested value under which the guarded block does not run
    std::string tested;     // module name (ImportGuard) or function name (CallGuard)
    bool operator==(const GuardCondition&) const = default;
};

// The first three fields of an interpreter's sys.version_info.
using PythonVersion = std::array<uint64_t, 3>;

// What a condition may be judged against beyond the fixed platform: the
// interpreter's version (none: version tests stay unknown) and the module's
// imports so far (none: a bare TYPE_CHECKING or version_info stays unknown);
// and where to note that a version test was met, so that a module is read
// with the version only when it has one.
struct StaticScope {
    const PythonVersion* version = nullptr;
    const TextMap<ImportBinding>* imports = nullptr;
    bool* reads_version = nullptr;  // when set, made true by every version test met
};

StaticTruth eval_static_condition(const python::Expr& expr, const StaticScope& scope = {});

// Whether `expr` stands for `module`.`attribute`: written out in full, through
// an alias of the module, or as a bare name imported from the module.
bool names_module_attribute(const python::Expr& expr, std::string_view module, std::string_view attribute,
                            const StaticScope& scope);

// A string literal's text, or the platform's value of os.name, sys.platform
// or platform.system().
std::optional<std::string> static_string_value(const python::Expr& expr);

std::optional<GuardCondition> read_guard_condition(const python::Expr& expr, const TextMap<std::string>& import_flags);

}  // namespace vorn
