// The texture manager on a real context: name rules, folder scan, generated textures,
// sampler reuse, random picks and the lifetime of textures Shader records point to.
#include "Renderer/Shader.hpp"
#include "Renderer/TextureManager.hpp"
#include "ScanReports.hpp"
#include "support/GlContext.hpp"
#include "support/OpenWatch.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/TempDir.hpp"
#include "support/WatchedChild.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Source folder of the image fixtures. Their file names state the pixel size, such as 13x7, and
// the tests use those sizes to tell which file a texture came from.
const fs::path kImages = fs::path(LUMORA_TEST_DATA) / "images";

// A fresh folder, removed at the end of the test, filled with image fixtures.
class TempDir : public lumora::test::TempDir {
public:
    TempDir() : lumora::test::TempDir("texmgr") {}
    // Copies a fixture to `relative` (folders created).
    void add(const std::string& fixture, const std::string& relative) const { copy(kImages / fixture, relative); }
};

// Tests that build a TextureManager use this fixture because it creates GL objects. The name
// parsing test below is a plain TEST, since it calls a static function on strings.
class TextureManagerTest : public lumora::test::GlTest {};

using lumora::test::OpenWatch;

// The first prefix letter picks the filter (f linear, p nearest) and the second the wrap mode (c
// clamp, w repeat), in either case. "Pc_X" thus gives clamp, nearest and "X", with the case of the
// name kept. Without a full known prefix the name stays whole and gets repeat and linear:
// "px_clouds" has a wrong letter and "fc" lacks the underscore.
TEST(TextureManagerNames, ExtractTextureSettingsAppliesPrefixes)
{
    struct Case {
        const char* qualified;
        GLint wrap, filter;
        const char* name;
    };
    const Case cases[] = {
        {"fc_clouds", GL_CLAMP_TO_EDGE, GL_LINEAR, "clouds"},
        {"fw_clouds", GL_REPEAT, GL_LINEAR, "clouds"},
        {"pc_clouds", GL_CLAMP_TO_EDGE, GL_NEAREST, "clouds"},
        {"pw_clouds", GL_REPEAT, GL_NEAREST, "clouds"},
        {"FW_Clouds", GL_REPEAT, GL_LINEAR, "Clouds"},
        {"Pc_X", GL_CLAMP_TO_EDGE, GL_NEAREST, "X"},
        {"pc_", GL_CLAMP_TO_EDGE, GL_NEAREST, ""},
        {"clouds", GL_REPEAT, GL_LINEAR, "clouds"},
        {"px_clouds", GL_REPEAT, GL_LINEAR, "px_clouds"},
        {"fc", GL_REPEAT, GL_LINEAR, "fc"},
        {"", GL_REPEAT, GL_LINEAR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qualified);
        GLint wrap = 0, filter = 0;
        // A leftover value proves that the name is written even when the result is empty, as for
        // "pc_" and "".
        std::string name = "stale";
        TextureManager::ExtractTextureSettings(c.qualified, wrap, filter, name);
        EXPECT_EQ(wrap, c.wrap);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(TextureManagerTest, ScanRegistersImagesByNameWithoutExtension)
{
    TempDir data;
    TempDir presets;
    presets.add("rgb_13x7.png", "clouds.png");
    presets.add("rgb_13x7.png", "sub/ROCK.PNG");
    presets.add("soft_15x9.jpg", "sky.jpg");
    presets.add("rgb_13x7_rle.tga", "grass.tga");
    presets.add("rgb_13x7.bmp", "wall.bmp");
    presets.add("rgb_13x7.bmp", "wall2.dib");
    presets.add("soft_16x8_dxt5.dds", "fw_stone.dds");
    // Just the last extension is removed, so this file is registered as "a.png".
    presets.add("rgb_13x7.png", "a.png.png");
    presets.add("rgb_13x7.png", "L.png");
    // This file and notes.txt hold valid image data, so the extension alone keeps them out:
    // neither "x" nor "notes" is expected.
    presets.add("rgb_13x7.png", "x.jpeg");
    presets.add("rgb_13x7.png", "notes.txt");
    // Images below a __MACOSX folder are left out of the scan, hence no "hidden" key.
    presets.add("rgb_13x7.png", "__MACOSX/hidden.png");
    // The data folder contributes its textures and presets subfolders, next to the preset folder
    // given as the first argument.
    data.add("rgba_9x5.png", "textures/leaf.png");
    data.add("rgba_9x5.png", "presets/petal.tga.png");
    fs::create_directories(presets.path() / "empty");
    // The extension is accepted but the content cannot be decoded. The scan must pass over such a
    // file without registering a key for it and without stopping.
    presets.file("broken.png", "not an image");

    TextureManager manager(presets.path().string(), 64, 64, data.path().string());
    std::set<std::string> keys;
    for (const auto& entry : manager.getTextures())
        keys.insert(entry.first);
    // The whole key set is compared, so an unexpected extra key fails just like a missing one.
    // Generated, embedded and scanned textures share this one map.
    const std::set<std::string> expected{"L", "a.png", "blur1", "blur1doNOTuseME", "blur2", "blur2doNOTuseME",
                                         "blur3", "blur3doNOTuseME", "clouds", "fw_stone", "grass", "headphones",
                                         "leaf", "main", "noise_hq", "noise_lq", "noise_lq_lite", "noise_mq",
                                         "noisevol_hq", "noisevol_lq", "petal.tga", "ROCK", "sky", "wall", "wall2"};
    EXPECT_EQ(keys, expected);

    const Texture* clouds = manager.getTextures().at("clouds");
    EXPECT_TRUE(clouds->userTexture);
    EXPECT_EQ(clouds->width, 13);
    EXPECT_EQ(clouds->height, 7);
    EXPECT_EQ(clouds->name, "clouds");
    // The scan key keeps its prefix; the texture's own name and sampler follow it.
    const Texture* stone = manager.getTextures().at("fw_stone");
    EXPECT_EQ(stone->name, "stone");
    ASSERT_EQ(stone->samplers.size(), 1u);
    EXPECT_EQ(stone->samplers[0]->wrap_mode, GL_REPEAT);
    // The embedded logo replaces a scanned L.
    EXPECT_EQ(manager.getTextures().at("L")->width, 256);
    EXPECT_EQ(manager.getTextures().at("headphones")->height, 235);
    EXPECT_EQ(manager.getTextures().at("L")->samplers[0]->wrap_mode, GL_CLAMP_TO_EDGE);
}

// Texture names alive in the context, counted up to the highest one the manager holds
// (a texture it lost track of was made before the ones that replaced it).
size_t liveTextures(const TextureManager& manager, size_t* held)
{
    // A set, because several map entries may point to the same GL texture, as random copies do,
    // and each GL name must count once.
    std::set<GLuint> ids;
    for (const auto& entry : manager.getTextures())
        ids.insert(entry.second->texID);
    *held = ids.size();
    size_t live = 0;
    // Starts at 1 because 0 is not a texture name. Reading the last element needs a map with at
    // least one texture, which the generated ones provide.
    for (GLuint id = 1; id <= *ids.rbegin(); ++id)
        live += glIsTexture(id) == GL_TRUE;
    return live;
}

TEST_F(TextureManagerTest, AFolderNamedTwiceIsDecodedOnceAndNothingReplacedWhileBuildingLingers)
{
    TempDir data;
    data.add("rgb_13x7.png", "presets/a.png");
    data.add("rgb_13x7.png", "presets/b.png");
    data.add("rgb_13x7.png", "presets/L.png");    // replaced by the embedded logo
    data.add("rgb_13x7.png", "presets/main.png"); // replaced by the main texture
    data.add("rgba_9x5.png", "textures/a.png");   // the same key in another folder
    // The link names are chosen for their sort order: "link" comes before "presets" and
    // "textures", "zlink" after both. Both lead to the same folder as "presets", so its images can
    // be reached by two paths.
    fs::create_symlink(data.path() / "presets", data.path() / "link");
    fs::create_symlink(data.path() / "presets", data.path() / "zlink");
    fs::create_directories(data.path() / "other");

    struct Case {
        const char* presets; // relative to the data folder
        int widthOfA;        // the walk visits roots in byte-wise order; the last "a" stands
    };
    // Through "zlink" the preset folder is visited after textures, so its 13 pixel wide "a"
    // stands. In the other rows textures comes last and its 9 pixel wide "a" wins.
    const Case cases[] = {
        {"presets", 9}, {"presets/", 9}, {"./presets", 9}, {"link", 9}, {"zlink", 13}, {"other", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presets);
        // The watch has to exist before the manager, since the scan runs in the constructor. A
        // single open of b.png shows that the folder was read once although two paths lead to it.
        OpenWatch watch(data.path() / "presets" / "b.png");
        TextureManager manager((data.path() / c.presets).string(), 64, 64, data.path().string());
        EXPECT_EQ(watch.opens(), 1);
        size_t held = 0;
        // If a replaced texture such as the scanned L were still alive, the live count would
        // exceed the held one. EXPECT_EQ takes held by reference, so it compares the value the
        // call has just stored.
        EXPECT_EQ(liveTextures(manager, &held), held);
        EXPECT_EQ(manager.getTextures().at("a")->width, c.widthOfA);
        EXPECT_EQ(manager.getTextures().at("b")->width, 13);
        EXPECT_EQ(manager.getTextures().at("L")->width, 256);
        EXPECT_EQ(manager.getTextures().at("main"), manager.getMainTexture());
    }
}

// Texture folders go through the same walk as the playlist: a diamond of links (each of
// 12 levels links twice to the next) is walked once per real folder, so the image at the
// bottom is opened and decoded once, not once per way down (8191 here).
TEST_F(TextureManagerTest, LinkDiamondsInTextureFoldersDecodeEachImageOnce)
{
    constexpr int kLevels = 12;
    TempDir data;
    for (int k = 0; k < kLevels; ++k) {
        fs::create_directories(data.path() / "textures" / std::to_string(k));
        for (const char* link : {"a", "b"})
            fs::create_directory_symlink("../" + std::to_string(k + 1),
                                         data.path() / "textures" / std::to_string(k) / link);
    }
    data.add("rgb_13x7.png", "textures/" + std::to_string(kLevels) + "/bottom.png");
    OpenWatch watch(data.path() / "textures" / std::to_string(kLevels) / "bottom.png");
    TextureManager manager((data.path() / "textures").string(), 64, 64, data.path().string());
    EXPECT_EQ(watch.opens(), 1);
    EXPECT_EQ(manager.getTextures().at("bottom")->width, 13);
}

// A lookup strips the sampler prefix, then drops an image extension. "pw_clouds.tga" gives repeat
// and nearest, becomes "clouds.tga" and finds "clouds". A prefix overrides the default modes
// passed in, and without one the defaults apply unchanged.
TEST_F(TextureManagerTest, GetTextureNameRules)
{
    TempDir presets;
    presets.add("rgb_13x7.png", "clouds.png");
    presets.add("rgb_13x7.png", "a.png.png");
    presets.add("rgb_13x7.png", "fw_rock.png");
    TextureManager manager(presets.path().string(), 64, 64);
    // The expected textures are kept as pointers, so the table checks identity: a lookup must
    // return the registered object and not an equal copy.
    const Texture* main = manager.getMainTexture();
    Texture* clouds = manager.getTextures().at("clouds");
    Texture* aPng = manager.getTextures().at("a.png");

    struct Case {
        const char* fullName;
        GLint defaultWrap, defaultFilter;
        const Texture* texture;
        GLint wrap, filter;
    };
    const Case cases[] = {
        {"clouds", GL_CLAMP_TO_EDGE, GL_NEAREST, clouds, GL_CLAMP_TO_EDGE, GL_NEAREST},
        {"clouds.JPG", GL_REPEAT, GL_LINEAR, clouds, GL_REPEAT, GL_LINEAR},
        {"clouds.png", GL_REPEAT, GL_NEAREST, clouds, GL_REPEAT, GL_NEAREST},
        {"FC_clouds", GL_REPEAT, GL_NEAREST, clouds, GL_CLAMP_TO_EDGE, GL_LINEAR},
        {"pw_clouds.tga", GL_CLAMP_TO_EDGE, GL_LINEAR, clouds, GL_REPEAT, GL_NEAREST},
        {"a.png.jpg", GL_REPEAT, GL_LINEAR, aPng, GL_REPEAT, GL_LINEAR},
        {"main", GL_CLAMP_TO_EDGE, GL_LINEAR, main, GL_CLAMP_TO_EDGE, GL_LINEAR},
        {"fw_main", GL_CLAMP_TO_EDGE, GL_NEAREST, main, GL_REPEAT, GL_LINEAR},
        {"pc_main", GL_REPEAT, GL_LINEAR, main, GL_CLAMP_TO_EDGE, GL_NEAREST},
        {"noisevol_hq", GL_REPEAT, GL_LINEAR, manager.getTextures().at("noisevol_hq"), GL_REPEAT, GL_LINEAR},
        // A scanned key with a prefix is out of reach of its own name.
        {"fw_rock", GL_REPEAT, GL_LINEAR, nullptr, 0, 0},
        {"pc_fw_rock", GL_REPEAT, GL_LINEAR, manager.getTextures().at("fw_rock"), GL_CLAMP_TO_EDGE, GL_NEAREST},
        {"missing", GL_REPEAT, GL_LINEAR, nullptr, 0, 0},
        {"", GL_REPEAT, GL_LINEAR, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName);
        const TextureSamplerDesc desc = manager.getTexture(c.fullName, c.defaultWrap, c.defaultFilter);
        EXPECT_EQ(desc.first, c.texture);
        // An unknown name yields a pair of null pointers. The loop has to move on here, because
        // the checks below dereference the sampler.
        if (!c.texture) {
            EXPECT_EQ(desc.second, nullptr);
            continue;
        }
        ASSERT_NE(desc.second, nullptr);
        EXPECT_EQ(desc.second->wrap_mode, c.wrap);
        EXPECT_EQ(desc.second->filter_mode, c.filter);
    }
}

TEST_F(TextureManagerTest, MainAndBlurTexturesAndSamplerReuse)
{
    struct Case {
        int texsizeX, texsizeY;
        // Width and height for the six blur textures, in the order of the names array below and of
        // getBlurTextures.
        int sizes[6][2];
    };
    // Each size is rounded from the unrounded half. 1264 goes 632, 316, 158, 79, and 158 + 3 = 161
    // rounds down to 160; halving the already rounded 304 would end at 144 instead. 20 halves to
    // 10, which would round to 0, so the minimum of 16 applies.
    const Case cases[] = {
        {512, 512, {{256, 256}, {128, 128}, {64, 64}, {64, 64}, {32, 32}, {32, 32}}},
        {1024, 576, {{512, 288}, {256, 144}, {128, 72}, {128, 72}, {64, 36}, {64, 36}}},
        // The width rounds down to a multiple of 16 after adding 3: 632 gives 624.
        {1264, 704, {{624, 352}, {304, 176}, {160, 88}, {160, 88}, {80, 44}, {80, 44}}},
        {20, 20, {{16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}}},
    };
    const char* names[6] = {"blur1doNOTuseME", "blur1", "blur2doNOTuseME", "blur2", "blur3doNOTuseME", "blur3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texsizeX) + "x" + std::to_string(c.texsizeY));
        TextureManager manager("", c.texsizeX, c.texsizeY);
        const Texture* main = manager.getMainTexture();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(manager.getTextures().at("main"), main);
        EXPECT_EQ(main->width, c.texsizeX);
        EXPECT_EQ(main->height, c.texsizeY);
        EXPECT_FALSE(main->userTexture);
        // The order is part of the check, because the samplers are compared by index: both repeat
        // modes first, then both clamp modes, with linear before nearest in each.
        const GLint mainPairs[4][2] = {{GL_REPEAT, GL_LINEAR}, {GL_REPEAT, GL_NEAREST}, {GL_CLAMP_TO_EDGE, GL_LINEAR},
                                       {GL_CLAMP_TO_EDGE, GL_NEAREST}};
        // An ASSERT and not an EXPECT, since the loop below indexes four samplers and a shorter
        // list would be read out of range.
        ASSERT_EQ(main->samplers.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(main->samplers[size_t(k)]->wrap_mode, mainPairs[k][0]);
            EXPECT_EQ(main->samplers[size_t(k)]->filter_mode, mainPairs[k][1]);
        }

        const auto& blur = manager.getBlurTextures();
        ASSERT_EQ(blur.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(manager.getTextures().at(names[i]), blur[i]);
            EXPECT_EQ(blur[i]->name, names[i]);
            EXPECT_EQ(blur[i]->width, c.sizes[i][0]);
            EXPECT_EQ(blur[i]->height, c.sizes[i][1]);
            ASSERT_EQ(blur[i]->samplers.size(), 1u);
            EXPECT_EQ(blur[i]->samplers[0]->wrap_mode, GL_CLAMP_TO_EDGE);
            EXPECT_EQ(blur[i]->samplers[0]->filter_mode, GL_LINEAR);
        }

        // Main and blur textures sample without a sampler object bound.
        for (const Texture* t : std::initializer_list<const Texture*>{main, blur[0], blur[5]}) {
            GLint minFilter = 0, width = 0;
            glBindTexture(GL_TEXTURE_2D, t->texID);
            // This reads the texture's own filter, which GL uses when no sampler object is bound.
            // The GL default expects mipmaps, and a texture with a single level would be
            // incomplete under it, so linear must have been set explicitly.
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(minFilter, GL_LINEAR);
            EXPECT_EQ(width, t->width);
        }
    }

    TextureManager manager("", 64, 64);
    Texture* noise = const_cast<Texture*>(manager.getTextures().at("noise_lq"));
    ASSERT_EQ(noise->samplers.size(), 1u);
    // getSampler creates a sampler when the pair of modes is new, and findSampler just looks. The
    // list starts with repeat and linear, grows to two with this call, and stays at two through
    // the repeated request, the request for the existing pair and the failed search.
    Sampler* first = noise->getSampler(GL_CLAMP_TO_EDGE, GL_NEAREST);
    EXPECT_EQ(noise->getSampler(GL_CLAMP_TO_EDGE, GL_NEAREST), first);
    EXPECT_EQ(noise->getSampler(GL_REPEAT, GL_LINEAR), noise->samplers[0]);
    EXPECT_EQ(noise->samplers.size(), 2u);
    EXPECT_EQ(noise->findSampler(GL_REPEAT, GL_NEAREST), nullptr);
    EXPECT_EQ(noise->samplers.size(), 2u);
    GLint wrap = 0, filter = 0;
    // Asks GL for the values, to show that the modes reached the sampler object and are not merely
    // stored in the Sampler record.
    glGetSamplerParameteriv(first->samplerID, GL_TEXTURE_WRAP_T, &wrap);
    glGetSamplerParameteriv(first->samplerID, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(filter, GL_NEAREST);
}

// The clear has to come before updateMainTexture, which copies what the framebuffer holds at that
// moment. Red is told apart from an untouched black image by its first channel.
TEST_F(TextureManagerTest, UpdateMainTextureCopiesTheFramebuffer)
{
    TextureManager manager("", 32, 16);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    manager.updateMainTexture();
    // Four bytes per texel for the RGBA read below: 32 * 16 * 4 = 2048. glGetTexImage writes the
    // full level, so the size must match the manager's texture size.
    std::vector<uint8_t> texels(32 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, manager.getMainTexture()->texID);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < texels.size(); i += 4) {
        ASSERT_EQ(texels[i], 255) << i;
        ASSERT_EQ(texels[i + 1], 0) << i;
        ASSERT_EQ(texels[i + 3], 255) << "the main texture has no alpha channel";
    }
}

TEST_F(TextureManagerTest, RandomPicksShareTheOriginalsGlObjects)
{
    TempDir presets;
    presets.add("rgb_13x7.png", "clouds.png");
    // A second user texture, so that picks without a filter have a choice.
    presets.add("rgb_13x7.png", "smalltiled_a.png");
    TextureManager manager(presets.path().string(), 64, 64);
    Texture* clouds = manager.getTextures().at("clouds");
    // Both counts are taken before any pick and serve as the baseline for what a pick adds and
    // what clearing must remove.
    const size_t cloudSamplers = clouds->samplers.size();
    const size_t mapSize = manager.getTextures().size();

    // A filter that no user texture key begins with registers nothing.
    EXPECT_EQ(manager.getRandomTextureName("rand04_nothing"), TextureSamplerDesc(nullptr, nullptr));
    EXPECT_EQ(manager.getTextures().size(), mapSize);

    std::vector<GLuint> samplerIds;
    // The name has three parts: the prefix sets clamp and nearest, "rand01" becomes the name of
    // the copy, and "clo" limits the pick to keys beginning with it. Only "clouds" does, so the
    // result does not depend on chance. The map key is the full name.
    const TextureSamplerDesc picked = manager.getRandomTextureName("pc_rand01_clo");
    ASSERT_NE(picked.first, nullptr);
    EXPECT_EQ(manager.getTextures().at("pc_rand01_clo"), picked.first);
    EXPECT_EQ(picked.first->name, "rand01");
    EXPECT_EQ(picked.first->texID, clouds->texID);
    // The copy shares the GL texture of the original and must not delete it, or the original would
    // be left with a dead name.
    EXPECT_FALSE(picked.first->ownsGlObjects());
    // The new sampler belongs to the original, so it is released with it.
    EXPECT_EQ(clouds->samplers.size(), cloudSamplers + 1);
    EXPECT_EQ(clouds->findSampler(GL_CLAMP_TO_EDGE, GL_NEAREST), picked.second);
    samplerIds.push_back(picked.second->samplerID);

    // A copy of a copy still leads back to the original.
    const TextureSamplerDesc again = manager.getRandomTextureName("fc_rand02_pc_rand01");
    ASSERT_NE(again.first, nullptr);
    EXPECT_EQ(again.first->texID, clouds->texID);
    EXPECT_EQ(clouds->findSampler(GL_CLAMP_TO_EDGE, GL_LINEAR), again.second);
    samplerIds.push_back(again.second->samplerID);

    // Without a filter, only user textures are candidates.
    std::srand(1);
    for (int i = 0; i < 20; ++i) {
        // A new number each round, "rand10" to "rand29", registers a new key each time. Main, blur
        // and noise textures are in the map too, and the userTexture flag keeps them out of the
        // draw.
        const TextureSamplerDesc any = manager.getRandomTextureName("rand" + std::to_string(10 + i));
        ASSERT_NE(any.first, nullptr);
        EXPECT_TRUE(any.first->userTexture);
        samplerIds.push_back(any.second->samplerID);
    }

    // Removes the 22 entries made above, the two filtered picks and the twenty plain ones, which
    // brings the map back to its first size.
    manager.clearRandomTextures();
    EXPECT_EQ(manager.getTextures().size(), mapSize);
    EXPECT_EQ(manager.getTexture("rand10", GL_REPEAT, GL_LINEAR).first, nullptr);
    // The copies stay usable after they left the map.
    EXPECT_EQ(picked.first->name, "rand01");
    EXPECT_EQ(glIsSampler(picked.second->samplerID), GL_TRUE);

    // The GL name is saved first because Clear releases the textures, after which the clouds
    // pointer must not be used. The sampler names were collected as plain numbers for the same
    // reason.
    const GLuint cloudsTexture = clouds->texID;
    manager.Clear();
    for (GLuint id : samplerIds)
        EXPECT_EQ(glIsSampler(id), GL_FALSE) << "sampler " << id << " leaked";
    EXPECT_EQ(glIsTexture(cloudsTexture), GL_FALSE);
}

TEST_F(TextureManagerTest, ReplacedTexturesOutliveShaderRecordsUntilClear)
{
    TempDir presets;
    presets.add("rgb_13x7.png", "clouds.png");
    presets.add("rgba_9x5.png", "other.png");
    // Held by pointer so that the test can destroy the manager while the GL context still exists,
    // and then ask GL what was released.
    auto manager = std::make_unique<TextureManager>(presets.path().string(), 64, 64);

    // What a compiled warp shader keeps: a replaced file, an embedded image, a random copy.
    Shader shader;
    // A record holds a pair of plain pointers that the manager owns, so the manager must keep
    // these objects alive even after their keys are gone or name other textures.
    shader.textures["clouds"] = manager->getTexture("clouds", GL_REPEAT, GL_LINEAR);
    shader.textures["L"] = manager->getTexture("L", GL_CLAMP_TO_EDGE, GL_LINEAR);
    shader.textures["rand00"] = manager->getRandomTextureName("rand00_clo");
    manager->clearRandomTextures();

    // The composite shader of the same preset loads "clouds" again; then Preload runs again.
    const TextureSamplerDesc reloaded = manager->loadTexture((presets.path() / "other.png").string(), "clouds");
    ASSERT_NE(reloaded.first, nullptr);
    EXPECT_NE(reloaded.first, shader.textures["clouds"].first);
    // A second Preload makes the embedded images anew, so "L" now names another object than the
    // one the shader holds.
    manager->Preload();
    EXPECT_NE(manager->getTextures().at("L"), shader.textures["L"].first);
    // A random key later taken by a real texture: clearing randoms must not lose it.
    manager->getRandomTextureName("rand05");
    // The key passes from a random copy to a texture with its own GL objects. clearRandomTextures
    // must therefore drop keys by what they hold now, not by the "rand" in their name.
    const TextureSamplerDesc taken = manager->loadTexture((presets.path() / "other.png").string(), "rand05");
    manager->clearRandomTextures();

    std::vector<GLuint> textureIds;
    for (auto& entry : shader.textures) {
        SCOPED_TRACE(entry.first);
        const Texture* texture = entry.second.first;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(glIsTexture(texture->texID), GL_TRUE);
        EXPECT_EQ(glIsSampler(entry.second.second->samplerID), GL_TRUE);
        // GL names are gathered while the records are valid, since their pointers dangle once the
        // manager is gone. "clouds" and "rand00" share a GL texture, so one name appears twice,
        // which does no harm.
        textureIds.push_back(texture->texID);
    }
    // The old "clouds" is 13 pixels wide and its replacement 9, so the width shows that the record
    // still points to the first one.
    EXPECT_EQ(shader.textures["clouds"].first->width, 13);
    EXPECT_EQ(glIsTexture(taken.first->texID), GL_TRUE);
    textureIds.push_back(taken.first->texID);

    manager.reset();
    for (GLuint id : textureIds)
        EXPECT_EQ(glIsTexture(id), GL_FALSE) << "texture " << id << " leaked";
}

TEST_F(TextureManagerTest, NoDataFolderMeansOnlyThePresetFolderIsScanned)
{
    // An empty data folder used to make the roots "/presets" and "/textures", scanned
    // and reported missing at every renderer size change.
    TempDir presets;
    presets.add("rgb_13x7.png", "clouds.png");
    testing::internal::CaptureStderr();
    TextureManager manager(presets.path().string(), 64, 64, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(manager.getTextures().count("clouds"), 1u);
}

// A renderer makes a new manager at every size change, over the same folders: what their
// scans cannot take is said by the first and not again while it lasts.
TEST_F(TextureManagerTest, ManagersSharingReportsSayAScanProblemOnce)
{
    TempDir presets;
    presets.add("rgb_13x7.png", "clouds.png");
    const fs::path huge = presets.path() / "huge.png";
    std::ofstream(huge.string()).close();
    fs::resize_file(huge, (std::uintmax_t(64) << 20) + 1); // sparse: no disk used
    const auto reports = std::make_shared<ScanReports>();
    testing::internal::CaptureStderr();
    for (int size : {64, 128, 64}) {
        TextureManager manager(presets.path().string(), size, size, "", reports);
        EXPECT_EQ(manager.getTextures().count("clouds"), 1u);
        EXPECT_EQ(manager.getTextures().count("huge"), 0u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot load image \"" + huge.string() + "\": larger than 64 MiB\n");
}

TEST_F(TextureManagerTest, TryLoadingTextureStaysInsideThePresetFolder)
{
    TempDir root;
    root.add("rgb_13x7.png", "outside.png");
    root.add("rgb_13x7.png", "presets/sub/deeper.png");
    const fs::path presetsDir = root.path() / "presets";
    // The scan happens here, before inside2.png exists. That file can therefore be found later
    // through tryLoadingTexture alone.
    TextureManager manager(presetsDir.string(), 64, 64);
    root.add("rgb_13x7.png", "presets/inside2.png"); // after the scan

    // The watches start after the scan, which has already opened deeper.png, so they count just
    // the opens made by the calls below.
    OpenWatch watch(root.path() / "outside.png");
    OpenWatch watchDeeper(presetsDir / "sub" / "deeper.png");
    // A name must be that of a file lying directly in the preset folder. "./inside2" and "inside2
    // " fail although inside2.png exists, so names are neither normalised nor trimmed, and
    // "%2e%2e" is not decoded.
    for (const char* name : {"../outside", "fw_../outside", "..", "sub/deeper", "sub\\deeper", "./inside2",
                             "/tmp/outside", "%2e%2e/outside", "inside2 ", ""}) {
        SCOPED_TRACE(name);
        // The capture is started and fetched once per round, because GoogleTest allows a single
        // stderr capture at a time. The message must repeat the requested name unchanged, even
        // when it is empty.
        testing::internal::CaptureStderr();
        EXPECT_EQ(manager.tryLoadingTexture(name), TextureSamplerDesc(nullptr, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Failed to locate texture ") + name + "\n");
        EXPECT_EQ(manager.getTextures().count(name), 0u);
    }
    EXPECT_EQ(watch.opens(), 0);
    EXPECT_EQ(watchDeeper.opens(), 0);
    // The watch itself sees an open.
    std::fclose(std::fopen((root.path() / "outside.png").c_str(), "rb"));
    EXPECT_EQ(watch.opens(), 1);

    // A plain name is found, registered under the qualified name, and reported.
    testing::internal::CaptureStderr();
    // The uppercase prefix sets clamp and nearest, and the rest of the name leads to inside2.png.
    // The texture is called "inside2" while its map key keeps the prefix.
    const TextureSamplerDesc found = manager.tryLoadingTexture("PC_inside2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Located texture PC_inside2\n");
    ASSERT_NE(found.first, nullptr);
    EXPECT_EQ(found.first->name, "inside2");
    EXPECT_EQ(found.second->filter_mode, GL_NEAREST);
    EXPECT_EQ(manager.getTextures().at("PC_inside2"), found.first);
    // getTexture strips the prefix and looks for "inside2", but the key is "PC_inside2", so the
    // texture just loaded is not found this way.
    EXPECT_EQ(manager.getTexture("PC_inside2", GL_REPEAT, GL_LINEAR).first, nullptr);
}

// A shader's sampler_fifo where fifo.png in the preset folder is a FIFO, and sampler_zero
// where zero.jpg links to /dev/zero: neither blocks nor reads without end. Each lookup
// says which file was refused and why, then ends as for a missing texture; so does
// sampler_secret, whose secret.png exists but may not be read. In a child under a time
// limit and a memory cap, so a working trap fails the test, and as an ordinary user, so
// that the file's mode counts also when the tests run as root.
TEST(TextureManagerTraps, TryLoadingTextureRefusesWhatIsNoRegularFile)
{
    TempDir root;
    const fs::path presets = root.path() / "presets";
    fs::create_directories(presets);
    ASSERT_EQ(mkfifo((presets / "fifo.png").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", presets / "zero.jpg");
    root.add("rgb_13x7.png", "presets/secret.png");
    fs::permissions(presets / "secret.png", fs::perms::none);
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            lumora::test::GlContext gl(lumora::test::GlProfile::Core33, 64, 64);
            if (!lumora::test::becomeOrdinaryUser())
                return 3;
            TextureManager manager(presets.string(), 64, 64);
            std::cerr << "scanned\n"; // what the scan of the folders says is not part of this
            bool missing = true;
            for (const char* name : {"fifo", "zero", "secret", "absent"})
                missing = manager.tryLoadingTexture(name) == TextureSamplerDesc(nullptr, nullptr) &&
                          manager.getTextures().count(name) == 0 && missing;
            return missing ? 0 : 1;
        },
        std::chrono::seconds(20), size_t(4) << 30);
    ASSERT_TRUE(run.finished) << "a lookup blocked; killed at the time limit\n" << run.errors;
    EXPECT_TRUE(run.succeeded()) << run.errors;
    const size_t scanned = run.errors.find("scanned\n");
    ASSERT_NE(scanned, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.substr(scanned), "scanned\n"
                          "Cannot load image \"" + (presets / "fifo.png").string() + "\": not a regular file\n"
                          "Failed to locate texture fifo\n"
                          "Cannot load image \"" + (presets / "zero.jpg").string() + "\": not a regular file\n"
                          "Failed to locate texture zero\n"
                          "Cannot load image \"" + (presets / "secret.png").string() + "\": Permission denied\n"
                          "Failed to locate texture secret\n"
                          "Failed to locate texture absent\n");
}

} // namespace
