// The collect command's JSON document, byte for byte.
#include <gtest/gtest.h>

#include "commands/collect_json.h"

namespace vorn {
namespace {

TEST(CollectJson, LayoutAndEscaping) {
    // An empty list is still an array, followed by a newline like every document.
    EXPECT_EQ(collect_json_document({}), "[]\n");
    const std::vector<CollectedFile> files = {
        {"tests/test_a.py", "/p/tests/test_a.py", {"test_one[1]", "T::test_two"}},
        {"tests/test_\"q\\.py", "/p/tests/test_\"q\\.py", {}},
        {"ctl.py", "/p/ctl\x01\b\t\n\f\r\x7f\xc3\xa9\xff.py", {"t"}},
    };
    EXPECT_EQ(collect_json_document(files),
              "[\n"
              "  {\n"
              "    \"path\": \"tests/test_a.py\",\n"
              "    \"abs_path\": \"/p/tests/test_a.py\",\n"
              "    \"tests\": [\n"
              "      \"test_one[1]\",\n"
              "      \"T::test_two\"\n"
              "    ]\n"
              "  },\n"
              "  {\n"
              "    \"path\": \"tests/test_\\\"q\\\\.py\",\n"
              "    \"abs_path\": \"/p/tests/test_\\\"q\\\\.py\",\n"
              "    \"tests\": []\n"
              "  },\n"
              "  {\n"
              "    \"path\": \"ctl.py\",\n"
              "    \"abs_path\": \"/p/ctl\\u0001\\b\\t\\n\\f\\r\x7f\xc3\xa9\xef\xbf\xbd.py\",\n"
              "    \"tests\": [\n"
              "      \"t\"\n"
              "    ]\n"
              "  }\n"
              "]\n");
}

}  // namespace
}  // namespace vorn
