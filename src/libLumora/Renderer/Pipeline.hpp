// What a preset hands the renderer every frame: how to warp the previous frame, what to
// draw over it and the preset's shaders.
#pragma once

#include "Renderer/PerPixelMesh.hpp"
#include "Renderer/Shader.hpp"

#include <string>
#include <vector>

class RenderItem;

// Items to draw, in order; not owned by the list.
typedef std::vector<RenderItem*> RenderItemList;

class Pipeline {
public:
    Pipeline();
    // Releases the two meshes when staticPerPixel is set; never touches the items.
    virtual ~Pipeline();

    // Owns raw meshes: copying would free them twice.
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The warp of one mesh vertex, asked for every vertex when staticPerPixel is false.
    // The base returns p unchanged.
    virtual PixelPoint PerPixel(PixelPoint p, const PerPixelContext& context);

    // Sets staticPerPixel and gives x_mesh and y_mesh gx columns of gy rows (zeroed).
    // Meshes of an earlier call are released first.
    void setStaticPerPixel(int gx, int gy);

    bool staticPerPixel = false; // x_mesh / y_mesh hold the warp target of every vertex
    int gx = 0;                  // columns of x_mesh and y_mesh
    int gy = 0;                  // rows
    float** x_mesh = nullptr;    // [column][row], row 0 = top; owned when staticPerPixel
    float** y_mesh = nullptr;

    bool textureWrap = false; // warp samples with repeat (true) or clamp to edge
    float screenDecay = 0.0f; // factor applied to the previous frame by the warp
    float q[32] = {};         // values handed to the preset shaders

    float blur1n = 1.0f, blur2n = 1.0f, blur3n = 1.0f; // low ends of the blur levels
    float blur1x = 1.0f, blur2x = 1.0f, blur3x = 1.0f; // high ends
    float blur1ed = 1.0f;                              // edge darkening of level 1

    Shader warpShader;
    std::string warpShaderFilename;
    Shader compositeShader;
    std::string compositeShaderFilename;

    RenderItemList drawables;          // pass 1 after the warp; may hold nulls
    RenderItemList compositeDrawables; // over the composite image; no nulls
};
