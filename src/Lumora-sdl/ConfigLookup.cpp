// Configuration-file lookup: working folder first, then a copy of the data folder's file.
#include "ConfigLookup.hpp"

#include "PrintableText.hpp"
#include "RecordingFiles.hpp"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

bool readable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.is_open() && !std::filesystem::is_directory(path);
}

// Copies the whole of `from` into `to`; false (and no half-written `to`) on any failure.
bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return false;
    if (in.peek() != std::ifstream::traits_type::eof())
        out << in.rdbuf();
    out.close();
    if (in.bad() || !out) {
        std::remove(to.c_str());
        return false;
    }
    return true;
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
