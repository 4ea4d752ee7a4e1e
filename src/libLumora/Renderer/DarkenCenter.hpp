// A small soft dark diamond in the middle of the pass-1 image.
#pragma once

#include "Renderer/RenderItem.hpp"

class DarkenCenter : public RenderItem {
public:
    DarkenCenter();
    // Uploads the fixed fan; its centre alpha is masterAlpha x 0.09375 at this time.
    void InitVertexAttrib() override;
    void Draw(RenderContext& context) override;
};
