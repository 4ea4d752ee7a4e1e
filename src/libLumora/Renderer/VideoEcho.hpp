// The video echo: the composite image drawn again over itself, zoomed about the centre,
// optionally mirrored, with opacity a. It samples whatever texture unit 0 holds.
#pragma once

#include "Renderer/RenderItem.hpp"

enum Orientation : int {
    Normal = 0,
    FlipX = 1,
    FlipY = 2,
    FlipXY = 3,
};

class VideoEcho : public RenderItem {
public:
    VideoEcho();
    void InitVertexAttrib() override;
    // Draws nothing when zoom is not above 0 or the alpha (masterAlpha x a) is not above
    // 0: the blend would leave the image unchanged.
    void Draw(RenderContext& context) override;
    virtual ~VideoEcho();

    float a = 0.0f;                      // opacity of the echo
    float zoom = 1.0f;                   // magnification, > 0
    Orientation orientation = Normal;    // mirroring of the echo
};
