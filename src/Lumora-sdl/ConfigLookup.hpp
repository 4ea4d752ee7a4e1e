// Where the program's configuration file "config.inp" comes from.
#pragma once

#include <string>

// The configuration file to use, or "" when there is none. The working folder's
// "config.inp" (PWD, or the process's working directory when PWD is unset) wins; without
// one, the data folder's file is copied there and the copy is used, or the data folder's
// own file when the copy cannot be made.
std::string getConfigFilePath(std::string datadir_path);

// Why `path` cannot serve as the configuration file: "it is a folder", "not a regular
// file", or the system's reason for a file that does not open ("Permission denied").
// Empty when it can, and when nothing is there.
std::string configFileProblem(const std::string& path);
