// A compact, line-oriented text form of a ModuleInfo, for tests and for
// debugging: one line per list, per map entry and per set, maps and sets in
// sorted order, empty fields and default values left out. For example:
//
//   imported_modules: pytest
//   definitions: def test_a, class TestB
//   class TestB(Base) marks=[slow]
//     def test_b(self)
//   def test_a(x) argnames=[x] ids=[1, 2]
//   import pytest = module pytest
//   unconditional: TestB, test_a
#pragma once

#include <string>

#include "collector/module_info.h"

namespace vorn {

// Starts with the lines "path: ..." and "dir: ...".
std::string describe_module_info(const ModuleInfo& info);

std::string describe_function_record(const FunctionRecord& record);
std::string describe_param_ids(const ParamIds& ids);
// "false", "true" or "unknown".
std::string describe_static_truth(StaticTruth truth);

}  // namespace vorn
