// Start-up checks of the configuration file and the preset path.
#include "StartupChecks.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string configFileProblem(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    // Non-blocking, so that a FIFO in its place cannot hang the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return std::string();
}

std::string presetPathProblem(const std::string& presetPath, unsigned int playlistSize)
{
    struct stat st {};
    if (playlistSize > 0 || presetPath.empty() || ::stat(presetPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::string();
    return "The preset path " + presetPath + " is a file, not a folder of presets: no presets to play";
}
