// Two nested square frames along the edges of the pass-1 image: the outer one from the
// edge inwards by outer_size / 2, the inner one a further inner_size / 2.
#pragma once

#include "Renderer/RenderItem.hpp"

class Border : public RenderItem {
public:
    Border();
    void InitVertexAttrib() override;
    void Draw(RenderContext& context) override;

    // Set by the owner every frame; sizes in drawing-space units, colours 0..1.
    float outer_size = 0.0f;
    float outer_r = 0.0f;
    float outer_g = 0.0f;
    float outer_b = 0.0f;
    float outer_a = 0.0f;
    float inner_size = 0.0f;
    float inner_r = 0.0f;
    float inner_g = 0.0f;
    float inner_b = 0.0f;
    float inner_a = 0.0f;
};
