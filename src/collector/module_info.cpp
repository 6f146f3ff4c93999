// The few helpers of the module records.
#include "collector/module_info.h"

namespace vorn {

const std::string& definition_name(const DefinitionRecord& definition) {
    if (const auto* cls = std::get_if<ClassDefinition>(&definition)) return cls->name;
    return std::get<FunctionRecord>(definition).name;
}

const std::string& ClassMember::name() const {
    if (const auto* nested_class = nested()) return nested_class->name;
    return std::get<FunctionRecord>(value).name;
}

}  // namespace vorn
