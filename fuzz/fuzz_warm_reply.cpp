// libFuzzer target for the warm worker's reply reader, up to 64 KiB. The first
// byte picks the mode. Raw: the rest is a reply line; whatever it gives, a
// reply read from it must read back the same once written out again. Built:
// the rest decides a reply (code, output), a valid way to write it (as the
// worker script's json.dumps does, compact, members reordered, unknown members
// among them, white space around every token, or as a two-element array) and,
// half of the time, one fault that makes it invalid (a missing, repeated or
// mistyped member, a code outside 32 bits, a wrong array, trailing text, a cut
// line). The reader must accept exactly the valid lines, with their values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/json.h"
#include "platform/unicode.h"
#include "warm/protocol.h"

namespace {

using vorn::Reply;
using vorn::fuzz::ByteReader;
using vorn::parse_reply;

constexpr std::size_t kMaxInput = 64 * 1024;

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const vorn::platform::Utf8Char c = vorn::platform::decode_utf8(bytes, pos);
        vorn::platform::append_utf8(out, c.code);
        pos += c.length;
    }
    return out;
}

// What Python's json.dumps writes for a text: ASCII only, "\uXXXX" (a
// surrogate pair beyond the BMP) for everything outside space to "~".
std::string python_string(std::string_view text) {
    std::string out = "\"";
    const auto hex4 = [&out](unsigned v) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(v >> shift) & 0xF]);
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const vorn::platform::Utf8Char c = vorn::platform::decode_utf8(text, pos);
        pos += c.length;
        switch (c.code) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (c.code >= 0x20 && c.code <= 0x7E) {
            out.push_back(static_cast<char>(c.code));
        } else if (c.code > 0xFFFF) {
            const unsigned v = static_cast<unsigned>(c.code) - 0x10000;
            hex4(0xD800 + (v >> 10));
            hex4(0xDC00 + (v & 0x3FF));
        } else {
            hex4(static_cast<unsigned>(c.code));
        }
    }
    out += "\"";
    return out;
}

std::string blank(ByteReader& in) {
    static constexpr std::string_view kBlanks[] = {"", "", " ", "\t", "\n", "\r\n", "  \t "};
    return std::string(kBlanks[in.choice(std::size(kBlanks))]);
}

std::string string_value(ByteReader& in, const std::string& text) {
    if (in.flag()) return python_string(text);
    return vorn::json::dump_compact(vorn::json::Value(text));
}

// A member the reader must pass over.
std::string extra_member(ByteReader& in) {
    static constexpr std::string_view kNames[] = {"\"Code\"", "\"outputs\"", "\"\"", "\"duration\"", "\"c\\u006fde \""};
    static constexpr std::string_view kValues[] = {
        "null", "true", "1.5", "-0", "\"x\"", "[1, {\"code\": 2}]", "{\"output\": 3, \"code\": []}", "[]", "{}",
    };
    return std::string(kNames[in.choice(std::size(kNames))]) + blank(in) + ":" + blank(in) +
           std::string(kValues[in.choice(std::size(kValues))]);
}

enum class Fault {
    None, MissingCode, MissingOutput, RepeatedCode, RepeatedOutput, CodeMistyped, CodeTooBig, CodeTooSmall,
    OutputMistyped, Trailing, ShortArray, LongArray, SwappedArray, Cut, Count
};

struct Built {
    std::string line;
    bool valid;
};

Built build(ByteReader& in, const Reply& reply, const std::string& output_text) {
    const Fault fault = in.flag() ? static_cast<Fault>(in.choice(static_cast<std::size_t>(Fault::Count))) : Fault::None;
    std::string code = std::to_string(reply.code);
    if (fault == Fault::CodeMistyped) {
        static constexpr std::string_view kMistyped[] = {"1.0", "\"1\"", "true", "null", "[0]", "{}", "1e2", "-0.0"};
        code = kMistyped[in.choice(std::size(kMistyped))];
    } else if (fault == Fault::CodeTooBig) {
        code = std::to_string(std::int64_t{INT32_MAX} + 1 + in.byte());
    } else if (fault == Fault::CodeTooSmall) {
        code = std::to_string(std::int64_t{INT32_MIN} - 1 - in.byte());
    }
    std::string output = string_value(in, output_text);
    if (fault == Fault::OutputMistyped) {
        static constexpr std::string_view kMistyped[] = {"5", "null", "[\"x\"]", "{\"output\": \"x\"}", "false"};
        output = kMistyped[in.choice(std::size(kMistyped))];
    }

    std::string line = blank(in);
    const bool as_array =
        fault == Fault::ShortArray || fault == Fault::LongArray || fault == Fault::SwappedArray || (fault == Fault::None && in.choice(4) == 0);
    if (as_array) {
        std::vector<std::string> items{code, output};
        if (fault == Fault::ShortArray) items.erase(items.begin() + static_cast<std::ptrdiff_t>(in.choice(2)));
        if (fault == Fault::LongArray) items.push_back(in.flag() ? "null" : output);
        if (fault == Fault::SwappedArray) std::swap(items[0], items[1]);
        line += "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            line += blank(in) + items[i] + blank(in);
            if (i + 1 < items.size()) line += ",";
        }
        line += "]";
    } else {
        std::vector<std::string> members;
        const std::string colon = in.flag() ? ": " : ":";
        if (fault != Fault::MissingCode) members.push_back("\"code\"" + colon + code);
        if (fault != Fault::MissingOutput) members.push_back("\"output\"" + colon + output);
        if (fault == Fault::RepeatedCode) members.push_back("\"code\"" + colon + code);
        if (fault == Fault::RepeatedOutput) members.push_back("\"output\"" + colon + output);
        if (in.flag()) std::swap(members.front(), members.back());
        const std::size_t extras = in.choice(4);
        for (std::size_t i = 0; i < extras; ++i) {
            members.insert(members.begin() + static_cast<std::ptrdiff_t>(in.choice(members.size() + 1)), extra_member(in));
        }
        line += "{";
        for (std::size_t i = 0; i < members.size(); ++i) {
            line += blank(in) + members[i] + blank(in);
            if (i + 1 < members.size()) line += in.flag() ? ", " : ",";
        }
        line += "}";
    }
    if (fault == Fault::Trailing) {
        static constexpr std::string_view kTrailing[] = {"x", "{}", ",", "0", "\"\"", "\x01", "]"};
        line += blank(in) + std::string(kTrailing[in.choice(std::size(kTrailing))]);
    }
    line += blank(in);
    if (in.flag()) line += "\n";
    if (fault == Fault::Cut) {
        // Any cut before the closing bracket leaves a value that is not whole.
        const std::size_t closing = line.find_last_of("}]");
        line.resize(in.u32() % (closing + 1));
    }
    return {line, fault == Fault::None};
}

void check_reads_back(const Reply& reply) {
    const std::string written = vorn::json::dump_compact(vorn::json::Object{{"code", reply.code}, {"output", reply.output}});
    vorn::Expected<Reply> again = parse_reply(written);
    VORN_FUZZ_CHECK(again.has_value(), "a reply written out reads back");
    VORN_FUZZ_CHECK(again->code == reply.code && again->output == reply.output, "a reply reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    ByteReader in(data, size);
    if (in.flag()) {
        vorn::Expected<Reply> reply = parse_reply(in.rest());
        if (reply) {
            check_reads_back(*reply);
        } else {
            VORN_FUZZ_CHECK(!reply.error().empty(), "a refused reply says why");
        }
        return 0;
    }

    Reply reply;
    reply.code = static_cast<std::int32_t>(in.u32());
    reply.output = valid_utf8(in.bytes(255));
    const Built built = build(in, reply, reply.output);
    vorn::Expected<Reply> read = parse_reply(built.line);
    if (!built.valid) {
        VORN_FUZZ_CHECK(!read.has_value(), "an invalid reply is refused");
        VORN_FUZZ_CHECK(!read.error().empty(), "a refused reply says why");
        return 0;
    }
    VORN_FUZZ_CHECK(read.has_value(), "a valid reply is accepted");
    VORN_FUZZ_CHECK(read->code == reply.code, "a valid reply keeps its code");
    VORN_FUZZ_CHECK(read->output == reply.output, "a valid reply keeps its output");
    check_reads_back(*read);
    return 0;
}
