// Directory walks over the preset and texture folders.
#include "FileScanner.hpp"

#include "Common.hpp"
#include "PrintableText.hpp"
#include "ScanReports.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <unordered_set>

FileScanner::FileScanner(const std::vector<std::string>& rootDirs, const std::vector<std::string>& extensions,
                         std::shared_ptr<ScanReports> reports)
    : _rootDirs(rootDirs), _extensions(extensions), _reports(std::move(reports))
{
}

std::string FileScanner::extensionMatches(const std::string& filename)
{
    const std::string lower = toLowerAscii(filename);
    for (const std::string& ext : _extensions) {
        const std::size_t found = lower.find(ext);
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

namespace {

// One directory entry; its name lives in the directory's name buffer.
struct DirEntry {
    std::size_t at;     // offset of the name in the buffer
    std::size_t length;
    unsigned char type; // d_type: DT_UNKNOWN when the file system does not say
};

// A real directory, whatever name the walk reached it by.
struct DirId {
    dev_t dev;
    ino_t ino;
    bool operator==(const DirId& other) const { return dev == other.dev && ino == other.ino; }
};

struct DirIdHash {
    std::size_t operator()(const DirId& id) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.ino) * 0x9e3779b97f4a7c15ull ^
                                               static_cast<unsigned long long>(id.dev));
    }
};

// Every directory walked so far in one scan. Remembering only those on the current path
// stops link loops but not links that meet again further down: a chain of levels that each
// link twice to the next is walked 2^levels times.
typedef std::unordered_set<DirId, DirIdHash> Walked;

// What one walk hands on besides the regular files.
struct WalkHooks {
    const FileScanner::FileVisitor& visit;
    // An entry that is neither a folder nor a regular file, or cannot be examined.
    std::function<void(const std::string& path, const std::string& entryName, const std::string& why)> skipped;
    // A subfolder that cannot be opened; errno says why.
    std::function<void(const std::string& path)> unreadableFolder;
    // A folder that opened.
    std::function<void(const std::string& path)> opened;
};

// Why an entry of this mode (followed through a link or not) is not taken.
std::string notAFile(mode_t mode, bool throughLink)
{
    const char* kind = S_ISFIFO(mode)                     ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "a special file";
    return std::string(throughLink ? "it links to " : "it is ") + kind + ", not a regular file";
}

// The text handleDirectoryError writes for dirs and an error number.
std::string directoryErrorText(const std::string& dirs, int error)
{
    std::ostringstream text;
    text << printableText(dirs) << " scan error: ";
    switch (error) {
    case ENOENT:
        text << "ENOENT error. The path \"" << printableText(dirs)
             << "\" probably does not exist. \"man open\" for more info.\n";
        break;
    case ENOMEM:
        text << "out of memory!\n";
        break;
    case EACCES:
        text << "permissions issue reading the specified preset directory.\n";
        break;
    case ENOTDIR:
        text << "directory specified is not a directory! Trying to continue...\n";
        break;
    case ENFILE:
        text << "Your system has reached its open file limit. Trying to continue...\n";
        break;
    case EMFILE:
        text << "too many files in use by Lumora! Bailing!\n";
        break;
    default:
        break;
    }
    return text.str();
}

} // namespace

// The walk of one directory: entries in byte-wise name order, each subdirectory walked where
// it is first met, symbolic links followed; a directory walked before in this scan (a link
// loop, or a second way into it) is not walked again. Only links and entries of unknown
// type are stat'ed: glibc's fts stats every entry of a logical walk, which made the scan
// four times slower than find listing the same tree. Nothing but folders is opened, so a
// FIFO cannot block the walk. False when the directory cannot be opened (errno says
// why); subdirectories that cannot be opened are handed to the hooks and skipped.
static bool walkDirectory(std::string& path, const WalkHooks& hooks, Walked& walked)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return false;
    hooks.opened(path);
    struct stat self = {};
    fstat(dirfd(dir), &self);
    if (!walked.insert({self.st_dev, self.st_ino}).second) {
        closedir(dir);
        return true;
    }

    // The names in one buffer, NUL-separated: no allocation per entry.
    std::string names;
    std::vector<DirEntry> entries;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const std::size_t length = std::strlen(name);
        entries.push_back({names.size(), length, entry->d_type});
        names.append(name, length + 1);
    }
    closedir(dir);
    const char* text = names.data();
    std::sort(entries.begin(), entries.end(),
              [text](const DirEntry& a, const DirEntry& b) { return std::strcmp(text + a.at, text + b.at) < 0; });

    const std::size_t base = path.size();
    if (base == 0 || path[base - 1] != '/')
        path += '/';
    const std::size_t nameAt = path.size();
    std::string name;
    for (const DirEntry& entry : entries) {
        name.assign(text + entry.at, entry.length);
        path.resize(nameAt);
        path += name;
        mode_t mode = DTTOIF(entry.type);
        const bool link = entry.type == DT_LNK;
        if (link || entry.type == DT_UNKNOWN) {
            struct stat st;
            if (stat(path.c_str(), &st) != 0) {
                hooks.skipped(path, name,
                              std::string(link ? "the link cannot be followed: " : "it cannot be examined: ") +
                                  std::strerror(errno));
                continue;
            }
            mode = st.st_mode;
        }
        if (S_ISDIR(mode)) {
            if (!walkDirectory(path, hooks, walked))
                hooks.unreadableFolder(path);
        } else if (S_ISREG(mode)) {
            hooks.visit(path, name);
        } else {
            hooks.skipped(path, name, notAFile(mode, link));
        }
    }
    path.resize(base);
    return true;
}

void FileScanner::reportRoot(const std::string& root)
{
    const int error = errno;
    const std::string dirs = root + " ";
    if (error == ENOMEM || !_reports) {
        errno = error;
        handleDirectoryError(dirs);
        return;
    }
    _reports->report(root, directoryErrorText(dirs, error));
}

void FileScanner::scan(ScanCallback cb)
{
    const FileVisitor visit = [&](const std::string& path, const std::string& entryName) {
        if (!isValidFilename(path)) // the path ends in the entry's name
            return;
        std::string name = extensionMatches(entryName);
        if (name.empty())
            return;
        std::string reported = path;
        cb(reported, name);
    };
    // Entries a scan would have taken by their names are not skipped without a word.
    const WalkHooks hooks{
        visit,
        [&](const std::string& path, const std::string& entryName, const std::string& why) {
            if (isValidFilename(path) && !extensionMatches(entryName).empty())
                sayScanProblem(_reports.get(), path, "Skipping \"" + printableText(path) + "\": " + why + "\n");
        },
        [&](const std::string& path) {
            const std::string why = std::strerror(errno);
            if (isValidFilename(path))
                sayScanProblem(_reports.get(), path,
                               "Skipping \"" + printableText(path) + "\": the folder cannot be read: " + why + "\n");
        },
        [&](const std::string& path) {
            if (_reports)
                _reports->clear(path);
        },
    };

    // Roots in the same byte-wise order as directory entries. An empty root names no
    // folder and is left out.
    std::vector<std::string> roots;
    for (const std::string& dir : _rootDirs)
        if (!dir.empty())
            roots.push_back(dir);
    std::sort(roots.begin(), roots.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });

    Walked walked;
    for (std::string& root : roots) {
        struct stat st;
        if (stat(root.c_str(), &st) != 0) {
            reportRoot(root);
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            hooks.opened(root);
            visit(root, root);
            continue;
        }
        if (S_ISDIR(st.st_mode) && !walkDirectory(root, hooks, walked))
            reportRoot(root);
    }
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
    std::cerr << directoryErrorText(dirs, error) << std::flush;
    if (error == ENOMEM)
        std::abort();
}
