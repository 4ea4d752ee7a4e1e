// Problems of folder scans, each said once while it lasts.
#include "ScanReports.hpp"

#include <iostream>

void ScanReports::report(const std::string& subject, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    auto said = said_.find(subject);
    // Only the subject's latest text is kept, so A, A, B, A prints A, B, A.
    if (said != said_.end() && said->second == text)
        return;
    std::cerr << text << std::flush;
    said_[subject] = text;
}

// Without a ScanReports, nothing is remembered and repeats print each time.
void sayScanProblem(ScanReports* reports, const std::string& subject, const std::string& text)
{
    if (reports)
        reports->report(subject, text);
    else
        std::cerr << text << std::flush;
}

// Forgetting the subject lets the same text print again if the problem returns.
void ScanReports::clear(const std::string& subject)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!said_.empty())
        said_.erase(subject);
}
