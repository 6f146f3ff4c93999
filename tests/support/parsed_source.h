// Parsing small Python sources in tests: the parse must succeed (a syntax
// error fails the test with the parser's message), and the source text lives
// as long as the tree that points into it. Header-only: it needs the parser,
// which the support library does not link.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "python/parser.h"

namespace vorn::test {

class ParsedSource {
public:
    explicit ParsedSource(std::string text) : m_text(std::make_unique<std::string>(std::move(text))) {
        auto parsed = python::parse_python_module(*m_text);
        if (!parsed) {
            ADD_FAILURE() << "does not parse: " << python::to_string(parsed.error()) << "\n" << *m_text;
            return;
        }
        m_module.emplace(std::move(*parsed));
    }

    bool ok() const { return m_module && !m_module->body().empty(); }
    python::NodeList<python::Stmt> body() const { return m_module ? m_module->body() : python::NodeList<python::Stmt>(); }
    // The first statement, which must be of kind T.
    template <typename T>
    const T* first() const {
        if (!ok()) {
            ADD_FAILURE() << "no statement in:\n" << *m_text;
            return nullptr;
        }
        const T* node = body()[0]->template as<T>();
        if (!node) ADD_FAILURE() << "first statement is a " << python::node_kind_name(body()[0]->kind) << ":\n" << *m_text;
        return node;
    }
    // The value of `_ = <expression>`.
    static ParsedSource expression(const std::string& expression) { return ParsedSource("_ = " + expression + "\n"); }
    const python::Expr* value() const {
        const auto* assign = first<python::Assign>();
        return assign ? assign->value : nullptr;
    }

private:
    std::unique_ptr<std::string> m_text;
    std::optional<python::ParsedModule> m_module;
};

}  // namespace vorn::test
