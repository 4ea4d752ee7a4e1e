// Directory walks over the preset and texture folders.
#include "FileScanner.hpp"

#include <dirent.h>
#include <fts.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

FileScanner::FileScanner(const std::vector<std::string>& rootDirs, const std::vector<std::string>& extensions)
    : _rootDirs(rootDirs), _extensions(extensions)
{
}

std::string FileScanner::extensionMatches(const std::string& filename)
{
    std::string lower = filename;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& ext : _extensions) {
        const size_t found = lower.find(ext);
        if (found != std::string::npos) {
            std::string name = filename;
            name.erase(found, ext.size());
            return name;
        }
    }
    return std::string();
}

bool FileScanner::isValidFilename(const std::string& filename)
{
    return filename.find("__MACOSX") == std::string::npos;
}

static int compareNames(const FTSENT** a, const FTSENT** b)
{
    return std::strcmp((*a)->fts_name, (*b)->fts_name);
}

void FileScanner::scan(ScanCallback cb)
{
    // An empty root names no folder; fts would fail the whole walk over it (ENOENT),
    // losing the other roots' files, so it is left out.
    std::vector<char*> paths;
    paths.reserve(_rootDirs.size() + 1);
    for (std::string& dir : _rootDirs)
        if (!dir.empty())
            paths.push_back(dir.data());
    if (paths.empty())
        return;
    paths.push_back(nullptr);

    FTS* fts = fts_open(paths.data(), FTS_LOGICAL | FTS_NOCHDIR | FTS_NOSTAT, &compareNames);
    if (!fts) {
        const int error = errno;
        std::string dirs;
        for (const std::string& dir : _rootDirs)
            dirs += dir + " ";
        errno = error;
        handleDirectoryError(dirs);
        return;
    }

    while (FTSENT* node = fts_read(fts)) {
        // fts_open succeeds on a missing or unreadable root and reports it here instead.
        if (node->fts_level == FTS_ROOTLEVEL &&
            (node->fts_info == FTS_NS || node->fts_info == FTS_ERR || node->fts_info == FTS_DNR)) {
            errno = node->fts_errno;
            handleDirectoryError(std::string(node->fts_accpath) + " ");
            continue;
        }
        if (node->fts_info != FTS_F && node->fts_info != FTS_NSOK && node->fts_info != FTS_SL)
            continue;
        std::string path(node->fts_path, node->fts_pathlen);
        if (!isValidFilename(path)) // the path ends in the entry's name
            continue;
        std::string entryName(node->fts_name, node->fts_namelen);
        std::string name = extensionMatches(entryName);
        if (!name.empty())
            cb(path, name);
    }
    fts_close(fts);
}

void FileScanner::scanGeneric(ScanCallback cb, const char* dir)
{
    DIR* handle = opendir(dir);
    if (!handle) {
        handleDirectoryError(dir);
        return;
    }
    while (struct dirent* entry = readdir(handle)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !isValidFilename(name))
            continue;
        std::string path = std::string(dir) + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            scanGeneric(cb, path.c_str());
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            std::string stem = extensionMatches(name);
            if (!stem.empty())
                cb(path, stem);
        }
    }
    closedir(handle);
}

void FileScanner::handleDirectoryError(const std::string& dirs)
{
    const int error = errno;
    std::cerr << dirs << " scan error: ";
    switch (error) {
    case ENOENT:
        std::cerr << "ENOENT error. The path \"" << dirs << "\" probably does not exist. \"man open\" for more info."
                  << std::endl;
        break;
    case ENOMEM:
        std::cerr << "out of memory!" << std::endl;
        std::abort();
    case EACCES:
        std::cerr << "permissions issue reading the specified preset directory." << std::endl;
        break;
    case ENOTDIR:
        std::cerr << "directory specified is not a directory! Trying to continue..." << std::endl;
        break;
    case ENFILE:
        std::cerr << "Your system has reached its open file limit. Trying to continue..." << std::endl;
        break;
    case EMFILE:
        std::cerr << "too many files in use by Lumora! Bailing!" << std::endl;
        break;
    default:
        break;
    }
}
