// The per-frame record a preset fills for the renderer.
#include "Renderer/Pipeline.hpp"

#include "SwirlixPresetFactory/PresetFrameIO.hpp"

Pipeline::Pipeline() = default;

Pipeline::~Pipeline()
{
    if (staticPerPixel) {
        x_mesh = free_mesh(x_mesh);
        y_mesh = free_mesh(y_mesh);
    }
}

PixelPoint Pipeline::PerPixel(PixelPoint p, const PerPixelContext&)
{
    return p;
}

void Pipeline::setStaticPerPixel(int gx, int gy)
{
    // A second call would otherwise leak the first meshes.
    x_mesh = free_mesh(x_mesh);
    y_mesh = free_mesh(y_mesh);
    staticPerPixel = true;
    this->gx = gx;
    this->gy = gy;
    x_mesh = alloc_mesh(static_cast<size_t>(gx > 0 ? gx : 0), static_cast<size_t>(gy > 0 ? gy : 0));
    y_mesh = alloc_mesh(static_cast<size_t>(gx > 0 ? gx : 0), static_cast<size_t>(gy > 0 ? gy : 0));
}
