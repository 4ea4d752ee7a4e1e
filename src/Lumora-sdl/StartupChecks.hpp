// What the program tells a user at start-up about its preset path when nothing further
// down would say it: a path that names a file rather than a folder.
#pragma once

#include <string>

// A warning for a preset path that exists but is no folder while the playlist stayed
// empty (a file that is a preset fills it with that one preset); empty otherwise. A
// missing or unreadable folder is the scan's to report.
std::string presetPathProblem(const std::string& presetPath, unsigned int playlistSize);
