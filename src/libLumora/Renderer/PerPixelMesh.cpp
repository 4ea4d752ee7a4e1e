// The warp grid's identity points and per-vertex context.
#include "Renderer/PerPixelMesh.hpp"

#include <cmath>

PerPixelMesh::PerPixelMesh(int width, int height)
    : width(width), height(height), size(width * height)
{
    p.reserve(size);
    p_original.reserve(size);
    identity.reserve(size);

    // Dividing by one less than the count puts the last column at 1: a width of 5 gives x = 0,
    // 0.25, 0.5, 0.75, 1.
    const float invWidth = 1.0f / static_cast<float>(width - 1);
    const float invHeight = 1.0f / static_cast<float>(height - 1);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const float x = static_cast<float>(i) * invWidth;
            const float yFrac = static_cast<float>(j) * invHeight;
            // Rows count downwards while y points up, so row 0 gets y = 1 and the last row 0.
            const float y = -(yFrac - 1.0f);
            p.emplace_back(x, y);
            p_original.emplace_back(x, y);

            // Both terms in double: 2x - 1 across, 1 - 2j/(h - 1) down.
            const double across = 2.0 * static_cast<double>(x) - 1.0;
            const double down = -1.0 - 2.0 * (static_cast<double>(yFrac) - 1.0);
            // A corner lies sqrt(2) from the centre, and the factor 1 / sqrt(2) scales that to 1.
            const float rad = static_cast<float>(std::hypot(across, down) * 0.7071067);
            const float theta = static_cast<float>(std::atan2(down, across));
            identity.emplace_back(x, y, rad, theta, i, j);
        }
    }
}

void PerPixelMesh::Reset()
{
    p = p_original;
}
