// Texture registry: folder scan, embedded images, main / blur / noise textures and the
// sampler-name rules preset shaders use.
#include "Renderer/TextureManager.hpp"

#include "FileScanner.hpp"
#include "PrintableText.hpp"
#include "Renderer/BuiltinImages.hpp"
#include "Renderer/ImageLoader.hpp"
#include "Renderer/PerlinNoise.hpp"
#include "ScanReports.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

namespace {

std::string lowerCase(const std::string& text)
{
    std::string lower = text;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have. The conversion is byte by byte, so the
    // length and every position stay the same; getTexture relies on that.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Names from preset text become file paths: only these characters may, so that no
// name reaches outside the preset folder ("..", "/", drive letters and the like).
bool isSafeTextureName(const std::string& name)
{
    // A bare prefix gets here as an empty name: "fc_" loses its three characters in
    // ExtractTextureSettings.
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_'))
            return false;
    return true;
}

// The folder a root names once links, "." and ".." and trailing slashes are resolved;
// the root as written when it cannot be resolved.
std::string realFolder(const std::string& root)
{
    std::error_code error;
    // The error_code overload keeps an unreadable folder from throwing. Trailing parts of the path
    // that do not exist are accepted too.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(root, error);
    return error ? root : resolved.string();
}

// The roots with each real folder once. The walk visits roots in byte-wise order and a
// later registration replaces an earlier one, so of several roots naming one folder the
// one visited last is kept: the textures registered stay those of a walk over all.
std::vector<std::string> distinctRoots(std::vector<std::string> roots)
{
    // Sorting and then walking backwards meets the last-visited root first, and the set turns away
    // the others. With "/a/link" pointing to "/b/real", "/b/real" is kept. The resolved path
    // serves only for comparison; the root is returned as it was written.
    std::sort(roots.begin(), roots.end());
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        if (seen.insert(realFolder(*root)).second)
            kept.push_back(*root);
    return kept;
}

} // namespace

// Builds the registry in an order that matters, since a later registration replaces an earlier one
// under the same key: an image scanned as "L" gives way to the embedded one, and one scanned as
// "main" or "noise_lq" to the generated texture. Within this body scanReports names the parameter,
// already moved from; the methods called here use the member.
TextureManager::TextureManager(const std::string& presetsURL, int texsizeX, int texsizeY, const std::string& datadir,
                               std::shared_ptr<ScanReports> scanReports)
    : presetsURL(presetsURL), extensions{".jpg", ".dds", ".png", ".tga", ".bmp", ".dib"},
      scanReports(std::move(scanReports))
{
    scanTextures(datadir);
    Preload();
    makeMainTexture(texsizeX, texsizeY);
    makeBlurTextures(texsizeX, texsizeY);

    // The noise table is about 3 MB: on the heap, only while uploading.
    std::unique_ptr<PerlinNoise> noise(new PerlinNoise());
    struct NoiseTexture {
        const char* key;
        GLenum target;
        int size;
        const float* table;
    };
    // Each size must match its table, because GL reads size x size x 3 floats from the pointer
    // (size x size x size x 3 for a volume): 196608 for a 256 texture, 98304 for a 32 volume.
    const NoiseTexture noiseTextures[] = {
        {"noise_lq_lite", GL_TEXTURE_2D, 32, &noise->noise_lq_lite[0][0][0]},
        {"noise_lq", GL_TEXTURE_2D, 256, &noise->noise_lq[0][0][0]},
        {"noise_mq", GL_TEXTURE_2D, 256, &noise->noise_mq[0][0][0]},
        {"noise_hq", GL_TEXTURE_2D, 256, &noise->noise_hq[0][0][0]},
        {"noisevol_lq", GL_TEXTURE_3D, 32, &noise->noise_lq_vol[0][0][0][0]},
        {"noisevol_hq", GL_TEXTURE_3D, 32, &noise->noise_hq_vol[0][0][0][0]},
    };
    for (const NoiseTexture& n : noiseTextures) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(n.target, tex);
        // The tables hold three channels and the texture four; GL fills the absent alpha with 1.
        if (n.target == GL_TEXTURE_3D)
            glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, n.size, n.size, n.size, 0, GL_RGB, GL_FLOAT, n.table);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n.size, n.size, 0, GL_RGB, GL_FLOAT, n.table);
        glBindTexture(n.target, 0);
        Texture* texture = new Texture(n.key, tex, n.target, n.size, n.size, false);
        // Only level 0 is uploaded and the texture's own minification filter stays at GL's
        // mipmapping default, so a noise texture is complete only when sampled through a sampler
        // object such as this one.
        texture->getSampler(GL_REPEAT, GL_LINEAR);
        registerTexture(n.key, texture);
    }
    // From here on Shader records may point to textures: replaced ones are retired.
    building = false;
}

TextureManager::~TextureManager()
{
    Clear();
}

// Frees through the map first, then through retired; a texture is in one or the other, so none is
// deleted twice. An original may go before its random copies, which relies on a copy deleting no
// GL object or sampler. Needs the GL context still current, also when called from the destructor.
void TextureManager::Clear()
{
    for (auto& entry : textures)
        delete entry.second;
    textures.clear();
    retired.clear();
    random_textures.clear();
    // These pointers, like mainTexture, do not own; they would dangle once the map's textures are
    // gone.
    blurTextures.clear();
    mainTexture = nullptr;
}

// Takes ownership of the texture. After construction a replaced texture moves to retired, so
// replacing keys repeatedly holds more GL memory until Clear.
void TextureManager::registerTexture(const std::string& key, Texture* texture)
{
    auto found = textures.find(key);
    if (found == textures.end()) {
        textures.emplace(key, texture);
        return;
    }
    // Registering the very pointer the key already holds must not free it.
    if (found->second != texture) {
        if (building)
            delete found->second;
        else
            retired.emplace_back(found->second); // a Shader record may still point to it
    }
    found->second = texture;
}

void TextureManager::scanTextures(const std::string& datadir)
{
    // A configuration may name one folder twice (the preset folder is often the data
    // folder's "presets"): each is decoded once. An empty data folder is none, not the
    // file system's root.
    std::vector<std::string> roots{presetsURL};
    if (!datadir.empty()) {
        roots.push_back(datadir + "/presets");
        roots.push_back(datadir + "/textures");
    }
    FileScanner scanner(distinctRoots(roots), extensions, scanReports);
    scanner.scan([this](std::string& path, std::string& name) { loadScannedTexture(path, name); });
}

void TextureManager::loadScannedTexture(const std::string& fileName, const std::string& name)
{
    int width = 0;
    int height = 0;
    std::string refusal;
    // Three outcomes follow: a refusal text, which is reported; 0 without a text, which is
    // skipped; or a texture name, which is registered.
    const GLuint tex = image::loadFile(fileName, SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_MULTIPLY_ALPHA, &width,
                                       &height, refusal);
    if (!refusal.empty()) {
        sayScanProblem(scanReports.get(), fileName, image::refusalLine(fileName, refusal));
        return;
    }
    if (tex == 0)
        return; // cannot be decoded: skipped without a word, as always
    if (scanReports)
        scanReports->clear(fileName);
    registerImage(tex, width, height, name);
}

void TextureManager::loadPreloadImage(const unsigned char* data, int length, const std::string& key)
{
    int width = 0;
    int height = 0;
    const GLuint tex = SOIL_load_OGL_texture_from_memory(data, length, SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID,
                                                         SOIL_FLAG_POWER_OF_TWO | SOIL_FLAG_MULTIPLY_ALPHA, &width,
                                                         &height);
    // The last argument marks it as a user texture, so random picks can choose the embedded images
    // as well.
    Texture* texture = new Texture(key, tex, GL_TEXTURE_2D, width, height, true);
    texture->getSampler(GL_CLAMP_TO_EDGE, GL_LINEAR);
    registerTexture(key, texture);
}

void TextureManager::Preload()
{
    loadPreloadImage(L_data, L_data_size, "L");
    loadPreloadImage(headphones_data, headphones_data_size, "headphones");
}

void TextureManager::makeMainTexture(int texsizeX, int texsizeY)
{
    Texture* texture = new Texture("main", texsizeX, texsizeY, false);
    // All four wrap and filter pairs are made up front, so findSampler, which creates nothing,
    // finds any of them on this texture.
    texture->getSampler(GL_REPEAT, GL_LINEAR);
    texture->getSampler(GL_REPEAT, GL_NEAREST);
    texture->getSampler(GL_CLAMP_TO_EDGE, GL_LINEAR);
    texture->getSampler(GL_CLAMP_TO_EDGE, GL_NEAREST);
    registerTexture("main", texture);
    mainTexture = texture;
}

// For 1024 x 768 the six sizes are 512 x 384, 256 x 192, 128 x 96 twice and 64 x 48 twice. The
// list order is the order of c, two textures per blur level.
void TextureManager::makeBlurTextures(int texsizeX, int texsizeY)
{
    int w = texsizeX;
    int h = texsizeY;
    for (int c = 0; c < 6; ++c) {
        // Levels 1..3 halve the size; the second texture of pairs 2 and 3 keeps it.
        if (c != 3 && c != 5) {
            // The floor of 16 keeps the rounding below from reaching zero: a width of 12 would
            // give (12 + 3) / 16 = 0.
            w = std::max(w / 2, 16);
            h = std::max(h / 2, 16);
        }
        // c = 0 gives "blur1doNOTuseME", c = 1 "blur1", c = 5 "blur3": the plain name belongs to
        // the second texture of each pair.
        std::string name = "blur" + std::to_string(c / 2 + 1);
        if (c % 2 == 0)
            name += "doNOTuseME";
        // Width becomes a multiple of 16, rounded up only when within 3 of the next one (500 gives
        // 496, 125 gives 128); height is rounded up to a multiple of 4. The next level halves the
        // unrounded w and h.
        Texture* texture = new Texture(name, ((w + 3) / 16) * 16, ((h + 3) / 4) * 4, false);
        texture->getSampler(GL_CLAMP_TO_EDGE, GL_LINEAR);
        registerTexture(name, texture);
        blurTextures.push_back(texture);
    }
}

TextureSamplerDesc TextureManager::loadTexture(const std::string& fileName, const std::string& name)
{
    int width = 0;
    int height = 0;
    const GLuint tex = SOIL_load_OGL_texture(fileName.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID,
                                             SOIL_FLAG_MULTIPLY_ALPHA, &width, &height);
    if (tex == 0)
        return {nullptr, nullptr};
    return registerImage(tex, width, height, name);
}

// Hands tex over to a new Texture. For "fc_sky" the map key stays "fc_sky", while the Texture is
// named "sky" and gets a clamping, linear sampler.
TextureSamplerDesc TextureManager::registerImage(GLuint tex, int width, int height, const std::string& name)
{
    GLint wrap;
    GLint filter;
    std::string unqualifiedName;
    ExtractTextureSettings(name, wrap, filter, unqualifiedName);
    Texture* texture = new Texture(unqualifiedName, tex, GL_TEXTURE_2D, width, height, true);
    Sampler* sampler = texture->getSampler(wrap, filter);
    registerTexture(name, texture);
    return {texture, sampler};
}

TextureSamplerDesc TextureManager::getTexture(const std::string& fullName, GLint defaultWrap, GLint defaultFilter)
{
    std::string fileName = fullName;
    const std::string lower = lowerCase(fullName);
    for (const std::string& ext : extensions) {
        // The search runs on the lower-case copy, so ".JPG" matches too, and the position found is
        // valid in fileName as well.
        const size_t found = lower.find(ext);
        if (found != std::string::npos) {
            fileName.erase(found, ext.size());
            break;
        }
    }

    GLint wrap;
    GLint filter;
    std::string unqualifiedName;
    ExtractTextureSettings(fileName, wrap, filter, unqualifiedName);
    // The lookup is by the name without its prefix and is case-sensitive: "pw_noise_lq" finds
    // "noise_lq" and asks for repeat and nearest.
    auto found = textures.find(unqualifiedName);
    if (found == textures.end())
        return {nullptr, nullptr};
    // Equal names mean no prefix was stripped, so the caller's defaults replace the repeat and
    // linear that ExtractTextureSettings filled in.
    if (fileName == unqualifiedName) {
        wrap = defaultWrap;
        filter = defaultFilter;
    }
    Texture* texture = found->second;
    return {texture, texture->getSampler(wrap, filter)};
}

TextureSamplerDesc TextureManager::tryLoadingTexture(const std::string& name)
{
    GLint wrap;
    GLint filter;
    std::string unqualifiedName;
    ExtractTextureSettings(name, wrap, filter, unqualifiedName);

    TextureSamplerDesc result{nullptr, nullptr};
    // An empty presetsURL would turn the path into one at the file system's root, such as
    // "/sky.jpg".
    if (isSafeTextureName(unqualifiedName) && !presetsURL.empty()) {
        for (const std::string& ext : extensions) {
            const std::string fullURL = presetsURL + "/" + unqualifiedName + ext;
            // The file is sought without the prefix but registered with it: "fc_sky" tries
            // sky.jpg, then sky.dds and so on, and the first that decodes ends the search.
            result = loadTexture(fullURL, name);
            if (result.first) {
                std::cerr << "Located texture " << printableText(name) << std::endl;
                return result;
            }
        }
    }
    std::cerr << "Failed to locate texture " << printableText(name) << std::endl;
    return result;
}

// For "fw_rand00_smalltiled" the prefix sets repeat and linear, "smalltiled" filters the keys, and
// the copy is named "rand00" but registered under the whole random_id. Without an underscore the
// filter is empty and matches every user texture.
TextureSamplerDesc TextureManager::getRandomTextureName(const std::string& random_id)
{
    GLint wrap;
    GLint filter;
    std::string unqualifiedName;
    ExtractTextureSettings(random_id, wrap, filter, unqualifiedName);

    std::string filter_prefix;
    const size_t underscore = unqualifiedName.find('_');
    if (underscore != std::string::npos) {
        filter_prefix = unqualifiedName.substr(underscore + 1);
        unqualifiedName.erase(underscore);
    }

    std::vector<const std::string*> keys;
    for (const auto& entry : textures)
        if (entry.second->userTexture && entry.first.compare(0, filter_prefix.size(), filter_prefix) == 0)
            keys.push_back(&entry.first);
    // Also keeps the modulo below from dividing by zero.
    if (keys.empty())
        return {nullptr, nullptr};

    Texture* picked = textures[*keys[static_cast<size_t>(rand()) % keys.size()]];
    // Remembered so that clearRandomTextures can find the entry; an id requested twice is listed
    // twice.
    random_textures.push_back(random_id);
    // An alias: samplers it needs are created on (and owned by) the picked texture.
    Texture* copy = new Texture(*picked);
    Sampler* sampler = copy->getSampler(wrap, filter);
    copy->name = unqualifiedName;
    registerTexture(random_id, copy);
    return {copy, sampler};
}

void TextureManager::clearRandomTextures()
{
    for (const std::string& key : random_textures) {
        auto found = textures.find(key);
        // The second listing of an id finds its entry already removed.
        if (found == textures.end())
            continue;
        // Shader records keep using the copies: they stay alive until Clear.
        retired.emplace_back(found->second);
        // The map holds plain pointers, so erasing frees nothing; retired has taken over ownership
        // just before.
        textures.erase(found);
    }
    random_textures.clear();
}

void TextureManager::ExtractTextureSettings(const std::string& qualifiedName, GLint& wrap_mode, GLint& filter_mode,
                                            std::string& name)
{
    // These defaults stand for names too short for a prefix or without a known one.
    wrap_mode = GL_REPEAT;
    filter_mode = GL_LINEAR;
    name = qualifiedName;
    if (qualifiedName.size() < 3)
        return;

    const std::string prefix = lowerCase(qualifiedName.substr(0, 3));
    if (prefix == "fc_") {
        wrap_mode = GL_CLAMP_TO_EDGE;
        filter_mode = GL_LINEAR;
    } else if (prefix == "fw_") {
        wrap_mode = GL_REPEAT;
        filter_mode = GL_LINEAR;
    } else if (prefix == "pc_") {
        wrap_mode = GL_CLAMP_TO_EDGE;
        filter_mode = GL_NEAREST;
    } else if (prefix == "pw_") {
        wrap_mode = GL_REPEAT;
        filter_mode = GL_NEAREST;
    } else {
        return;
    }
    // Only one prefix is removed and the rest keeps its case: "FC_Sky" gives "Sky".
    name = qualifiedName.substr(3);
}

void TextureManager::updateMainTexture()
{
    // Null after Clear, when there is no texture to copy into.
    if (!mainTexture)
        return;
    framebufferCopy_.copy(mainTexture->texID, mainTexture->width, mainTexture->height);
    // Leaves the active unit with no 2D texture, so whoever samples next must bind its own.
    glBindTexture(GL_TEXTURE_2D, 0);
}
