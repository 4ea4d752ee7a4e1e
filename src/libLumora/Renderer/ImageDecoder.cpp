// CPU decoding: stb_image for PNG / JPEG / TGA / BMP, our DDS reader, channel conversion.
#include "Renderer/ImageDecoder.hpp"

#include "RegularFile.hpp"

#include <stb/stb_image.h>

#include <climits>
#include <memory>
#include <sys/stat.h>

namespace image {

namespace {

// Always returns false, so a caller can store the reason and leave in one statement; a null
// `error` just drops the message.
bool fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

bool decodeWithStb(const uint8_t* data, size_t size, int forceChannels, DecodedImage& out, std::string* error)
{
    // stb_image takes the length as an int, so a larger size has to be turned away before the cast
    // below.
    if (size > size_t(INT_MAX))
        return fail(error, "image data too large");
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    // Refuse oversized images before anything is allocated for them.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return fail(error, stbi_failure_reason() ? stbi_failure_reason() : "unknown image format");
    // Both limits are needed: 16384 x 16384 passes the side check but is 2^28 pixels, four times
    // the allowed 2^26, while 8192 x 8192 is exactly 2^26 and passes. Widening to size_t keeps the
    // product from overflowing int.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        size_t(width) * size_t(height) > kMaxImagePixels)
        return fail(error, "image size out of range");

    // The unique_ptr hands the pixels back to stbi_image_free on every way out, including when the
    // copy into `out.pixels` throws.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, forceChannels), stbi_image_free);
    if (!pixels)
        return fail(error, stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image");
    out.width = width;
    out.height = height;
    // stb_image reports the file's own channel count even when it converts, so a forced count must
    // be used here; otherwise an RGB file forced to RGBA would be copied with 3 bytes a pixel
    // instead of 4.
    out.channels = forceChannels ? forceChannels : channels;
    out.pixels.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * size_t(out.channels));
    return true;
}

// Integer grey value: the weights 77, 150 and 29 add up to 256, so white stays 255 and nothing can
// exceed a byte. Pure red gives 255 * 77 >> 8 = 76.
uint8_t luma(const uint8_t* rgb)
{
    return static_cast<uint8_t>((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8);
}

} // namespace

bool decode(const uint8_t* data, size_t size, int forceChannels, DecodedImage& out, std::string* error)
{
    // Cleared before any check, so a rejected call cannot leave the pixels of an earlier image in
    // `out`.
    out = DecodedImage();
    if (!data || size == 0)
        return fail(error, "no image data");
    if (forceChannels < 0 || forceChannels > 4)
        return fail(error, "invalid channel count");
    if (isDds(data, size)) {
        if (!decodeDds(data, size, out, error))
            return false;
        // The DDS reader yields RGBA whatever was asked for, so a forced count is applied
        // afterwards; for 4 the conversion returns at once.
        if (forceChannels)
            convertChannels(out, forceChannels);
        return true;
    }
    return decodeWithStb(data, size, forceChannels, out, error);
}

void convertChannels(DecodedImage& img, int channels)
{
    // An invalid count on either side, or one that already matches, leaves the image untouched.
    if (channels < 1 || channels > 4 || channels == img.channels || img.channels < 1 || img.channels > 4)
        return;
    const size_t count = size_t(img.width) * size_t(img.height);
    std::vector<uint8_t> converted(count * size_t(channels));
    const int from = img.channels;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = &img.pixels[i * size_t(from)];
        uint8_t* d = &converted[i * size_t(channels)];
        // Every pixel passes through RGBA, so each source layout needs one way in and each target
        // one way out.
        uint8_t rgba[4];
        if (from <= 2) {
            rgba[0] = rgba[1] = rgba[2] = s[0];
            rgba[3] = from == 2 ? s[1] : 255;
        } else {
            rgba[0] = s[0];
            rgba[1] = s[1];
            rgba[2] = s[2];
            rgba[3] = from == 4 ? s[3] : 255;
        }
        switch (channels) {
        case 1:
            d[0] = from <= 2 ? rgba[0] : luma(rgba);
            break;
        case 2:
            d[0] = from <= 2 ? rgba[0] : luma(rgba);
            d[1] = rgba[3];
            break;
        // Targets 3 and 4 take the leading bytes of the RGBA value; going to RGB drops alpha
        // without blending the colour.
        default:
            for (int k = 0; k < channels; ++k)
                d[k] = rgba[k];
            break;
        }
    }
    img.pixels.swap(converted);
    img.channels = channels;
}

void multiplyAlpha(DecodedImage& img)
{
    if (img.channels != 2 && img.channels != 4)
        return;
    const size_t stride = size_t(img.channels);
    // Alpha is the last byte of each pixel and is itself left unchanged. Adding 127 before
    // dividing rounds to nearest: colour 201 at alpha 128 gives (25728 + 127) / 255 = 101, where
    // plain division would give 100.
    for (size_t i = 0; i + stride <= img.pixels.size(); i += stride) {
        const unsigned alpha = img.pixels[i + stride - 1];
        if (alpha == 255)
            continue;
        for (size_t k = 0; k + 1 < stride; ++k)
            img.pixels[i + k] = static_cast<uint8_t>((img.pixels[i + k] * alpha + 127) / 255);
    }
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* refusal)
{
    std::string why;
    const FileReadResult result = readRegularFile(path, kMaxImageFileBytes, bytes, why);
    if (refusal) {
        // A name that is there but did not open (its mode, say) is no missing file. One
        // whose folder cannot be searched cannot be told from one that is not there.
        struct stat st;
        // The stat runs only after a failed open, to tell a file that exists from a missing name;
        // the other outcomes need no second look.
        const bool there = result == FileReadResult::NotOpened && ::stat(path.c_str(), &st) == 0;
        *refusal = result == FileReadResult::Refused || result == FileReadResult::Failed || there ? why
                                                                                                    : std::string();
    }
    return result == FileReadResult::Read;
}

} // namespace image
