// Packing read-back pixels for the frame recorder: blue, green, red, alpha quadruples
// (the framebuffer's layout, which the driver reads back fastest) into the blue, green,
// red triples of a TGA image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixels {

using PackFunction = void (*)(const uint8_t* bgra, uint8_t* bgr, std::size_t count);

// Packs `count` pixels from `bgra` (4 * count bytes) into `bgr` (3 * count bytes, not
// overlapping `bgra`), dropping alpha, with the fastest kernel the processor runs.
void bgraToBgr(const uint8_t* bgra, uint8_t* bgr, std::size_t count);

struct Packer {
    const char* name;
    PackFunction pack;
};
// Every kernel this processor runs, the portable one first; bgraToBgr uses the last.
std::vector<Packer> packers();

} // namespace Pixels
