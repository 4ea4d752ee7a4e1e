// What the folder scans of one engine have said. The playlist scan and the texture
// manager's scans (a new manager at every renderer size change) walk the same folders:
// a problem they meet is said once while it lasts, not once per walk.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

class ScanReports {
public:
    // Writes `text` to standard error as it is, unless it is what was last written about
    // `subject` (a path) and `subject` has not been found in order since. Any thread.
    void report(const std::string& subject, const std::string& text);
    // `subject` was found in order: a problem it has later is said again. Any thread.
    void clear(const std::string& subject);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> said_; // subject -> the text last written
};

// Through reports when there are any, else straight to standard error.
void sayScanProblem(ScanReports* reports, const std::string& subject, const std::string& text);
