// The few helpers of the module records.
#include "collector/module_info.h"

namespace vorn {

const std::string& DefinitionRecord::name() const {
    if (const Class* cls = class_definition()) return cls->name;
    return std::get<Function>(value).name;
}

const std::string& ClassMember::name() const {
    if (const auto* nested_class = nested()) return nested_class->name;
    return std::get<FunctionRecord>(value).name;
}

}  // namespace vorn
