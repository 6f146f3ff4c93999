// The keyword filter. The candidate is built and lower-cased once per test
// into buffers reused across the whole list.
#include "collector/keyword_filter.h"

#include <string>
#include <string_view>

#include "platform/unicode.h"

namespace vorn {

void filter_by_keyword(std::vector<CollectedFile>& files, const SelectionExpr& expr) {
    std::string candidate;
    std::string lowered;
    for (CollectedFile& file : files) {
        const std::size_t slash = file.path.rfind('/');
        const std::string_view base =
            slash == std::string::npos ? std::string_view(file.path) : std::string_view(file.path).substr(slash + 1);
        // Kept tests slide to the front in their order; the rest are cut off.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < file.tests.size(); ++i) {
            candidate.assign(base);
            candidate += "::";
            candidate += file.tests[i];
            platform::to_lower_full(candidate, lowered);
            if (!eval_keyword_expr(expr, lowered)) continue;
            if (kept != i) file.tests[kept] = std::move(file.tests[i]);
            ++kept;
        }
        file.tests.resize(kept);
    }
}

}  // namespace vorn
