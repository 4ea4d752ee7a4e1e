// Owns every texture the renderer samples: image files found below the texture folders,
// the two embedded images, the main (previous frame) texture, the six blur textures and
// the six noise textures. Turns the sampler names preset shaders write into a texture
// and a sampler. Main thread only: every operation issues GL calls on the current context.
#pragma once

#include "Renderer/FramebufferCopy.hpp"
#include "Renderer/Texture.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ScanReports;

class TextureManager {
public:
    // Scans datadir + "/presets", datadir + "/textures" (only presetsURL when datadir is
    // empty) and presetsURL for images and loads them (a folder two roots name, once),
    // loads the embedded images, makes the
    // main texture (texsizeX x texsizeY), the blur textures and the noise textures.
    // What the scan cannot take is said through scanReports (shared with the managers
    // before and after this one, so that each problem is said once while it lasts), or,
    // without it, at every scan. Needs a current GL context.
    TextureManager(const std::string& presetsURL, int texsizeX, int texsizeY, const std::string& datadir = "",
                   std::shared_ptr<ScanReports> scanReports = nullptr);
    // Deletes every texture with its samplers and GL objects.
    ~TextureManager();

    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Deletes every texture (including replaced ones and random copies) and empties the
    // map; the main and blur textures must not be used until the manager is rebuilt.
    void Clear();
    // Loads the two embedded images under "L" and "headphones" (replacing entries of
    // those keys).
    void Preload();

    // Decodes one image file and registers it under `name` (prefix included). (null,
    // null) when it cannot be decoded. A texture it replaces stays alive until Clear,
    // since Shader records may still point to it (while the manager is being built,
    // none can, and it is deleted at once).
    TextureSamplerDesc loadTexture(const std::string& fileName, const std::string& name);
    // Looks a texture up by a possibly qualified, possibly extended name; no loading.
    // A name without a prefix takes defaultWrap / defaultFilter. (null, null) when absent.
    TextureSamplerDesc getTexture(const std::string& fullName, GLint defaultWrap, GLint defaultFilter);
    // Tries presetsURL/<unqualified name><extension> for each extension; reports on
    // standard error. A name with characters outside [A-Za-z0-9_] is not looked for.
    TextureSamplerDesc tryLoadingTexture(const std::string& name);
    // Registers a random user texture under random_id ("rand00_smalltiled" picks among
    // keys beginning with "smalltiled"). The copy shares the picked texture's GL objects
    // and stays valid until Clear, also after clearRandomTextures.
    TextureSamplerDesc getRandomTextureName(const std::string& random_id);
    // Removes the random registrations from the map (the copies stay alive).
    void clearRandomTextures();

    // Applies the prefix rules ("fc_", "fw_", "pc_", "pw_", case-insensitive) to a
    // qualified name: the sampler's wrap and filter and the name without the prefix.
    static void ExtractTextureSettings(const std::string& qualifiedName, GLint& wrap_mode, GLint& filter_mode,
                                       std::string& name);

    const Texture* getMainTexture() const { return mainTexture; }
    const std::vector<Texture*>& getBlurTextures() const { return blurTextures; }
    // Every registered texture by key (read-only view).
    const std::map<std::string, Texture*>& getTextures() const { return textures; }

    // Copies the framebuffer rectangle (0, 0, width, height) into the main texture.
    void updateMainTexture();

private:
    void registerTexture(const std::string& key, Texture* texture);
    void scanTextures(const std::string& datadir);
    // loadTexture for a file the scan found; what it refuses goes to scanReports.
    void loadScannedTexture(const std::string& fileName, const std::string& name);
    // Registers the decoded texture tex under name, with the sampler its prefix asks for.
    TextureSamplerDesc registerImage(GLuint tex, int width, int height, const std::string& name);
    void makeMainTexture(int texsizeX, int texsizeY);
    void makeBlurTextures(int texsizeX, int texsizeY);
    void loadPreloadImage(const unsigned char* data, int length, const std::string& key);

    std::string presetsURL;
    std::map<std::string, Texture*> textures; // owned
    std::vector<Texture*> blurTextures;       // into textures, pass order
    Texture* mainTexture = nullptr;           // into textures under "main"
    std::vector<std::string> random_textures; // keys registered by getRandomTextureName
    std::vector<std::string> extensions;
    std::shared_ptr<ScanReports> scanReports;

    // Textures replaced in the map and random copies: kept until Clear so that no
    // Shader record is left pointing at freed memory.
    std::vector<std::unique_ptr<Texture>> retired;
    // True while the constructor runs: no Shader record exists yet, so a texture
    // replaced then is deleted at once.
    bool building = true;
    FramebufferCopy framebufferCopy_; // for updateMainTexture
};
