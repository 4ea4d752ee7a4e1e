// The image loader against pixels decoded by an independent decoder (PIL, written next to
// each fixture by tools/make_image_fixtures.py), read back from real GL textures.
#include "Renderer/BuiltinImages.hpp"
#include "Renderer/ImageDecoder.hpp"
#include "Renderer/ImageLoader.hpp"
#include "support/GlContext.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/TempDir.hpp"
#include "support/WatchedChild.hpp"

#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kImages = std::string(LUMORA_TEST_DATA) + "/images/";

// Pixels are packed row by row, 4 bytes per texel without padding, so the vector holds width *
// height * 4 bytes. Both the references and the texture read-backs use this layout, which lets
// compare() walk them with one index.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The reference starts with width and height as two 32-bit values in the machine's byte order,
// followed by the raw pixels. Reading exactly the expected number of bytes leaves the stream good,
// while a missing or short file fails the expectation. Extra bytes at the end go unnoticed.
Rgba readExpected(const std::string& path)
{
    Rgba out;
    std::ifstream in(path, std::ios::binary);
    uint32_t header[2] = {0, 0};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    out.width = static_cast<int>(header[0]);
    out.height = static_cast<int>(header[1]);
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    in.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size()));
    EXPECT_TRUE(in.good()) << path;
    return out;
}

// Level 0 of a 2D texture as RGBA8, texture row 0 first.
Rgba readTexture(GLuint tex)
{
    Rgba out;
    glBindTexture(GL_TEXTURE_2D, tex);
    // The size is asked of GL rather than taken from the loader's outputs, so compare() checks
    // what was really uploaded. Reading as RGBA makes GL fill in alpha 255 for a texture without
    // alpha, which lets RGB images use four-channel references too.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &out.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &out.height);
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// Leaves no 2D texture bound, so a caller that needs a binding must make it again afterwards.
GLint texLevelParam(GLuint tex, GLenum pname)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

GLint texParam(GLuint tex, GLenum pname)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexParameteriv(GL_TEXTURE_2D, pname, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// Largest per-channel difference; fails the test at the first texel beyond tolerance.
int compare(const Rgba& expected, const Rgba& actual, int tolerance)
{
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
    // 256 is larger than any difference between two bytes, so a size mismatch cannot be taken for
    // a match. Returning here also keeps the loop from indexing past the shorter vector.
    if (expected.pixels.size() != actual.pixels.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        const int diff = std::abs(int(expected.pixels[i]) - int(actual.pixels[i]));
        if (diff > worst)
            worst = diff;
        if (diff > tolerance) {
            // Turns the byte index into a position: at width 13, index 57 is texel 14, so (1, 1),
            // channel 1. Stopping at the first bad texel gives one message per image instead of
            // one per byte.
            const size_t texel = i / 4;
            ADD_FAILURE() << "texel (" << texel % size_t(expected.width) << ", " << texel / size_t(expected.width)
                          << ") channel " << i % 4 << ": expected " << int(expected.pixels[i]) << ", got "
                          << int(actual.pixels[i]);
            return worst;
        }
    }
    return worst;
}

class ImageLoader : public lumora::test::GlTest {};

TEST_F(ImageLoader, FilesMatchIndependentDecoder)
{
    struct Case {
        const char* file;
        int tolerance;
        GLint internalFormat;
    };
    // Lossless formats must match exactly. JPEG and the block-compressed DDS files get a small
    // tolerance because decoders may round differently. Grey images are expected to be expanded to
    // RGB, and grey with alpha to RGBA.
    const Case cases[] = {
        {"rgb_13x7.png", 0, GL_RGB8},
        {"rgba_9x5.png", 0, GL_RGBA8},
        {"grey_13x7.png", 0, GL_RGB8},
        {"greyalpha_9x5.png", 0, GL_RGBA8},
        {"rgb_13x7_rle.tga", 0, GL_RGB8},
        {"rgba_9x5_rle.tga", 0, GL_RGBA8},
        {"rgb_13x7.bmp", 0, GL_RGB8},
        {"soft_15x9.jpg", 4, GL_RGB8},
        {"rgba_9x5.dds", 0, GL_RGBA8},
        {"soft_15x9_dxt1.dds", 2, GL_RGBA8},
        {"soft_16x8_dxt5.dds", 2, GL_RGBA8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kImages + c.file;
        // Starting from -1 shows that the loader really wrote the sizes, since no image has that
        // width or height.
        int width = -1, height = -1;
        const GLuint tex = SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, 0, &width, &height);
        ASSERT_NE(tex, 0u);
        const Rgba expected = readExpected(path + ".rgba");
        EXPECT_EQ(width, expected.width);
        EXPECT_EQ(height, expected.height);
        EXPECT_EQ(texLevelParam(tex, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        EXPECT_EQ(texParam(tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(texParam(tex, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        compare(expected, readTexture(tex), c.tolerance);
        glDeleteTextures(1, &tex);
    }
    // 4 is GL's initial value. The helpers here change only the pack alignment, so they do not
    // disturb this check. It matters because a 13 texel wide RGB image has 39-byte rows, which
    // cannot be uploaded tightly packed with an alignment of 4.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "the loader restores the unpack alignment";
}

TEST_F(ImageLoader, MultiplyAlphaPremultipliesColour)
{
    for (const char* file : {"rgba_9x5.png", "greyalpha_9x5.png", "rgba_9x5.dds"}) {
        SCOPED_TRACE(file);
        const std::string path = kImages + file;
        const GLuint tex = SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID,
                                                 SOIL_FLAG_MULTIPLY_ALPHA, nullptr, nullptr);
        ASSERT_NE(tex, 0u);
        Rgba expected = readExpected(path + ".rgba");
        // Scales the three colour bytes by alpha and rounds to nearest, leaving alpha itself
        // alone: colour 100 with alpha 129 gives 50.59, stored as 51. The comparison has no
        // tolerance, so the loader must round the same way.
        for (size_t i = 0; i < expected.pixels.size(); i += 4)
            for (size_t k = 0; k < 3; ++k)
                expected.pixels[i + k] =
                    static_cast<uint8_t>(double(expected.pixels[i + k]) * expected.pixels[i + 3] / 255.0 + 0.5);
        compare(expected, readTexture(tex), 0);
        glDeleteTextures(1, &tex);
    }
}

TEST_F(ImageLoader, BuiltinImagesDecodeAtTheirSizesUpright)
{
    struct Case {
        const unsigned char* data;
        int size;
        const char* reference;
        int width, height;
        // An opaque and a transparent texel, each mirrored by a flip of either axis.
        int opaqueX, opaqueY, clearX, clearY;
    };
    // The two probe texels share column 190 in the first image and row 222 in the second, so one
    // pair tells top from bottom and the other left from right.
    const Case cases[] = {
        {L_data, L_data_size, "builtin_L.png", 256, 256, 190, 200, 190, 40},
        {headphones_data, headphones_data_size, "builtin_headphones.png", 255, 235, 60, 222, 195, 222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        int width = 0, height = 0;
        // The power-of-two flag must not resize the picture: the second image is expected to stay
        // 255 by 235, both in the reported size and in the texture compared below.
        const GLuint tex = SOIL_load_OGL_texture_from_memory(c.data, c.size, SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID,
                                                             SOIL_FLAG_POWER_OF_TWO, &width, &height);
        ASSERT_NE(tex, 0u);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(texLevelParam(tex, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

        const Rgba actual = readTexture(tex);
        // Picks the fourth byte of a texel. In the 256 wide image, (190, 200) is texel 51390, so
        // its alpha is at byte 205563.
        auto alphaAt = [&](int x, int y) { return actual.pixels[(size_t(y) * size_t(actual.width) + size_t(x)) * 4 + 3]; };
        EXPECT_GT(alphaAt(c.opaqueX, c.opaqueY), 200);
        EXPECT_EQ(alphaAt(c.clearX, c.clearY), 0);

        // PIL's decoding of the same TGA, stored losslessly.
        Rgba expected;
        int channels = 0;
        // The last argument asks for four channels whatever the file holds, so the buffer is width
        // * height * 4 bytes. It belongs to stb, hence the copy into the vector before it is
        // freed.
        stbi_uc* ref = stbi_load((kImages + c.reference).c_str(), &expected.width, &expected.height, &channels, 4);
        ASSERT_NE(ref, nullptr);
        expected.pixels.assign(ref, ref + size_t(expected.width) * size_t(expected.height) * 4);
        stbi_image_free(ref);
        compare(expected, actual, 0);
        glDeleteTextures(1, &tex);
    }
}

TEST_F(ImageLoader, BadInputReturnsZeroAndCreatesNothing)
{
    std::vector<uint8_t> dds;
    ASSERT_TRUE(image::readFile(kImages + "soft_16x8_dxt5.dds", dds));
    std::vector<uint8_t> png;
    ASSERT_TRUE(image::readFile(kImages + "rgb_13x7.png", png));
    // Each input should fail at a different stage. The DDS lacks only its last byte, so its header
    // is intact. A PNG's signature and header chunk take 33 bytes, so 40 bytes leave a readable
    // header with the image data cut off. The last has no known format at all.
    const std::vector<uint8_t> truncatedDds(dds.begin(), dds.end() - 1);
    const std::vector<uint8_t> truncatedPng(png.begin(), png.begin() + 40);
    const std::vector<uint8_t> garbage(64, 0x5a);

    for (const auto* bytes : {&truncatedDds, &truncatedPng, &garbage}) {
        // Values that would be changed by a loader that stored sizes before it knew the decode had
        // succeeded.
        int width = 7, height = 9;
        EXPECT_EQ(SOIL_load_OGL_texture_from_memory(bytes->data(), static_cast<int>(bytes->size()), SOIL_LOAD_AUTO,
                                                    SOIL_CREATE_NEW_ID, 0, &width, &height),
                  0u);
        EXPECT_EQ(width, 7) << "sizes untouched on failure";
        EXPECT_EQ(height, 9);
    }
    EXPECT_EQ(SOIL_load_OGL_texture((kImages + "missing.png").c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, 0,
                                    nullptr, nullptr),
              0u);
    // A failed load generated no texture name: the next one handed out is the first.
    GLuint next = 0;
    // Getting name 1 depends on a context in which no texture name has been generated yet, so no
    // successful load may be added above this point.
    glGenTextures(1, &next);
    EXPECT_EQ(next, 1u);

    // GL refuses a texture wider than it supports: 0, its error consumed, and a name the
    // caller passed in survives.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    image::DecodedImage tooWide;
    tooWide.width = maxSize + 1;
    tooWide.height = 1;
    tooWide.channels = 3;
    tooWide.pixels.assign(size_t(tooWide.width) * 3, 0);
    EXPECT_EQ(image::upload(tooWide, 0), 0u);
    // glGenTextures only reserves a name; glIsTexture turns true once it has been bound. The check
    // below therefore shows that the upload bound the caller's name and, after GL's refusal, did
    // not delete it. Passing 0, as in the call above, leaves the name to the loader.
    EXPECT_EQ(image::upload(tooWide, next), 0u);
    EXPECT_EQ(glIsTexture(next), GL_TRUE);
    glDeleteTextures(1, &next);
}

// What a folder can hide behind an image name: a FIFO (the open would wait for a writer),
// a link to a device that never ends, a folder, a file over the 64 MiB cap, a file its
// mode keeps from being read. None is read; each says why, while a name with no file
// behind it stays silent. The reads run in a child under a time limit and a memory cap,
// so a trap that works fails the test instead of hanging it or exhausting memory; the
// child runs as an ordinary user, whom file modes apply to also when the tests run as root.
TEST(ImageFile, ReadsOnlyRegularFilesUpToTheCap)
{
    lumora::test::TempDir dir("imagefile");
    const std::filesystem::path root = dir.path();
    ASSERT_EQ(mkfifo((root / "fifo.png").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", root / "zero.jpg");
    std::filesystem::create_directory(root / "folder.png");
    dir.copy(kImages + "rgb_13x7.png", "ok.png");
    dir.copy(kImages + "rgb_13x7.png", "secret.png");
    std::filesystem::permissions(root / "secret.png", std::filesystem::perms::none);
    // One file exactly at the cap and one a single byte over it pin the limit as inclusive: the
    // first must be read whole, the second refused.
    for (const auto& [name, size] : {std::pair<const char*, size_t>{"cap.tga", image::kMaxImageFileBytes},
                                     {"huge.tga", image::kMaxImageFileBytes + 1}}) {
        std::ofstream((root / name).string()).close();
        std::filesystem::resize_file(root / name, size); // sparse: no disk used
    }
    struct Case {
        const char* name;
        bool read;
        const char* refusal;
    };
    // The two missing names fail differently in the system: one has no entry, the other uses a
    // regular file as if it were a folder. Both must give false with an empty message.
    const Case cases[] = {
        {"fifo.png", false, "not a regular file"},
        {"zero.jpg", false, "not a regular file"},
        {"folder.png", false, "it is a folder"},
        {"huge.tga", false, "larger than 64 MiB"},
        {"secret.png", false, "Permission denied"},
        {"missing.png", false, ""},
        {"ok.png/missing.png", false, ""},
        {"cap.tga", true, ""},
        {"ok.png", true, ""},
    };
    // The child reports through its error stream, and the parent checks the lines after it has
    // ended. The limits are 10 seconds and 1 GiB, which leaves ample room for the 64 MiB file that
    // has to be read.
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            // Without the change of user, root could read secret.png despite its mode. A separate
            // exit code makes the run fail instead of testing under the wrong rights.
            if (!lumora::test::becomeOrdinaryUser())
                return 3;
            for (const Case& c : cases) {
                std::vector<uint8_t> bytes;
                // The placeholder shows that readFile sets the message in every case: it has to be
                // emptied both on success and for a missing file.
                std::string refusal = "unset";
                const bool read = image::readFile((root / c.name).string(), bytes, &refusal);
                std::cerr << c.name << "|" << read << "|" << refusal << "|" << bytes.size() << "\n";
            }
            return 0;
        },
        std::chrono::seconds(10), size_t(1) << 30);
    ASSERT_TRUE(run.finished) << "a read blocked; killed at the time limit";
    ASSERT_TRUE(run.succeeded()) << run.errors;
    // Lines are matched to cases by order alone, so the child must print exactly one line per case
    // and nothing before them.
    std::istringstream lines(run.errors);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused file must leave the byte vector empty, hence 0. For the file at the cap, the
        // whole expected line is cap.tga|1||67108864.
        const size_t size = c.read ? std::filesystem::file_size(root / c.name) : 0;
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, std::string(c.name) + "|" + (c.read ? "1" : "0") + "|" + c.refusal + "|" +
                            std::to_string(size));
    }
}

// DDS variants ImageMagick does not write, built from the format's definition.
std::vector<uint8_t> ddsHeader(uint32_t width, uint32_t height, uint32_t pfFlags, const char* fourCC,
                               uint32_t bitCount = 0, const uint32_t masks[4] = nullptr)
{
    // The 4-byte magic plus the 124-byte header, all zero until set. No pixel data is included:
    // callers append it, or leave it out to build a broken file.
    std::vector<uint8_t> d(128, 0);
    // Writes the lowest byte first whatever the machine's byte order, as DDS requires: put(4, 124)
    // stores 7c 00 00 00.
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            d[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    std::memcpy(d.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    // Height comes before width in the header, the reverse of this function's parameters.
    put(12, height);
    put(16, width);
    put(76, 32);
    // Callers pass 0x4 together with a four-character code, or 0x40 together with a bit count and
    // masks. The fields of the unused variant stay zero.
    put(80, pfFlags);
    if (fourCC)
        std::memcpy(&d[84], fourCC, 4);
    put(88, bitCount);
    // The masks go in as red, green, blue, alpha at offsets 92, 96, 100 and 104. A null pointer
    // skips the loop.
    for (int k = 0; masks && k < 4; ++k)
        put(92 + size_t(k) * 4, masks[k]);
    put(108, 0x1000);
    return d;
}

TEST(DdsReader, DecodesBlockFormatsFromTheirDefinition)
{
    // Colour block: c0 = pure red (0xf800), c1 = pure blue (0x001f); indices per row.
    const uint8_t colourRedBlue[8] = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4}; // 0,1,2,3 in each row
    // The order of the two endpoints selects the mode. With c0 below c1, index 2 is their average,
    // (127, 0, 127), and index 3 is transparent black. The index byte 0xe4 is 11 10 01 00 in
    // binary and is read from the low bits up, giving 0, 1, 2, 3 from left to right.
    const uint8_t colourThreeMode[8] = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xe4, 0xe4, 0xe4}; // c0 < c1

    struct Case {
        const char* what;
        const char* fourCC;
        std::vector<uint8_t> block;
        uint8_t expected[4][4]; // the four texels of the first row
    };
    std::vector<uint8_t> dxt3(16, 0);
    // The low nibble belongs to the left texel. Each 4-bit alpha is scaled by 17 to fill a byte,
    // so 0, 1, 8 and 15 become 0, 17, 136 and 255.
    dxt3[0] = 0x10; // alpha nibbles 0, 1 of the first row
    dxt3[1] = 0xf8; // 8, 15
    std::memcpy(&dxt3[8], colourRedBlue, 8);
    std::vector<uint8_t> dxt5(16, 0);
    // The first alpha endpoint is the larger one, which selects the mode with six values in
    // between. The two index bytes below form 0x0888, or 100 010 001 000 in binary, read from the
    // right in groups of three as 0, 1, 2, 4.
    dxt5[0] = 200;
    dxt5[1] = 60;
    dxt5[2] = 0x88; // indices 0, 1, 2, 4 (3 bits each) of the first row
    dxt5[3] = 0x08;
    std::memcpy(&dxt5[8], colourRedBlue, 8);

    // The mixed colours of the four-colour mode are thirds: (2 * 255 + 0) / 3 = 170 and (255 + 2 *
    // 0) / 3 = 85. Swapping red and blue, or the two weights, would therefore change the result.
    const Case cases[] = {
        {"dxt1 four colours", "DXT1", std::vector<uint8_t>(colourRedBlue, colourRedBlue + 8),
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"dxt1 three colours and transparent", "DXT1", std::vector<uint8_t>(colourThreeMode, colourThreeMode + 8),
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        {"dxt3 explicit alpha", "DXT3", dxt3, {{255, 0, 0, 0}, {0, 0, 255, 17}, {170, 0, 85, 136}, {85, 0, 170, 255}}},
        // a0 > a1: a2 = (6 a0 + a1) / 7 = 180, a4 = (4 a0 + 3 a1) / 7 = 140.
        {"dxt5 interpolated alpha", "DXT5", dxt5,
         {{255, 0, 0, 200}, {0, 0, 255, 60}, {170, 0, 85, 180}, {85, 0, 170, 140}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 4 by 4 image is exactly one block, so the file is complete with 8 bytes of data for
        // DXT1 and 16 for DXT3 and DXT5.
        std::vector<uint8_t> file = ddsHeader(4, 4, 0x4, c.fourCC);
        file.insert(file.end(), c.block.begin(), c.block.end());
        image::DecodedImage img;
        std::string error;
        ASSERT_TRUE(image::decodeDds(file.data(), file.size(), img, &error)) << error;
        // Opaque DXT1 has to come out with four channels too. The assertion stops the test before
        // the loop indexes pixels with a stride of 4.
        ASSERT_EQ(img.channels, 4);
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(img.pixels[size_t(x) * 4 + size_t(k)], c.expected[x][k]) << "texel " << x << " channel " << k;
    }
}

TEST(DdsReader, BitMaskFormatsAndRefusals)
{
    // 16-bit 5:6:5 without alpha: one white and one pure green texel.
    const uint32_t masks565[4] = {0xf800, 0x07e0, 0x001f, 0};
    std::vector<uint8_t> rgb565 = ddsHeader(2, 1, 0x40, nullptr, 16, masks565);
    // Two 16-bit texels, low byte first: 0xffff and 0x07e0. Full 5-bit and 6-bit channels must
    // both widen to 255, not 248 or 252, and an alpha mask of zero must give opaque texels.
    for (uint8_t b : {0xff, 0xff, 0xe0, 0x07})
        rgb565.push_back(b);
    // Reused for the refusals below. It still holds the pixels of this successful decode when the
    // first refusal runs, so the empty check there also shows that old results are cleared.
    image::DecodedImage img;
    ASSERT_TRUE(image::decodeDds(rgb565.data(), rgb565.size(), img));
    const std::vector<uint8_t> expected{255, 255, 255, 255, 0, 255, 0, 255};
    EXPECT_EQ(img.pixels, expected);

    struct Refusal {
        const char* what;
        std::vector<uint8_t> file;
    };
    // 100000 by 100000 texels would need 40 GB as RGBA, and their count does not fit in 32 bits,
    // so the decoder has to refuse before it allocates.
    std::vector<uint8_t> huge = ddsHeader(100000, 100000, 0x4, "DXT1");
    std::vector<uint8_t> zero = ddsHeader(0, 4, 0x4, "DXT1");
    std::vector<uint8_t> dx10 = ddsHeader(4, 4, 0x4, "DX10");
    // The added bytes are more than one 4 by 4 block needs, so the refusal cannot be put down to
    // missing data.
    dx10.resize(dx10.size() + 64, 0);
    std::vector<uint8_t> cube = ddsHeader(4, 4, 0x4, "DXT1");
    cube[113] = 0x02; // DDSCAPS2_CUBEMAP
    // Six faces of one 8-byte block each make the file long enough, leaving the cube map flag as
    // the reason to refuse it.
    cube.resize(cube.size() + 8 * 6, 0);
    std::vector<uint8_t> shortData = ddsHeader(8, 8, 0x4, "DXT5");
    // An 8 by 8 image is four DXT5 blocks of 16 bytes, 64 in all, so this is one byte short.
    shortData.resize(shortData.size() + 63, 0);
    std::vector<uint8_t> badSize = ddsHeader(4, 4, 0x4, "DXT1");
    badSize[4] = 100;
    const Refusal refusals[] = {
        {"huge", huge}, {"zero width", zero}, {"DX10", dx10}, {"cube map", cube},
        {"short data", shortData}, {"header size", badSize}, {"header only", std::vector<uint8_t>(rgb565.begin(), rgb565.begin() + 60)},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        std::string error;
        // A refusal must do three things: return false, give a reason and leave no pixels behind
        // for a caller to use by mistake.
        EXPECT_FALSE(image::decodeDds(r.file.data(), r.file.size(), img, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(img.pixels.empty());
    }
}

} // namespace
