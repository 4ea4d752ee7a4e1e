// TGA writing for the frame recorder.
#include "TgaWriter.hpp"

#include <cerrno>
#include <cstdio>

namespace Tga {

std::array<uint8_t, kHeaderSize> header(uint16_t width, uint16_t height)
{
    std::array<uint8_t, kHeaderSize> h{};
    h[2] = 2; // uncompressed true-colour
    // Low byte first: width 640 (0x0280) stores 0x80 here and 0x02 next.
    h[12] = static_cast<uint8_t>(width & 0xff);
    h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height & 0xff);
    h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = 24; // bits per pixel; descriptor 0: origin lower left, no alpha
    return h;
}

bool write(const std::string& path, uint16_t width, uint16_t height, const uint8_t* bgr)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const auto h = header(width, height);
    // Widened before multiplying, because 65535 * 65535 * 3 overflows int.
    const std::size_t bytes = std::size_t(width) * height * 3;
    bool ok = std::fwrite(h.data(), 1, h.size(), file) == h.size();
    ok = ok && (bytes == 0 || std::fwrite(bgr, 1, bytes, file) == bytes);
    // fclose stands first so the file is closed even after a failed write; it also flushes, so a
    // full disk may show only here.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        // remove can overwrite errno, so the caller gets back the value from before the cleanup.
        const int saved = errno;
        std::remove(path.c_str());
        errno = saved;
    }
    return ok;
}

} // namespace Tga
