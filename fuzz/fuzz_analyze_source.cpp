// Module analysis over arbitrary sources: whatever parses must analyse
// without a crash, and the records must keep their invariants (one
// definition per name, the same record in `functions`, guards that name
// something, ids that are never empty texts). Inputs are capped in size so
// that the fuzzer spends its time on shapes, not on length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "collector/file_analysis.h"
#include "collector/module_info_dump.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_ids(const vorn::ParamIds& ids) {
    for (const std::string& id : ids.ids()) check(!id.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = vorn::analyze_source("/proj/tests/test_fuzz.py", text);
    if (!result) return 0;
    const vorn::ModuleInfo& info = **result;

    std::unordered_set<std::string_view> names;
    for (const vorn::DefinitionRecord& definition : info.definitions) {
        check(names.insert(definition.name()).second);
        if (const vorn::FunctionRecord* function = definition.function()) {
            auto found = info.functions.find(function->name);
            check(found != info.functions.end() && found->second == *function);
            check_ids(function->ids);
        } else {
            check(info.classes.count(definition.name()) == 1);
        }
    }
    for (const vorn::GuardedDefinitions& guard : info.guarded) check(!guard.names.empty());
    for (const auto& [name, cls] : info.classes) check_ids(cls.ids);
    check(!vorn::describe_module_info(info).empty());
    return 0;
}
