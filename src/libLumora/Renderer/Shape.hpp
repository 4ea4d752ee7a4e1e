// A custom shape: one regular polygon filled as a fan (centre colour to rim colour),
// optionally textured with the previous frame or an image, with an outline. The preset
// language's custom shapes derive from it and set the fields every frame.
#pragma once

#include "Renderer/RenderItem.hpp"

#include <string>
#include <vector>

class Shape : public RenderItem {
public:
    // Generates both fill vertex arrays and buffers, then the outline's through Init.
    // Needs a current GL context.
    Shape();
    // Not virtual (destroyed through its own type): releases the fill objects, then the
    // base item's.
    ~Shape();

    // The outline layout (attribute 0 only).
    void InitVertexAttrib() override;
    // Draws the fill and the outline; a shape with fewer than one side draws nothing.
    void Draw(RenderContext& context) override;

    // One fill vertex (32 bytes).
    struct struct_data {
        float point_x;
        float point_y;
        float color_r;
        float color_g;
        float color_b;
        float color_a;
        float tex_x;
        float tex_y;
    };

    std::string imageUrl;    // texture of a textured shape; empty = the previous frame
    int sides = 4;           // corners
    bool thickOutline = false;
    bool enabled = true;     // read by the owner only
    bool additive = false;   // additive blending of the fill
    bool textured = false;
    float tex_zoom = 1.0f;
    float tex_ang = 0.0f;    // radians
    float x = 0.5f;          // centre; y counts from the bottom of the window
    float y = 0.5f;
    float radius = 1.0f;
    float ang = 0.0f;        // radians
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;     // centre colour
    float r2 = 0.0f, g2 = 0.0f, b2 = 0.0f, a2 = 0.0f; // rim colour
    float border_r = 0.0f, border_g = 0.0f, border_b = 0.0f, border_a = 0.0f;

    GLuint m_vboID_texture = 0;
    GLuint m_vaoID_texture = 0;
    GLuint m_vboID_not_texture = 0;
    GLuint m_vaoID_not_texture = 0;

private:
    // Binds the texture the fill samples; may set context.aspectRatio to 1.
    void bindFillTexture(RenderContext& context);

    std::vector<struct_data> fill_;  // reused between frames
    std::vector<float> outline_;
};
