// The collection driver: roots to collected files in four phases. It walks,
// parses every walked file in parallel on the process-wide pool (results in
// walk order), while, given a probe interpreter, the questions the parsed
// modules raise go to it in the background (interpreter_answers.h); then it
// takes the answers and runs discovery file by file on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collector/collect_context.h"
#include "collector/collected_file.h"
#include "collector/interpreter_answers.h"
#include "collector/static_conditions.h"
#include "config/settings.h"
#include "keyword/selection_expr.h"

namespace vorn {

// One record per walked file, in walk order; a file that failed to parse has
// no tests. Without `python` no interpreter is ever started. `plugins` are
// the names pytest's `-p` options load.
std::vector<CollectedFile> collect_tests(const std::vector<std::string>& roots, const Settings& settings,
                                         const std::optional<std::string>& python, const SelectionExpr* mark_expr,
                                         const std::vector<std::string>& plugins = {});

// Element i is the analysis of paths[i] (null after a warning). With
// `answers`, each module's interpreter questions are asked as it is read.
std::vector<SharedModule> parallel_parse(const std::vector<std::string>& paths, const PythonVersion* version = nullptr,
                                         InterpreterAnswers* answers = nullptr);

// Asks the questions of the conftests in the scope of the walked modules.
void ask_conftest_questions(CollectContext& context, InterpreterAnswers& answers,
                            const std::vector<std::string>& paths);

}  // namespace vorn
