// The parser's public interface: results, errors and the empty module.
#include <gtest/gtest.h>

#include "python/parser.h"

namespace vorn::python {
namespace {

TEST(ParsePythonModule, EmptyTextGivesEmptyModule) {
    auto result = parse_python_module("");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->body().empty());
}

TEST(PythonSyntaxErrorDisplay, ShowsMessageAndByteRange) {
    PythonSyntaxError error{"invalid syntax", {3, 7}};
    EXPECT_EQ(to_string(error), "invalid syntax at byte range 3..7");
}

}  // namespace
}  // namespace vorn::python
