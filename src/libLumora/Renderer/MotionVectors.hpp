// A grid of dots over the pass-1 image: x_num columns and y_num rows (truncated), the
// dot size `length` pixels.
#pragma once

#include "Renderer/RenderItem.hpp"

#include <vector>

class MotionVectors : public RenderItem {
public:
    MotionVectors();
    void InitVertexAttrib() override;
    // Draws nothing when x_num + y_num >= 600, or when either count is negative or not
    // a number.
    void Draw(RenderContext& context) override;

    // Set by the owner every frame.
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    float length = 0.0f;   // point size, pixels (at least 1 is drawn)
    float x_num = 0.0f;    // columns
    float y_num = 0.0f;    // rows
    float x_offset = 0.0f; // drawing-space offset of the whole grid
    float y_offset = 0.0f;

private:
    std::vector<float> points_; // reused between frames
};
