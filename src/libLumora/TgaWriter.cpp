// TGA writing for the frame recorder.
#include "TgaWriter.hpp"

#include "FileSizeLimitGuard.hpp"
#include "PixelPacking.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Tga {

namespace {

// Pixels packed per write: 384 KB out of 512 KB read. Each write call costs more than
// packing 32768 pixels, so slices are large, but still small enough to be in the
// cache when the kernel copies them.
constexpr std::size_t kSlicePixels = 131072;

bool writeAll(int fd, const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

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

bool write(const std::string& path, uint16_t width, uint16_t height, const uint8_t* bgra)
{
    const FileSizeLimitGuard limitFailsTheWrite;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const auto h = header(width, height);
    bool ok = writeAll(fd, h.data(), h.size());
    const std::size_t count = std::size_t(width) * height;
    const std::size_t slicePixels = std::min(count, kSlicePixels);
    std::unique_ptr<uint8_t[]> slice(new uint8_t[slicePixels * 3]);
    for (std::size_t done = 0; ok && done < count; done += slicePixels) {
        const std::size_t n = std::min(slicePixels, count - done);
        Pixels::bgraToBgr(bgra + 4 * done, slice.get(), n);
        ok = writeAll(fd, slice.get(), 3 * n);
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        const int saved = errno;
        if (regular) // never a device or a pipe someone handed us
            std::remove(path.c_str());
        errno = saved;
    }
    return ok;
}

} // namespace Tga
