// What every render item receives when drawing: frame time, sizes, the audio levels,
// the textures and the two built-in programs with their uniform locations.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <glm/mat4x4.hpp>

class BeatDetect;
class TextureManager;

class RenderContext {
public:
    RenderContext() = default;

    float time = 0.0f;          // the frame's PipelineContext::time, seconds
    int texsize = 512;          // nearest power of two of the larger texture side
    float aspectRatio = 1.0f;   // window height / window width
    bool aspectCorrect = false; // items scale horizontal extents by aspectRatio

    BeatDetect* beatDetect = nullptr;         // set by the renderer, not owned
    TextureManager* textureManager = nullptr; // set by the renderer, not owned

    // The built-in coloured (position, colour) and textured (position, colour, texture
    // coordinate) programs and their uniforms, copied from the shader engine.
    GLuint programID_v2f_c4f = 0;
    GLuint programID_v2f_c4f_t2f = 0;
    GLint uniform_v2f_c4f_vertex_tranformation = -1;
    GLint uniform_v2f_c4f_vertex_point_size = -1;
    GLint uniform_v2f_c4f_t2f_vertex_tranformation = -1;
    GLint uniform_v2f_c4f_t2f_frag_texture_sampler = -1;

    glm::mat4 mat_ortho{1.0f}; // projection of the current pass
};
