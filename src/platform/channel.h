// Channel<T>: an unbounded queue from producer threads to one consumer, with
// an end. Producers never wait (a burst of file-system events must not stall
// the thread that reads them); the consumer waits without limit or until a
// timeout, which is how a quiet period is measured. Once closed, the values
// still queued are received first, and only then does the end show.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn::platform {

template <typename T>
class Channel {
public:
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Queues a value; false (and the value dropped) once the channel is closed.
    bool send(T value) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return false;
            m_queue.push_back(std::move(value));
        }
        m_ready.notify_one();
        return true;
    }

    // Ends the channel; later calls do nothing.
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

    // The next value, waiting as long as it takes; none when the channel is
    // closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_queue.empty() || m_closed; });
        return take(lock);
    }

    // The next value, waiting at most `timeout`; none when it passed without
    // one or when the channel is closed and drained.
    template <typename Rep, typename Period>
    std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
        // A deadline, not a timeout per wake-up: spurious wake-ups must not
        // stretch the wait.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(m_mutex);
        m_ready.wait_until(lock, deadline, [&] { return !m_queue.empty() || m_closed; });
        return take(lock);
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>&) {
        if (m_queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(m_queue.front()));
        m_queue.pop_front();
        return value;
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_queue;
    bool m_closed = false;
};

}  // namespace vorn::platform
