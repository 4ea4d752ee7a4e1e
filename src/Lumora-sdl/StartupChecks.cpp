// Start-up check of the preset path.
#include "StartupChecks.hpp"

#include <sys/stat.h>

// Builds the warning main logs after creating the app; an empty string means nothing to report.
std::string presetPathProblem(const std::string& presetPath, unsigned int playlistSize)
{
    struct stat st {};
    // The order matters: st is filled only once stat succeeds, and a non-empty playlist skips the
    // file system call.
    if (playlistSize > 0 || presetPath.empty() || ::stat(presetPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::string();
    return "The preset path " + presetPath + " is a file, not a folder of presets: no presets to play";
}
