// The keyword filter. A test's names are lower-cased once per test into
// buffers reused across the whole list, and handed to the evaluator as views.
#include "collector/keyword_filter.h"

#include <string>
#include <string_view>

#include "keyword/test_keywords.h"

namespace vorn {

void filter_by_keyword(std::vector<CollectedFile>& files, const SelectionExpr& expr) {
    std::vector<std::string_view> names;
    std::string buffer;
    std::string scratch;
    for (CollectedFile& file : files) {
        // Kept tests slide to the front in their order; the rest are cut off.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < file.tests.size(); ++i) {
            names.assign(file.keywords.begin(), file.keywords.end());
            append_test_node_names(file.tests[i], buffer, scratch, names);
            if (const auto extra = file.test_keywords.find(without_parametrization(file.tests[i]));
                extra != file.test_keywords.end()) {
                names.insert(names.end(), extra->second.begin(), extra->second.end());
            }
            if (!eval_keyword_expr(expr, names)) continue;
            if (kept != i) file.tests[kept] = std::move(file.tests[i]);
            ++kept;
        }
        file.tests.resize(kept);
    }
}

}  // namespace vorn
