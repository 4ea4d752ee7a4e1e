// Float meshes of the warp: one aligned block of padded rows behind an aligned row-pointer array.
#include "PresetFrameIO.hpp"

#include "wipemalloc.hpp"

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kPadTo = 4;
size_t paddedRow(size_t gy) { return (gy + kPadTo - 1) / kPadTo * kPadTo; }
} // namespace

float** alloc_mesh(size_t gx, size_t gy)
{
    if (gx == 0 || gy == 0 || gy > SIZE_MAX - kPadTo)
        return nullptr;
    const size_t padded = paddedRow(gy);
    if (gx > SIZE_MAX / sizeof(float*) / 2 || padded > SIZE_MAX / sizeof(float) / gx)
        return nullptr;
    // The pointer array is rounded up to 16 bytes so an odd column count keeps the
    // aligned allocator's size rule.
    const size_t pointerBytes = (gx * sizeof(float*) + 15) / 16 * 16;
    auto** rows = static_cast<float**>(wipe_aligned_alloc(16, pointerBytes));
    if (!rows)
        return nullptr;
    auto* block = static_cast<float*>(wipe_aligned_alloc(16, gx * padded * sizeof(float)));
    if (!block) {
        wipe_aligned_free(rows);
        return nullptr;
    }
    for (size_t x = 0; x < gx; ++x)
        rows[x] = block + x * padded;
    return rows;
}

float** free_mesh(float** mesh)
{
    if (mesh) {
        wipe_aligned_free(mesh[0]);
        wipe_aligned_free(mesh);
    }
    return nullptr;
}

void copy_mesh(float** dst, float** src, size_t gx, size_t gy)
{
    for (size_t x = 0; x < gx; ++x)
        std::memcpy(dst[x], src[x], gy * sizeof(float));
}
