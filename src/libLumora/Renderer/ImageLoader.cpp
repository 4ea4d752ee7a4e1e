// Image files and embedded images into GL textures.
#include "Renderer/ImageLoader.hpp"

#include "PrintableText.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace image {

GLuint upload(const DecodedImage& source, GLuint reuse)
{
    // The byte count must match the dimensions exactly, because glTexImage2D reads as much as
    // width, height and format imply and knows nothing of the vector's length.
    if (source.width <= 0 || source.height <= 0 || source.channels < 1 || source.channels > 4 ||
        source.pixels.size() != size_t(source.width) * size_t(source.height) * size_t(source.channels))
        return 0;

    // Core profiles have no luminance formats: grey goes up as RGB, grey + alpha as RGBA.
    const DecodedImage* img = &source;
    // Declared outside the branch because `img` may point to it until the upload is done; the
    // caller's image is never modified.
    DecodedImage expanded;
    if (source.channels <= 2) {
        expanded = source;
        convertChannels(expanded, source.channels == 1 ? 3 : 4);
        img = &expanded;
    }
    const bool alpha = img->channels == 4;

    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    GLuint tex = reuse;
    if (tex == 0)
        glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // RGB rows are tightly packed: a row 5 pixels wide is 15 bytes, and the default alignment of 4
    // would make GL step 16 and skew each following row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, img->width, img->height, 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, img->pixels.data());
    // GL's default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete and would not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, 0);

    if (glGetError() != GL_NO_ERROR) {
        // glGetError may hold several flags and returns one per call, so the rest are drained here
        // and do not surface in a later check.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Only a name generated here is deleted; a reused one still belongs to the caller.
        if (reuse == 0)
            glDeleteTextures(1, &tex);
        return 0;
    }
    return tex;
}

} // namespace image

namespace {

// Common path for files and memory. Channels are converted during decoding, before the alpha
// multiplication, so an image forced to 1 or 3 channels has no alpha left and the flag changes
// nothing.
GLuint loadDecoded(const uint8_t* data, size_t size, int force_channels, unsigned int reuse_texture_ID,
                   unsigned int flags, int* width, int* height)
{
    image::DecodedImage img;
    if (!image::decode(data, size, force_channels, img))
        return 0;
    if (flags & SOIL_FLAG_MULTIPLY_ALPHA)
        image::multiplyAlpha(img);
    const GLuint tex = image::upload(img, reuse_texture_ID);
    if (tex != 0) {
        if (width)
            *width = img.width;
        if (height)
            *height = img.height;
    }
    return tex;
}

} // namespace

GLuint image::loadFile(const std::string& filename, int force_channels, unsigned int reuse_texture_ID,
                       unsigned int flags, int* width, int* height, std::string& refusal)
{
    std::vector<uint8_t> bytes;
    // A successful read leaves `refusal` empty, and the decoder's reason is not passed on, so a
    // file that reads but does not decode returns 0 with no refusal text.
    if (!image::readFile(filename, bytes, &refusal))
        return 0;
    return loadDecoded(bytes.data(), bytes.size(), force_channels, reuse_texture_ID, flags, width, height);
}

std::string image::refusalLine(const std::string& filename, const std::string& refusal)
{
    return "Cannot load image \"" + printableText(filename) + "\": " + refusal + "\n";
}

GLuint SOIL_load_OGL_texture(const char* filename, int force_channels, unsigned int reuse_texture_ID,
                             unsigned int flags, int* width, int* height)
{
    if (!filename)
        return 0;
    std::string refusal;
    const GLuint tex = image::loadFile(filename, force_channels, reuse_texture_ID, flags, width, height, refusal);
    // A missing file is what a lookup of a texture name expects; one that exists and is
    // refused or cannot be read is reported.
    if (!refusal.empty())
        std::cerr << image::refusalLine(filename, refusal) << std::flush;
    return tex;
}

GLuint SOIL_load_OGL_texture_from_memory(const unsigned char* buffer, int buffer_length, int force_channels,
                                         unsigned int reuse_texture_ID, unsigned int flags, int* width,
                                         int* height)
{
    // The sign is checked before the conversion to size_t, where a length of -1 would turn into an
    // enormous size.
    if (!buffer || buffer_length <= 0)
        return 0;
    return loadDecoded(buffer, size_t(buffer_length), force_channels, reuse_texture_ID, flags, width, height);
}
