// Configuration-file lookup: working folder first, then a copy of the data folder's file.
#include "ConfigLookup.hpp"

#include "ConfigFile.hpp"
#include "PrintableText.hpp"
#include "RecordingFiles.hpp"
#include "RegularFile.hpp"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A configuration file the lookup may use: a regular file that opens. Something else
// under the name (a FIFO would block the start, a link to a device never ends) or a file
// that does not open is reported with the reason and passed over.
bool readable(const std::string& path)
{
    if (isReadableRegularFile(path))
        return true;
    const std::string why = configFileProblem(path);
    if (!why.empty())
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Ignoring %s: %s\n", printableText(path).c_str(), why.c_str());
    return false;
}

// Copies the whole of `from` into `to`; false (and no half-written `to`) on any failure.
// Only a regular file is read, and only a new or regular file is written: opening a FIFO
// under `to` for writing would block.
bool copyFile(const std::string& from, const std::string& to)
{
    std::string text, why;
    if (readRegularFile(from, ConfigFile::maxFileBytes, text, why) != FileReadResult::Read)
        return false;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bool ok = ::ftruncate(fd, 0) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        if (ok)
            done += static_cast<std::size_t>(wrote);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        std::remove(to.c_str());
    return ok;
}

} // namespace

std::string getConfigFilePath(std::string datadir_path)
{
    const std::string folder = Recording::workingDirectory();
    ::mkdir(folder.c_str(), 0755); // an existing folder is fine
    const std::string userPath = folder + "/config.inp";
    const std::string dataPath = datadir_path + "/config.inp";

    if (readable(userPath)) {
        SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "created ~/.Lumora/config.inp successfully\n");
        return userPath;
    }
    if (readable(dataPath)) {
        if (copyFile(dataPath, userPath))
            return userPath;
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION,
                    "Could not copy %s to %s; using it where it is\n", printableText(dataPath).c_str(),
                    printableText(userPath).c_str());
        return dataPath;
    }
    SDL_LogWarn(SDL_LOG_CATEGORY_ERROR,
                "Using implementation defaults, your system is really messed up, I'm surprised "
                "we even got this far\n");
    return "";
}

std::string configFileProblem(const std::string& path)
{
    std::string refusal;
    if (isReadableRegularFile(path, &refusal))
        return std::string();
    if (!refusal.empty())
        return refusal;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
    // There, but it does not open: the open's reason (without blocking on a FIFO).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return "it cannot be opened";
    }
    return std::strerror(errno);
}
