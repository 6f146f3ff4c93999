// The Python source parser's entry point: text in, syntax tree (ast.h) or the
// first syntax error out.
//
// It accepts what CPython 3.14's parser accepts (ast.parse, not the later
// compiler checks such as `return` outside a function) and rejects the rest,
// Python 2 syntax included. It is reentrant: parses on different threads share
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "python/ast.h"

namespace vorn::python {

class Arena;

// Why a source does not parse. `range` holds byte offsets into the parsed text.
struct PythonSyntaxError {
    std::string message;
    ByteRange range;
};

// "{message} at byte range {start}..{end}".
std::string to_string(const PythonSyntaxError& error);

// Ends the process (exit code 101, message on standard error): a ParseResult was
// read as the alternative it does not hold, a bug in the caller.
[[noreturn]] void parse_result_misuse(const char* what);

// The parser's result type: a value or a PythonSyntaxError.
template <typename T>
class [[nodiscard]] ParseResult {
public:
    ParseResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ParseResult(PythonSyntaxError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return *std::get_if<0>(&checked_value()); }
    const T& value() const& { return *std::get_if<0>(&checked_value()); }
    T&& value() && { return std::move(*std::get_if<0>(&checked_value())); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const PythonSyntaxError& error() const;

private:
    std::variant<T, PythonSyntaxError>& checked_value();
    const std::variant<T, PythonSyntaxError>& checked_value() const;

    std::variant<T, PythonSyntaxError> m_state;
};

// A parsed module: the tree and the arena it lives in. Move-only. The text that
// was parsed must outlive it, since identifiers are views into that text.
class ParsedModule {
public:
    ParsedModule(std::unique_ptr<Arena> arena, const Module* module, std::string_view text);
    ParsedModule(ParsedModule&&) noexcept;
    ParsedModule& operator=(ParsedModule&&) noexcept;
    ~ParsedModule();

    const Module& module() const { return *m_module; }
    // The module's statements, in source order.
    NodeList<Stmt> body() const { return m_module->body; }
    // The text that was parsed (with its byte-order mark, if it had one).
    std::string_view text() const { return m_text; }
    // Bytes held by the tree's arena.
    size_t arena_bytes() const;

private:
    std::unique_ptr<Arena> m_arena;
    const Module* m_module;
    std::string_view m_text;
};

// Which error is reported when a source has more than one.
enum class ErrorChoice : uint8_t {
    // The error with the smallest start offset; at equal offsets a tokenizer error
    // wins over a grammar error.
    FirstOffset,
    // As CPython does: after a grammar error the rest of the text is still
    // tokenized, and a tokenizer error found there is reported instead (an
    // unclosed bracket only when it opened on an earlier line). Used by the
    // conformance tool so that its error lines match CPython's.
    LikeCPython,
};

struct ParseOptions {
    ErrorChoice error_choice = ErrorChoice::FirstOffset;
};

// Parses `text`, UTF-8 Python source of a module. A leading byte-order mark is
// skipped. Texts of 4 GiB or more are refused with an error.
ParseResult<ParsedModule> parse_python_module(std::string_view text, const ParseOptions& options = {});

// The value of a string literal: a Constant holding a str (escapes decoded, raw
// strings as written, implicitly concatenated pieces joined). Bytes literals,
// f-strings, t-strings and every other expression give nothing.
std::optional<std::string_view> string_literal_text(const Expr& expr);
std::optional<std::string_view> string_literal_text(const Expr* expr);

// ---------------------------------------------------------------------------

template <typename T>
std::variant<T, PythonSyntaxError>& ParseResult<T>::checked_value() {
    if (m_state.index() != 0) [[unlikely]] {
        parse_result_misuse("value() called on a syntax error");
    }
    return m_state;
}

template <typename T>
const std::variant<T, PythonSyntaxError>& ParseResult<T>::checked_value() const {
    if (m_state.index() != 0) [[unlikely]] {
        parse_result_misuse("value() called on a syntax error");
    }
    return m_state;
}

template <typename T>
const PythonSyntaxError& ParseResult<T>::error() const {
    if (m_state.index() != 1) [[unlikely]] {
        parse_result_misuse("error() called on a parsed value");
    }
    return *std::get_if<1>(&m_state);
}

}  // namespace vorn::python
