// Expected<T>: a value or an error text, for failures that are part of normal
// operation (a missing file, a child that cannot start, a parse error). Such
// failures travel up as values; only the commands turn them into messages and
// exit codes. Broken invariants do not use this: they go through VORN_CHECK.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "platform/check.h"

namespace vorn {

template <typename E>
struct Unexpected {
    E error;
};

template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <typename T, typename E = std::string>
class [[nodiscard]] Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <typename U>
    Expected(Unexpected<U> error) : m_state(std::in_place_index<1>, E(std::move(error.error))) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        VORN_CHECK(has_value(), "Expected::value() called on an error");
        return std::get<0>(m_state);
    }
    const T& value() const& {
        VORN_CHECK(has_value(), "Expected::value() called on an error");
        return std::get<0>(m_state);
    }
    T&& value() && {
        VORN_CHECK(has_value(), "Expected::value() called on an error");
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& {
        VORN_CHECK(!has_value(), "Expected::error() called on a value");
        return std::get<1>(m_state);
    }
    E&& error() && {
        VORN_CHECK(!has_value(), "Expected::error() called on a value");
        return std::get<1>(std::move(m_state));
    }

private:
    std::variant<T, E> m_state;
};

// Expected<void>: success or an error text.
template <typename E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <typename U>
    Expected(Unexpected<U> error) : m_error(E(std::move(error.error))), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const E& error() const& {
        VORN_CHECK(m_failed, "Expected::error() called on a value");
        return m_error;
    }

private:
    E m_error{};
    bool m_failed = false;
};

}  // namespace vorn
