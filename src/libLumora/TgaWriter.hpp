// Uncompressed true-colour TGA images: the frame recorder's image format. Pixels are
// blue, green, red triples, rows from the bottom up (the order glReadPixels returns).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tga {

constexpr std::size_t kHeaderSize = 18;

// The 18-byte header of a 24-bit uncompressed image with its origin at the lower left.
std::array<uint8_t, kHeaderSize> header(uint16_t width, uint16_t height);

// Writes the header and width * height pixels to `path` (created or truncated). `bgra`
// holds the pixels as the recorder reads them back: rows bottom up without padding, each
// pixel blue, green, red, alpha; the file gets the triples, packed a slice at a time
// into a buffer that is written out while still in the cache.
// False when the file cannot be opened or a write fails; a partly written file is
// removed, so a frame is either whole or absent. A write past the file-size limit fails
// with EFBIG, without SIGXFSZ (FileSizeLimitGuard).
bool write(const std::string& path, uint16_t width, uint16_t height, const uint8_t* bgra);

} // namespace Tga
