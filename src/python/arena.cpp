// Block management of the tree arena.
#include "python/arena.h"

#include <cstdlib>

namespace vorn::python {

Arena::~Arena() {
    while (m_blocks) {
        Block* previous = m_blocks->previous;
        std::free(m_blocks);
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
    auto* block = static_cast<Block*>(std::malloc(block_size));
    if (!block) throw std::bad_alloc();
    block->previous = m_blocks;
    block->size = block_size;
    m_blocks = block;
    m_total += block_size;
    m_next = reinterpret_cast<char*>(block + 1);
    m_limit = reinterpret_cast<char*>(block) + block_size;
    return allocate(size, align);
}

}  // namespace vorn::python
