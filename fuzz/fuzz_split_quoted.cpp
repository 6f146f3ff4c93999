// libFuzzer target for the two value splitters, `split_quoted` ("addopts") and
// `split_whitespace_list` (every other key), on any text up to 16 KiB.
// Properties: no piece is empty; the plain splitter's pieces hold no white
// space and stand in the text in order; without quote characters both agree;
// the quoted splitter never produces more than the text held; and tokens
// written back quoted (each character in quotes of the other kind where it is
// itself a quote) split into the same tokens again, as do the plain pieces
// joined by single blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_reader.h"
#include "fuzz_support.h"
#include "platform/unicode.h"

namespace {

using vorn::split_quoted;
using vorn::split_whitespace_list;
using vorn::platform::white_space_at;

constexpr std::size_t kMaxInput = 16 * 1024;

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(pieces[i]);
    }
    return out;
}

// A token written so that split_quoted gives it back whole: every character
// inside double quotes, a double quote inside single quotes.
std::string requote(std::string_view token) {
    std::string out;
    for (char c : token) {
        const char quote = c == '"' ? '\'' : '"';
        out.push_back(quote);
        out.push_back(c);
        out.push_back(quote);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> pieces = split_whitespace_list(text);
    std::size_t from = 0;
    for (const std::string& piece : pieces) {
        VORN_FUZZ_CHECK(!piece.empty(), "no plain piece is empty");
        for (std::size_t i = 0; i < piece.size(); ++i) {
            VORN_FUZZ_CHECK(white_space_at(piece, i) == 0, "a plain piece holds no white space");
        }
        const std::size_t at = text.find(piece, from);
        VORN_FUZZ_CHECK(at != std::string_view::npos, "the plain pieces stand in the text in order");
        from = at + piece.size();
    }
    VORN_FUZZ_CHECK(split_whitespace_list(join(pieces, " ")) == pieces, "plain pieces joined by blanks split the same");

    const std::vector<std::string> tokens = split_quoted(text);
    std::size_t total = 0;
    for (const std::string& token : tokens) {
        VORN_FUZZ_CHECK(!token.empty(), "no quoted token is empty");
        total += token.size();
    }
    VORN_FUZZ_CHECK(total <= text.size(), "tokens hold no more than the text");
    if (text.find_first_of("\"'") == std::string_view::npos) {
        VORN_FUZZ_CHECK(tokens == pieces, "without quotes both splitters agree");
    }

    std::vector<std::string> requoted;
    for (const std::string& token : tokens) requoted.push_back(requote(token));
    VORN_FUZZ_CHECK(split_quoted(join(requoted, " ")) == tokens, "requoted tokens split the same");
    VORN_FUZZ_CHECK(split_quoted(join(requoted, "\t\xE3\x80\x80")) == tokens,
                    "requoted tokens split the same at other white space");
    return 0;
}
