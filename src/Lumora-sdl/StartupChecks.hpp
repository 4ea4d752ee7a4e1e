// What the program tells a user at start-up about the files its settings point at, when
// nothing further down would say it: a configuration file that is there but cannot be
// read, and a preset path that names a file rather than a folder.
#pragma once

#include <string>

// Why the file at `path` cannot be read as a configuration file ("Permission denied",
// "Is a directory", ...); empty when it can be read or does not exist at all.
std::string configFileProblem(const std::string& path);

// A warning for a preset path that exists but is no folder while the playlist stayed
// empty (a file that is a preset fills it with that one preset); empty otherwise. A
// missing or unreadable folder is the scan's to report.
std::string presetPathProblem(const std::string& presetPath, unsigned int playlistSize);
