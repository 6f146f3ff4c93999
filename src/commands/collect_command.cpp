// The collect subcommand: collection, the keyword filter, and the three
// output forms (node IDs with a count on standard error, the count alone,
// or a JSON document grouped by file).
#include "commands/collect_command.h"

#include <cstddef>
#include <string>

#include "collector/keyword_filter.h"
#include "collector/project_collection.h"
#include "commands/collect_json.h"
#include "commands/result_output.h"
#include "keyword/selection_expr.h"
#include "platform/output.h"

namespace vorn {

int collect_command(Collect collect) {
    Expected<CollectionResult> collected =
        collect_project(std::move(collect.paths), collect.python, collect.marker, collect.ignore, environment_addopts());
    if (!collected) {
        platform::write_stderr("vorn: " + collected.error() + "\n");
        return 1;
    }
    CollectionResult& result = collected.value();
    for (const std::string& warning : result.warnings) platform::write_stderr("vorn: warning: " + warning + "\n");

    const std::optional<std::string> keyword =
        collect.keyword ? collect.keyword : result.pytest_options.keyword;
    if (keyword) {
        Expected<SelectionExpr> expr = parse_selection_expr(*keyword);
        if (!expr) {
            platform::write_stderr("vorn: invalid -k expression: " + expr.error() + "\n");
            return 1;
        }
        filter_by_keyword(result.files, expr.value());
    }

    const std::uint64_t count = count_tests(result.files);

    if (collect.json) {
        if (!write_result(collect_json_document(result.files))) return 1;
    } else if (collect.count) {
        if (!write_result(std::to_string(count) + "\n")) return 1;
    } else {
        std::string out;
        for (const CollectedFile& file : result.files) {
            // A file whose tests a conftest's hook decides stands for them
            // all, as a plain name stands for its parametrized cases.
            if (!file.pytest_decides.empty() && file.tests.empty()) {
                out += file.path;
                out += '\n';
            }
            for (const std::string& test : file.tests) {
                out += file.path;
                out += "::";
                out += test;
                out += '\n';
            }
        }
        if (!write_result(out)) return 1;
        platform::write_stderr("vorn: collected " + std::to_string(count) + " tests\n");
    }
    return 0;
}

}  // namespace vorn
