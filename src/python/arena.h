// The per-file arena that a syntax tree lives in: bump allocation from blocks
// that grow geometrically, freed all at once. Nodes are trivially destructible,
// so nothing is ever destroyed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

namespace vorn::python {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    void* allocate(size_t size, size_t align) {
        uintptr_t p = (reinterpret_cast<uintptr_t>(m_next) + (align - 1)) & ~(uintptr_t)(align - 1);
        if (p + size > reinterpret_cast<uintptr_t>(m_limit)) [[unlikely]] {
            return allocate_slow(size, align);
        }
        m_next = reinterpret_cast<char*>(p + size);
        return reinterpret_cast<void*>(p);
    }

    template <typename T>
    T* make() {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T();
    }

    // Uninitialised room for n values of a trivial type.
    template <typename T>
    T* array(size_t n) {
        static_assert(std::is_trivially_destructible_v<T>);
        return static_cast<T*>(allocate(sizeof(T) * (n ? n : 1), alignof(T)));
    }

    std::string_view copy(std::string_view text) {
        char* p = array<char>(text.size());
        if (!text.empty()) std::memcpy(p, text.data(), text.size());
        return {p, text.size()};
    }

    // Bytes taken from the system so far.
    size_t bytes() const { return m_total; }

private:
    struct Block {
        Block* previous;
        size_t size;
    };
    void* allocate_slow(size_t size, size_t align);

    char* m_next = nullptr;
    char* m_limit = nullptr;
    Block* m_blocks = nullptr;
    size_t m_next_block_size = 16 * 1024;
    size_t m_total = 0;
};

}  // namespace vorn::python
