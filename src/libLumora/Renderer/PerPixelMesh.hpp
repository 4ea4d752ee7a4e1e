// The per-pixel warp grid: identity points in texture space ([0, 1]^2, y = 1 on the top
// row) with the fixed context of every vertex, and working points warped each frame.
#pragma once

#include <vector>

// One point in texture space.
class PixelPoint {
public:
    PixelPoint(float x, float y) : x(x), y(y) {}

    float x;
    float y;
};

// The unchanging context of one warp-mesh vertex.
class PerPixelContext {
public:
    PerPixelContext(float x, float y, float rad, float theta, int i, int j)
        : x(x), y(y), rad(rad), theta(theta), i(i), j(j) {}

    float x;     // identity x (texture space)
    float y;     // identity y
    float rad;   // distance from the centre, 1 at the corners
    float theta; // atan2(2y - 1, 2x - 1), radians in (-pi, pi]
    int i;       // column (0 = left)
    int j;       // row (0 = top)
};

// Row-major grid: the vertex of row j, column i is entry j * width + i of each vector.
// Needs at least two columns and two rows to be meaningful; a zero product draws nothing
// and a negative product throws std::length_error.
class PerPixelMesh {
public:
    PerPixelMesh(int width, int height);

    // Copies the identity points over the working points.
    void Reset();

    int width;
    int height;
    int size;

    std::vector<PixelPoint> p;          // working points
    std::vector<PixelPoint> p_original; // identity points
    std::vector<PerPixelContext> identity;
};
