// Textures and their per-pair sampler objects.
#include "Renderer/Texture.hpp"

// Creates GL textures and sampler objects and settles who deletes them. A Texture with a null
// origin_ owns its texture object and samplers, while a copy points to the owner through origin_
// and frees nothing. getSampler searches the texture's own list and, on a miss, creates the
// sampler or asks the owner for it, then stores the pointer locally. Creating or deleting an owned
// object needs a current GL context.
Sampler::Sampler(GLint wrap_mode, GLint filter_mode) : wrap_mode(wrap_mode), filter_mode(filter_mode)
{
    glGenSamplers(1, &samplerID);
    glSamplerParameteri(samplerID, GL_TEXTURE_MIN_FILTER, filter_mode);
    glSamplerParameteri(samplerID, GL_TEXTURE_MAG_FILTER, filter_mode);
    glSamplerParameteri(samplerID, GL_TEXTURE_WRAP_S, wrap_mode);
    glSamplerParameteri(samplerID, GL_TEXTURE_WRAP_T, wrap_mode);
}

Sampler::~Sampler()
{
    glDeleteSamplers(1, &samplerID);
}

Texture::Texture(const std::string& name, int width, int height, bool userTexture)
    : type(GL_TEXTURE_2D), name(name), width(width), height(height), userTexture(userTexture)
{
    glGenTextures(1, &texID);
    glBindTexture(GL_TEXTURE_2D, texID);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // Without a sampler bound the default mipmapped filter would make it sample black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

Texture::Texture(const std::string& name, GLuint texID, GLenum type, int width, int height, bool userTexture)
    : texID(texID), type(type), name(name), width(width), height(height), userTexture(userTexture)
{
}

// Copying an alias takes over its origin_, so every alias points straight at the owner and no
// chains form. The const_cast is needed because getSampler may later add samplers to that owner.
// The sampler list is a snapshot; samplers the owner gains afterwards are picked up on request.
Texture::Texture(const Texture& other)
    : texID(other.texID),
      type(other.type),
      name(other.name),
      width(other.width),
      height(other.height),
      userTexture(other.userTexture),
      samplers(other.samplers),
      origin_(other.origin_ ? other.origin_ : const_cast<Texture*>(&other))
{
}

Texture::~Texture()
{
    if (origin_)
        return;
    glDeleteTextures(1, &texID);
    for (Sampler* sampler : samplers)
        delete sampler;
}

Sampler* Texture::findSampler(GLint wrap_mode, GLint filter_mode) const
{
    for (Sampler* sampler : samplers)
        if (sampler->wrap_mode == wrap_mode && sampler->filter_mode == filter_mode)
            return sampler;
    return nullptr;
}

Sampler* Texture::getSampler(GLint wrap_mode, GLint filter_mode)
{
    if (Sampler* found = findSampler(wrap_mode, filter_mode))
        return found;
    // An alias never owns samplers: the original creates (or already has) it.
    Sampler* sampler = origin_ ? origin_->getSampler(wrap_mode, filter_mode) : new Sampler(wrap_mode, filter_mode);
    samplers.push_back(sampler);
    return sampler;
}
