// Zero-filling allocation for engine buffers; the aligned form serves the float meshes.
#include "wipemalloc.hpp"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Wraps malloc and free so that callers get zeroed memory, or null and a printed message. The
// aligned pair keeps malloc's own address just below the block, so each block must go back through
// the free function of its own pair.
void* wipemalloc(size_t size)
{
    void* mem = std::malloc(size);
    if (!mem) {
        std::printf("wipemalloc() failed to allocate %zu bytes\n", size);
        return nullptr;
    }
    std::memset(mem, 0, size);
    return mem;
}

void wipefree(void* ptr)
{
    std::free(ptr);
}

void* wipe_aligned_alloc(size_t align, size_t size)
{
    assert(align > 0);
    assert((align & (align-1)) == 0);
    assert((size % align) == 0);
    // align + size + 7 bytes hold the alignment slack plus the stored raw address.
    if (size > SIZE_MAX - align - 7) {
        std::printf("wipe_aligned_alloc() failed to allocate %zu bytes\n", size);
        return nullptr;
    }
    void* raw = std::malloc(align + size + 7);
    if (!raw) {
        std::printf("wipe_aligned_alloc() failed to allocate %zu bytes\n", size);
        return nullptr;
    }
    // Starting 8 bytes in leaves room for the address even where raw is already aligned: raw
    // 0x1010 with align 32 gives first 0x1018, rounded up to 0x1020, and the address goes to
    // 0x1018.
    uintptr_t first = reinterpret_cast<uintptr_t>(raw) + 8;
    uintptr_t aligned = (first + align - 1) & ~static_cast<uintptr_t>(align - 1);
    void* block = reinterpret_cast<void*>(aligned);
    std::memcpy(static_cast<char*>(block) - 8, &raw, sizeof raw);
    std::memset(block, 0, size);
    return block;
}

void wipe_aligned_free(void* ptr)
{
    if (!ptr)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(ptr) - 8, sizeof raw);
    std::free(raw);
}
