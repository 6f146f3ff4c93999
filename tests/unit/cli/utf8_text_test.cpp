// The UTF-8 check and the lossy conversion used for argument texts.
#include <gtest/gtest.h>

#include "main/utf8_text.h"

namespace vorn {
namespace {

TEST(Utf8Text, AcceptsWellFormedSequencesOnly) {
    for (const char* good : {"", "plain", "caf\xc3\xa9", "\xe2\x80\x94", "\xef\xbf\xbd", "\xf0\x9f\x98\x80",
                             "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(is_utf8_text(good));
    }
    for (const char* bad : {"\xff", "\x80", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xf0\x8f\xbf\xbf",
                            "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x80", "a\xc3", "\xc3\x28"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        EXPECT_FALSE(is_utf8_text(bad));
    }
}

TEST(Utf8Text, LossyReplacesEachMaximalInvalidSubpart) {
    const std::string r = "\xef\xbf\xbd";
    EXPECT_EQ(utf8_lossy("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(utf8_lossy("a\xff" "b"), "a" + r + "b");
    EXPECT_EQ(utf8_lossy("\xe2\x82x"), r + "x");             // a truncated sequence is one replacement
    EXPECT_EQ(utf8_lossy("\xf0\x80\x80"), r + r + r);        // F0 80 is no valid start: three
    EXPECT_EQ(utf8_lossy("\xed\xa0\x80"), r + r + r);        // a surrogate
    EXPECT_EQ(utf8_lossy("\xf0\x9f\x98"), r);                // truncated 4-byte sequence
    EXPECT_EQ(utf8_lossy(std::string("\0\xc3\xa9", 3)), std::string("\0\xc3\xa9", 3));
}

}  // namespace
}  // namespace vorn
