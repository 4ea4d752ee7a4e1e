// Zero-filled allocation, plain and at a power-of-two alignment.
#pragma once

#include <cstddef>

// Allocates `size` zeroed bytes; on failure prints a message and returns null.
void* wipemalloc(size_t size);
// Frees a wipemalloc block; null is ignored.
void wipefree(void* ptr);

// Allocates `size` zeroed bytes aligned to `align` (a power of two; `size` a multiple of it).
// The raw block's address sits in the 8 bytes before the returned pointer. Null on failure.
void* wipe_aligned_alloc(size_t align, size_t size);
// Releases a wipe_aligned_alloc block; null is ignored.
void wipe_aligned_free(void* ptr);
