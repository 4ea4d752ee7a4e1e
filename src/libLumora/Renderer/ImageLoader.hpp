// Loads images into new GL textures with the calling convention the texture manager
// uses. Decoding is image::decode; uploads use GL_UNPACK_ALIGNMENT 1, sized internal
// formats (RGB8 or RGBA8: grey is expanded on the CPU), linear filtering set on the
// texture, rows uploaded as decoded (top row of the image in texture row 0).
#pragma once

#include "Renderer/ImageDecoder.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

// force_channels
enum {
    SOIL_LOAD_AUTO = 0, // keep the image's channels
    SOIL_LOAD_L = 1,
    SOIL_LOAD_LA = 2,
    SOIL_LOAD_RGB = 3,
    SOIL_LOAD_RGBA = 4,
};

// reuse_texture_ID: 0 creates a new texture name; another value uploads into that name.
enum { SOIL_CREATE_NEW_ID = 0 };

// flags
enum {
    // Accepted for compatibility: GL 3.3 / GLES 3 take any texture size, so the image
    // keeps its size and the size reported matches the texture.
    SOIL_FLAG_POWER_OF_TWO = 1,
    // Colour multiplied by alpha before upload.
    SOIL_FLAG_MULTIPLY_ALPHA = 16,
};

// Decodes an image file into a GL texture. Returns the texture name, 0 on a decoding or
// GL failure (nothing is left allocated then). width / height (may be null) receive the
// image's size on success.
GLuint SOIL_load_OGL_texture(const char* filename, int force_channels, unsigned int reuse_texture_ID,
                             unsigned int flags, int* width, int* height);

// The same from bytes in memory.
GLuint SOIL_load_OGL_texture_from_memory(const unsigned char* buffer, int buffer_length, int force_channels,
                                         unsigned int reuse_texture_ID, unsigned int flags, int* width,
                                         int* height);

namespace image {

// SOIL_load_OGL_texture without its message: when the file is there but is refused or
// cannot be read, `refusal` says why (it is emptied otherwise, also for a missing file).
GLuint loadFile(const std::string& filename, int force_channels, unsigned int reuse_texture_ID, unsigned int flags,
                int* width, int* height, std::string& refusal);

// The line that says an image file is there but refused: "Cannot load image "<path>": <why>".
std::string refusalLine(const std::string& filename, const std::string& refusal);

// Uploads a decoded image to level 0 of a 2D texture (new when reuse is 0). Returns the
// name, or 0 after deleting a texture it created when GL reports an error.
GLuint upload(const DecodedImage& img, GLuint reuse);

} // namespace image
