// Block management of the tree arena. Freed blocks are kept, up to a bound,
// for the next arena on the same thread: a program parses file after file, and
// memory already touched costs neither a page fault nor a trip through malloc.
#include "python/arena.h"

#include <cstdlib>

namespace vorn::python {

namespace {

constexpr size_t kCacheBytes = 16u << 20;
constexpr int kCacheBlocks = 32;

struct BlockCache {
    void* blocks[kCacheBlocks];
    size_t sizes[kCacheBlocks];
    int count = 0;
    size_t bytes = 0;

    ~BlockCache();
    bool put(void* block, size_t size) {
        if (count == kCacheBlocks || bytes + size > kCacheBytes) return false;
        blocks[count] = block;
        sizes[count] = size;
        ++count;
        bytes += size;
        return true;
    }
    // A kept block of at least `size` bytes (the smallest such), or null.
    void* take(size_t size, size_t& got) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (sizes[i] >= size && (best < 0 || sizes[i] < sizes[best])) best = i;
        }
        if (best < 0) return nullptr;
        void* block = blocks[best];
        got = sizes[best];
        bytes -= got;
        --count;
        blocks[best] = blocks[count];
        sizes[best] = sizes[count];
        return block;
    }
};

thread_local BlockCache t_cache;
// Trivially destructible, so still readable while a thread's other
// thread-locals are destroyed: arenas freed after the cache free their blocks.
thread_local bool t_cache_alive = true;

BlockCache::~BlockCache() {
    t_cache_alive = false;
    for (int i = 0; i < count; ++i) std::free(blocks[i]);
}

}  // namespace

Arena::~Arena() {
    while (m_blocks) {
        Block* previous = m_blocks->previous;
        if (!t_cache_alive || !t_cache.put(m_blocks, m_blocks->size)) std::free(m_blocks);
        m_blocks = previous;
    }
}

void* Arena::allocate_slow(size_t size, size_t align) {
    size_t needed = size + align + sizeof(Block);
    size_t block_size = m_next_block_size;
    while (block_size < needed) block_size *= 2;
    // Growing geometrically keeps the number of blocks logarithmic in the tree's
    // size; capping the step keeps the waste of the last block bounded.
    if (m_next_block_size < 4 * 1024 * 1024) m_next_block_size *= 2;
    size_t got = 0;
    auto* block = t_cache_alive ? static_cast<Block*>(t_cache.take(block_size, got)) : nullptr;
    if (block) {
        block_size = got;
    } else if (!(block = static_cast<Block*>(std::malloc(block_size)))) {
        throw std::bad_alloc();
    }
    block->previous = m_blocks;
    block->size = block_size;
    m_blocks = block;
    m_total += block_size;
    m_next = reinterpret_cast<char*>(block + 1);
    m_limit = reinterpret_cast<char*>(block) + block_size;
    return allocate(size, align);
}

}  // namespace vorn::python
