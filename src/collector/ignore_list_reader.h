// Reads what a module's statements do to collect_ignore and
// collect_ignore_glob, into the ModuleInfo's IgnoreLists: assignments,
// `+=`, append and extend, with string literals written out or through
// module-level names bound to lists of them (`collect_ignore += needs_numpy`).
// A statement under a condition vorn cannot decide adds what may or may not
// be in the list; anything but string literals marks the module's
// ignore_hook, leaving the paths below it to pytest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collector/module_info.h"
#include "params/text_map.h"
#include "python/ast.h"

namespace vorn {

class IgnoreListReader {
public:
    explicit IgnoreListReader(ModuleInfo& info) : m_info(info) {}

    // `name = value` at module level.
    void assign(std::string_view name, const python::Expr& value, bool unconditional);
    // `name op= value`.
    void aug_assign(std::string_view name, bool adds, const python::Expr& value, bool unconditional);
    // `name.method(argument)`; true when the call is on an ignore list (and so
    // means nothing else).
    bool method_call(std::string_view name, std::string_view method, const python::Expr& argument,
                     bool unconditional);

private:
    std::optional<std::vector<std::string>> entries_of(const python::Expr& value) const;
    void update_list(std::string_view target, const python::Expr& value, bool unconditional, bool replaces);
    void add_entries(std::string_view target, std::vector<std::string> entries, bool unconditional, bool replaces);
    void track_literal_list(std::string_view name, const python::Expr& value, bool unconditional, bool replaces);
    void forget_literal_list(std::string_view name);

    ModuleInfo& m_info;
    // Module-level names surely bound to a list of string literals.
    TextMap<std::vector<std::string>> m_literal_lists;
};

}  // namespace vorn
