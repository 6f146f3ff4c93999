// Locked<T>: a value behind a mutex of its own, with a name. A guard that is
// destroyed while an exception unwinds through it marks the lock poisoned: the
// value may be half-updated, so the next thread that takes the lock ends the
// process with an internal error naming the lock instead of using the value.
// The run's worker threads are the only users; nothing else in vorn locks.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/check.h"

namespace vorn {

template <typename T>
class Locked {
public:
    class Guard {
    public:
        explicit Guard(Locked& owner)
            : m_owner(&owner), m_lock(owner.m_mutex), m_uncaught(std::uncaught_exceptions()) {
            if (owner.m_poisoned) {
                invariant_failure(std::string(owner.m_name) + ": poisoned by a failed worker thread");
            }
        }
        ~Guard() {
            if (std::uncaught_exceptions() > m_uncaught) m_owner->m_poisoned = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        T& operator*() { return m_owner->m_value; }
        T* operator->() { return &m_owner->m_value; }

    private:
        Locked* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_uncaught;
    };

    template <typename... Args>
    explicit Locked(std::string_view name, Args&&... args) : m_name(name), m_value(std::forward<Args>(args)...) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    Guard lock() { return Guard(*this); }

    // Moves the value out under the lock (a poisoned lock fails as in lock()).
    T take() {
        Guard guard(*this);
        return std::move(*guard);
    }

    // The value without locking, for an owner that knows no thread uses it.
    T& unguarded() { return m_value; }

    std::string_view name() const { return m_name; }

private:
    std::string_view m_name;  // a string literal
    std::mutex m_mutex;
    bool m_poisoned = false;  // written and read with m_mutex held
    T m_value;
};

}  // namespace vorn
