// The four colour filters drawn over the composite image: each covers the window with
// a white quad once per blend step, so the result is a fixed function of the window
// colour d. They ignore masterAlpha.
#pragma once

#include "Renderer/RenderItem.hpp"

// 1 - (1 - d)^2
class Brighten : public RenderItem {
public:
    Brighten();
    void InitVertexAttrib() override;
    void Draw(RenderContext& context) override;
};

// d^2
class Darken : public RenderItem {
public:
    Darken();
    void InitVertexAttrib() override;
    void Draw(RenderContext& context) override;
};

// 1 - d
class Invert : public RenderItem {
public:
    Invert();
    void InitVertexAttrib() override;
    void Draw(RenderContext& context) override;
};

// 2 d (1 - d)
class Solarize : public RenderItem {
public:
    Solarize();
    void InitVertexAttrib() override;
    void Draw(RenderContext& context) override;
};
