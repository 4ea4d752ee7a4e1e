// Fuzzes the CPU side of the image loader: the DDS reader directly, and decoding from
// memory (format detection, stb_image, channel conversion, alpha multiplication).
#include "Renderer/ImageDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    image::DecodedImage img;
    if (image::decodeDds(data, size, img)) {
        if (img.channels != 4 || img.pixels.size() != size_t(img.width) * size_t(img.height) * 4)
            std::abort();
    }

    const int forceChannels = size > 0 ? data[size - 1] % 5 : 0;
    if (image::decode(data, size, forceChannels, img)) {
        if (img.channels < 1 || img.channels > 4 ||
            img.pixels.size() != size_t(img.width) * size_t(img.height) * size_t(img.channels))
            std::abort();
        image::multiplyAlpha(img);
        image::convertChannels(img, img.channels <= 2 ? img.channels + 2 : 1);
    }
    return 0;
}
