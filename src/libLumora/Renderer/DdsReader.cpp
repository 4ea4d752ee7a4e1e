// Our DDS reader: level 0 of uncompressed (bit-mask) and DXT1/3/5 files, decoded to RGBA.
#include "Renderer/ImageDecoder.hpp"

#include <cstring>

namespace image {

namespace {

constexpr size_t kHeaderEnd = 128; // "DDS " + 124-byte header

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// s must have at least four characters. Going through le32 makes the result comparable with a code
// read from the header.
uint32_t fourCC(const char* s)
{
    return le32(reinterpret_cast<const uint8_t*>(s));
}

// The constant false lets callers report and return in one statement; error may be null.
bool fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return false;
}

// One channel of a bit-mask pixel scaled to 0..255.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit MaskChannel(uint32_t m) : mask(m)
    {
        // A zero mask marks an absent channel and must leave here, since the loop below looks for
        // a set bit and would find none.
        if (!mask)
            return;
        while (!((mask >> shift) & 1u))
            ++shift;
        // For the mask 0xF800 shift is 11 and max is 31, the largest value the channel can hold.
        max = mask >> shift;
    }
    uint8_t read(uint32_t pixel, uint8_t absent) const
    {
        if (!mask)
            return absent;
        // 64 bits, because a wide mask times 255 would overflow 32. Adding max / 2 rounds to
        // nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
        const uint64_t value = (pixel & mask) >> shift;
        return static_cast<uint8_t>((value * 255u + max / 2) / max);
    }
};

bool decodeUncompressed(const uint8_t* data, size_t size, uint32_t pfFlags, uint32_t bitCount, const uint8_t* masks,
                        DecodedImage& out, std::string* error)
{
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return fail(error, "unsupported DDS bit count");
    const size_t bytesPerPixel = bitCount / 8;
    const size_t pixels = size_t(out.width) * size_t(out.height);
    // decodeDds has already made sure that size is at least kHeaderEnd, so the subtraction cannot
    // wrap. The pixel buffer is allocated only once the data is known to be long enough.
    if (size - kHeaderEnd < pixels * bytesPerPixel)
        return fail(error, "truncated DDS data");

    const bool luminance = pfFlags & DDPF_LUMINANCE;
    const bool alphaOnly = (pfFlags & DDPF_ALPHA) && !(pfFlags & (DDPF_RGB | DDPF_LUMINANCE));
    const MaskChannel r(le32(masks)), g(le32(masks + 4)), b(le32(masks + 8));
    // The alpha mask counts only when the flags announce alpha; otherwise the zero mask makes read
    // return 255, opaque.
    const MaskChannel a((pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? le32(masks + 12) : 0);

    out.channels = 4;
    out.pixels.resize(pixels * 4);
    const uint8_t* src = data + kHeaderEnd;
    uint8_t* dst = out.pixels.data();
    for (size_t i = 0; i < pixels; ++i, src += bytesPerPixel, dst += 4) {
        uint32_t pixel = 0;
        // The first byte ends up lowest, so the masks apply alike to pixels of one to four bytes.
        for (size_t k = 0; k < bytesPerPixel; ++k)
            pixel |= uint32_t(src[k]) << (8 * k);
        if (alphaOnly) {
            dst[0] = dst[1] = dst[2] = 255;
        } else if (luminance) {
            dst[0] = dst[1] = dst[2] = r.read(pixel, 0);
        } else {
            dst[0] = r.read(pixel, 0);
            dst[1] = g.read(pixel, 0);
            dst[2] = b.read(pixel, 0);
        }
        dst[3] = a.read(pixel, 255);
    }
    return true;
}

void expand565(uint16_t c, uint8_t rgb[3])
{
    const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated at the bottom so that the full range is reached: 31 becomes 248 |
    // 7 = 255, where a plain shift would stop at 248.
    rgb[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// The 16 RGBA texels of one colour block; DXT1 allows the three-colour mode with a
// transparent fourth entry, DXT3 / DXT5 always use four colours.
void decodeColourBlock(const uint8_t* block, bool dxt1, uint8_t texels[16][4])
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    uint8_t palette[4][4];
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int k = 0; k < 3; ++k) {
        const int a = palette[0][k], b = palette[1][k];
        // The order of the two raw 16-bit colours selects the mode. With channel values 255 and 0,
        // four-colour mode adds 170 and 85; three-colour mode adds 127 and a transparent black.
        if (!dxt1 || c0 > c1) {
            palette[2][k] = static_cast<uint8_t>((2 * a + b) / 3);
            palette[3][k] = static_cast<uint8_t>((a + 2 * b) / 3);
        } else {
            palette[2][k] = static_cast<uint8_t>((a + b) / 2);
            palette[3][k] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (!dxt1 || c0 > c1) ? 255 : 0;

    // Two bits per texel, row by row from the lowest bits: texel 5 uses bits 10 and 11.
    const uint32_t indices = le32(block + 4);
    for (int t = 0; t < 16; ++t)
        std::memcpy(texels[t], palette[(indices >> (2 * t)) & 3], 4);
}

void decodeExplicitAlpha(const uint8_t* block, uint8_t texels[16][4])
{
    for (int t = 0; t < 16; ++t) {
        // The even texel of each pair sits in the low half of the byte. Multiplying by 17 spreads
        // 0..15 over 0..255 exactly.
        const int nibble = (block[t / 2] >> (4 * (t & 1))) & 15;
        texels[t][3] = static_cast<uint8_t>(nibble * 17);
    }
}

void decodeInterpolatedAlpha(const uint8_t* block, uint8_t texels[16][4])
{
    const int a0 = block[0], a1 = block[1];
    int alpha[8] = {a0, a1};
    // The order of the endpoints selects the table. 210 and 0 give six steps between them, 180
    // down to 30; 0 and 100 give four, 20 to 80, followed by fixed 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // The 3-bit indices cross byte borders, texel 2 using bits 6 to 8, so all 48 bits are gathered
    // before any is read.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int t = 0; t < 16; ++t)
        texels[t][3] = static_cast<uint8_t>(alpha[(bits >> (3 * t)) & 7]);
}

bool decodeDxt(const uint8_t* data, size_t size, int version, DecodedImage& out, std::string* error)
{
    // Rounded up, as a partly covered block is still stored whole: a width of 5 takes two blocks.
    const size_t blocksX = (size_t(out.width) + 3) / 4;
    const size_t blocksY = (size_t(out.height) + 3) / 4;
    const size_t blockBytes = version == 1 ? 8 : 16;
    if (size - kHeaderEnd < blocksX * blocksY * blockBytes)
        return fail(error, "truncated DDS data");

    out.channels = 4;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    const uint8_t* block = data + kHeaderEnd;
    for (size_t by = 0; by < blocksY; ++by) {
        for (size_t bx = 0; bx < blocksX; ++bx, block += blockBytes) {
            uint8_t texels[16][4];
            if (version == 1) {
                decodeColourBlock(block, true, texels);
            } else {
                // The colour half follows eight bytes of alpha. It is decoded first because it
                // sets every alpha to 255, which the alpha decoder then overwrites.
                decodeColourBlock(block + 8, false, texels);
                if (version == 3)
                    decodeExplicitAlpha(block, texels);
                else
                    decodeInterpolatedAlpha(block, texels);
            }
            // Blocks over the right or bottom edge are cut to the image.
            for (size_t ty = 0; ty < 4; ++ty) {
                const size_t y = by * 4 + ty;
                if (y >= size_t(out.height))
                    break;
                for (size_t tx = 0; tx < 4; ++tx) {
                    const size_t x = bx * 4 + tx;
                    if (x >= size_t(out.width))
                        break;
                    std::memcpy(&out.pixels[(y * size_t(out.width) + x) * 4], texels[ty * 4 + tx], 4);
                }
            }
        }
    }
    return true;
}

} // namespace

bool isDds(const uint8_t* data, size_t size)
{
    return data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

bool decodeDds(const uint8_t* data, size_t size, DecodedImage& out, std::string* error)
{
    // Cleared up front, so after any failure the caller holds an empty image and no earlier
    // result.
    out = DecodedImage();
    if (!isDds(data, size))
        return fail(error, "not a DDS file");
    // The fixed offsets read below all lie within these 128 bytes.
    if (size < kHeaderEnd)
        return fail(error, "truncated DDS header");
    if (le32(data + 4) != 124 || le32(data + 76) != 32)
        return fail(error, "malformed DDS header");

    const uint32_t height = le32(data + 12);
    const uint32_t width = le32(data + 16);
    // The sides are checked while still unsigned, before the casts to int, and the decoders rely
    // on them being non-zero and bounded when they compute buffer sizes.
    if (width == 0 || height == 0 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide) ||
        size_t(width) * height > kMaxImagePixels)
        return fail(error, "DDS image size out of range");
    if (le32(data + 112) & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME))
        return fail(error, "DDS cube maps and volumes are not supported");

    DecodedImage img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    const uint32_t pfFlags = le32(data + 80);
    bool ok;
    // Tested before the mask formats, so a header with both kinds of flag is treated as
    // compressed. DXT2 and DXT4 share the block layouts of DXT3 and DXT5, and their colours are
    // passed on as stored.
    if (pfFlags & DDPF_FOURCC) {
        const uint32_t code = le32(data + 84);
        if (code == fourCC("DXT1"))
            ok = decodeDxt(data, size, 1, img, error);
        else if (code == fourCC("DXT2") || code == fourCC("DXT3"))
            ok = decodeDxt(data, size, 3, img, error);
        else if (code == fourCC("DXT4") || code == fourCC("DXT5"))
            ok = decodeDxt(data, size, 5, img, error);
        else
            ok = fail(error, "unsupported DDS compression");
    } else if (pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA)) {
        ok = decodeUncompressed(data, size, pfFlags, le32(data + 88), data + 92, img, error);
    } else {
        ok = fail(error, "unsupported DDS pixel format");
    }
    // The decoders work on img, so out receives pixels only from a complete decode.
    if (ok)
        out = std::move(img);
    return ok;
}

} // namespace image
