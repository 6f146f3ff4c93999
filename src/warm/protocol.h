// The warm worker's JSON-lines protocol: one request line per chunk and one
// reply line back. Requests are compact JSON with sorted members; replies are
// read strictly, since a reply that is not exactly what the worker script
// writes means the worker is not in a state that can be trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace vorn {

struct WorkerRequest {
    std::vector<std::string> args;             // pytest's arguments, node IDs last
    std::optional<std::string> coverage_file;  // the COVERAGE_FILE for the chunk; absent: "env" is null
    std::vector<std::string> purge;            // files whose modules the worker must import afresh
};

// The request as one line: {"args":[...],"env":{...}|null,"purge":[...]} and "\n".
std::string request_line(const WorkerRequest& request);

struct Reply {
    std::int32_t code = 0;
    std::string output;
};

// Reads {"code": int32, "output": string} (members in any order, others
// ignored) or [code, output]. A missing or repeated member, a wrong type, or
// anything but white space after the value is an error describing the problem.
Expected<Reply> parse_reply(std::string_view line);

}  // namespace vorn
