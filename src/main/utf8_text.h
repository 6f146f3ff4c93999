// UTF-8 checks for the command line: text-valued arguments must be valid
// UTF-8, and argument bytes echoed in messages are shown lossily.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

bool is_utf8_text(std::string_view bytes);
// Each maximal invalid subpart becomes one U+FFFD, as a UTF-8 decoder reports it.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vorn
