// A GL texture with the sampler objects that have been asked for it, one per wrap /
// filter pair. Every texture the renderer samples is one of these, owned by the
// TextureManager.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <utility>
#include <vector>

// One GL sampler object; the same wrap mode on S and T, the same filter for
// minification and magnification.
class Sampler {
public:
    // wrap_mode: GL_REPEAT or GL_CLAMP_TO_EDGE; filter_mode: GL_LINEAR or GL_NEAREST.
    Sampler(GLint wrap_mode, GLint filter_mode);
    // Deletes the sampler object.
    ~Sampler();

    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    GLuint samplerID = 0;
    GLint wrap_mode;
    GLint filter_mode;
};

class Texture {
public:
    // Makes a GL_TEXTURE_2D of width x height, level 0 allocated as RGB without data and
    // linear filtering on the texture itself (so it samples correctly with no sampler
    // bound). Used for the main and blur textures.
    Texture(const std::string& name, int width, int height, bool userTexture);
    // Adopts an existing texture name (no GL call); the Texture then owns it.
    Texture(const std::string& name, GLuint texID, GLenum type, int width, int height, bool userTexture);
    // An alias of `other`: same texID, type, size, flag and sampler pointers, owning none
    // of them. Samplers it is asked for are created on (and owned by) the original, which
    // must outlive the alias. Used only for random textures.
    Texture(const Texture& other);
    Texture& operator=(const Texture&) = delete;
    // An owner deletes the texture object, then every sampler; an alias deletes nothing.
    ~Texture();

    // The sampler with this pair, created and appended on first request. Never returns
    // null; a texture never holds two samplers with the same pair.
    Sampler* getSampler(GLint wrap_mode, GLint filter_mode);
    // The sampler with this pair if it has been created, else null (no GL call).
    Sampler* findSampler(GLint wrap_mode, GLint filter_mode) const;
    // False for an alias made by the copy constructor.
    bool ownsGlObjects() const { return origin_ == nullptr; }

    GLuint texID = 0;
    GLenum type = GL_TEXTURE_2D; // GL_TEXTURE_2D or GL_TEXTURE_3D
    std::string name;            // the unqualified name
    int width = 0;               // texels (a 3D texture keeps only width and height)
    int height = 0;
    bool userTexture = false; // loaded from a file or the embedded images; random picks use only these
    std::vector<Sampler*> samplers; // owned unless this is an alias

private:
    Texture* origin_ = nullptr; // the owner of the shared GL objects, for an alias
};

// A texture with the sampler to use it with; (null, null) means "not found".
typedef std::pair<Texture*, Sampler*> TextureSamplerDesc;
