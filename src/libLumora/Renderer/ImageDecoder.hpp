// CPU side of the image loader: decodes PNG, JPEG, TGA, BMP (through stb_image) and DDS
// (our own reader: uncompressed RGB/RGBA and DXT1/3/5, level 0) into 8-bit pixels, rows
// top first. No GL here, so it can be fuzzed and tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

// Largest accepted width or height; larger images are refused before decoding.
constexpr int kMaxImageSide = 16384;
// Largest accepted width x height (64 Mpixel, 256 MB as RGBA).
constexpr size_t kMaxImagePixels = size_t(1) << 26;

struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;            // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels; // width * height * channels bytes, top row first
};

// Decodes any supported format. forceChannels 0 keeps the image's own channel count,
// 1..4 converts. Returns false (and leaves `out` empty) on any failure, with the reason
// in *error when given.
bool decode(const uint8_t* data, size_t size, int forceChannels, DecodedImage& out, std::string* error = nullptr);

// True when the data starts like a DDS file ("DDS ").
bool isDds(const uint8_t* data, size_t size);
// Decodes level 0 of a DDS file to RGBA (channels 4). False on malformed, truncated or
// unsupported data (compressed formats other than DXT1/3/5, volume or cube maps).
bool decodeDds(const uint8_t* data, size_t size, DecodedImage& out, std::string* error = nullptr);

// Converts to `channels` (1..4): grey is copied into R, G and B, a missing alpha is 255.
void convertChannels(DecodedImage& img, int channels);
// Multiplies colour by alpha (images with 2 or 4 channels), rounded to nearest.
void multiplyAlpha(DecodedImage& img);

// Largest image file read (a link to a device or a huge file would exhaust memory).
constexpr size_t kMaxImageFileBytes = size_t(64) << 20;

// Reads a whole image file; false when it cannot be opened or read. Only regular files of
// at most kMaxImageFileBytes are read, and the open cannot block on a FIFO. When a file
// exists but is refused, cannot be opened (no permission) or fails part way, *refusal
// (when given) says why; it stays empty for a file that is not there, which callers
// probing names expect.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* refusal = nullptr);

} // namespace image
