// parse_python_module and the small pieces of the public interface around it.
#include "python/parser.h"

#include <unistd.h>

#include "python/arena.h"

namespace vorn::python {

std::string to_string(const PythonSyntaxError& error) {
    return error.message + " at byte range " + std::to_string(error.range.start) + ".." +
           std::to_string(error.range.end);
}

void parse_result_misuse(const char* what) {
    std::string line = "vorn: internal error: ";
    line += what;
    line += '\n';
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    ::_exit(101);
}

ParsedModule::ParsedModule(std::unique_ptr<Arena> arena, const Module* module, std::string_view text)
    : m_arena(std::move(arena)), m_module(module), m_text(text) {}
ParsedModule::ParsedModule(ParsedModule&&) noexcept = default;
ParsedModule& ParsedModule::operator=(ParsedModule&&) noexcept = default;
ParsedModule::~ParsedModule() = default;

size_t ParsedModule::arena_bytes() const { return m_arena ? m_arena->bytes() : 0; }

ParseResult<ParsedModule> parse_python_module(std::string_view text, const ParseOptions&) {
    if (text.size() >= (uint64_t{1} << 32)) {
        return PythonSyntaxError{"source is 4 GiB or larger", {0, 0}};
    }
    auto arena = std::make_unique<Arena>();
    auto* module = arena->make<Module>();
    module->kind = NodeKind::Module;
    module->range = {0, static_cast<uint32_t>(text.size())};
    return ParsedModule(std::move(arena), module, text);
}

std::optional<std::string_view> string_literal_text(const Expr& expr) {
    const auto* constant = expr.as<Constant>();
    if (!constant || constant->value_kind != ConstantKind::Str) return std::nullopt;
    return constant->value;
}

std::optional<std::string_view> string_literal_text(const Expr* expr) {
    if (!expr) return std::nullopt;
    return string_literal_text(*expr);
}

}  // namespace vorn::python
