// Walks directory trees for files with accepted extensions: presets for the playlist
// and images for the texture manager.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScanReports;

// Called for every accepted file with its path and its name without the extension; both
// strings are the callback's to keep (it may move from them).
typedef std::function<void(std::string& path, std::string& name)> ScanCallback;

class FileScanner {
public:
    FileScanner() = default;
    // extensions: each with its leading dot, matched against lower-cased file names.
    // reports: where the problems of scans are said once while they last (shared by the
    // scans over the same folders); without it every scan says every problem.
    FileScanner(const std::vector<std::string>& rootDirs, const std::vector<std::string>& extensions,
                std::shared_ptr<ScanReports> reports = nullptr);

    // Walks every root (roots and the entries of each directory in byte-wise name order,
    // subdirectories where first met, symbolic links followed, each real directory walked
    // once per scan however many links lead to it) and calls cb for each regular file
    // whose name has an accepted extension; skips anything with "__MACOSX" in its path. A
    // root that is missing or cannot be read is reported on standard error and yields
    // nothing. An entry with an accepted extension that is no regular file (a FIFO, a
    // device, a link that leads nowhere) and a subfolder that cannot be read are skipped
    // with a line on standard error naming them and why; a FIFO is never opened.
    void scan(ScanCallback cb);

    // What the walk hands on for each regular file: its path and its entry name.
    typedef std::function<void(const std::string& path, const std::string& entryName)> FileVisitor;
    // A second walker over one directory with opendir/readdir (skips dot names); not
    // used by scan.
    void scanGeneric(ScanCallback cb, const char* dir);

    // filename without the first accepted extension that occurs in its lower-cased form
    // (case of the rest kept); empty when none occurs.
    std::string extensionMatches(const std::string& filename);
    // False when the name contains "__MACOSX".
    bool isValidFilename(const std::string& filename);
    // Reports the failed open of `dirs` (the roots, each followed by a blank) by errno.
    void handleDirectoryError(const std::string& dirs);

private:
    // handleDirectoryError for one root, with the errno of its failed stat or open.
    void reportRoot(const std::string& root);

    std::vector<std::string> _rootDirs;
    std::vector<std::string> _extensions;
    std::shared_ptr<ScanReports> _reports;
};
