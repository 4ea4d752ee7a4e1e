// Per-frame inputs and outputs of a text preset, and the two-dimensional float meshes
// (indexed [column][row], rows 16-byte aligned) that the warp uses.
#pragma once

#include <cstddef>

// A gx by gy mesh: gx row pointers into one zeroed float block whose rows are gy floats
// padded to a multiple of 4. Returns null (and allocates nothing) when a size is not
// positive, the sizes overflow, or memory runs out.
float** alloc_mesh(size_t gx, size_t gy);
// Releases a mesh from alloc_mesh (null is ignored) and returns null for the caller to store.
float** free_mesh(float** mesh);
// Copies every row of src into dst (both gx by gy meshes from alloc_mesh).
void copy_mesh(float** dst, float** src, size_t gx, size_t gy);
