// Whole-file reads that refuse FIFOs, devices, folders and oversized files.
#include "RegularFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor when the read is over, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// O_NONBLOCK lets the open of a FIFO without a writer (or of a device waiting for a
// carrier) return at once; it changes nothing for a regular file. O_NOCTTY keeps a
// terminal device from becoming the program's controlling terminal.
int openForCheck(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The reason a file that opened is not read, or "" when it is a regular file within the cap.
std::string refusalOf(const struct stat& st, std::size_t maxBytes)
{
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return "larger than " +
               (maxBytes % (std::size_t(1) << 20) == 0 ? std::to_string(maxBytes >> 20) + " MiB"
                                                        : std::to_string(maxBytes) + " bytes");
    return "";
}

template <typename Bytes>
FileReadResult readWhole(const std::string& path, std::size_t maxBytes, Bytes& bytes, std::string& why)
{
    bytes.clear();
    why.clear();
    const Descriptor fd(openForCheck(path));
    if (fd.get() < 0) {
        why = std::strerror(errno);
        return FileReadResult::NotOpened;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        why = std::strerror(errno);
        return FileReadResult::Failed;
    }
    why = refusalOf(st, maxBytes);
    if (!why.empty())
        return FileReadResult::Refused;

    // Room for the size the file has now and one byte more, which shows whether it grew.
    std::size_t have = 0;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) {
                bytes.clear();
                st.st_size = static_cast<off_t>(have);
                why = refusalOf(st, maxBytes);
                return FileReadResult::Refused;
            }
            bytes.resize(std::min(2 * have, maxBytes + 1));
        }
        const ssize_t got = ::read(fd.get(), &bytes[have], bytes.size() - have);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            bytes.clear();
            return FileReadResult::Failed;
        }
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return FileReadResult::Read;
}

} // namespace

FileReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                               std::string& why)
{
    return readWhole(path, maxBytes, bytes, why);
}

FileReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string& why)
{
    return readWhole(path, maxBytes, bytes, why);
}

bool isReadableRegularFile(const std::string& path, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    const Descriptor fd(openForCheck(path));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return false;
    const std::string why = refusalOf(st, std::numeric_limits<std::size_t>::max());
    if (refusal)
        *refusal = why;
    return why.empty();
}
