// Shared by the command-line tests: readable printing of the records, and
// the check of one table row (a command line and what it must give).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "commands/cli_args.h"
#include "main/command_line.h"

namespace vorn {

void PrintTo(const Cli& cli, std::ostream* os);
void PrintTo(const ParseExit& exit, std::ostream* os);

}  // namespace vorn

namespace vorn::test {

enum class Stream { Out, Err };

// What the parser must print and the exit code it must end with.
struct Exit {
    int code;
    Stream stream;
    std::string contains;  // must appear on `stream`; the other stream stays empty
    bool at_start = false;  // ... and begin it
};

struct Row {
    std::vector<std::string> args;  // without the program name
    std::variant<Cli, Exit> expect;
};

// The message begins the standard error text (its end may hold more detail).
inline Exit usage(std::string message) { return Exit{2, Stream::Err, "vorn: " + std::move(message), true}; }
inline Exit help(std::string text) { return Exit{0, Stream::Out, std::move(text)}; }

std::string joined(const std::vector<std::string>& args);
void check_rows(const std::vector<Row>& rows);

}  // namespace vorn::test
