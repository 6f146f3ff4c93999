// libFuzzer target for the Python parser: any bytes, up to 64 KiB, must give a
// tree or a syntax error, with every range inside the text, under both ways of
// choosing among errors; a tree must also survive ast.dump and the literal
// accessors. Seeds: fuzz/seeds/python_parser (see the README's developer section).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "python/ast_dump.h"
#include "python/parser.h"

namespace {

using namespace vorn::python;

constexpr size_t kMaxInput = 64 * 1024;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_result(const ParseResult<ParsedModule>& result, std::string_view text) {
    if (!result) {
        const PythonSyntaxError& e = result.error();
        check(!e.message.empty());
        check(e.range.start <= e.range.end && e.range.end <= text.size());
        return;
    }
    std::string dump = dump_module(result->module(), text, true);
    check(dump.rfind("Module(", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    auto first = parse_python_module(text);
    check_result(first, text);
    ParseOptions like_cpython;
    like_cpython.error_choice = ErrorChoice::LikeCPython;
    auto second = parse_python_module(text, like_cpython);
    check_result(second, text);
    // The choice of error never decides whether the text parses.
    check(first.has_value() == second.has_value());
    if (first) {
        for (const Stmt* s : first->body()) {
            check(s->range.start <= s->range.end && s->range.end <= text.size());
            if (const auto* e = s->as<ExprStmt>()) {
                if (auto value = string_literal_text(e->value)) check(value->size() <= text.size());
            }
        }
    }
    return 0;
}
