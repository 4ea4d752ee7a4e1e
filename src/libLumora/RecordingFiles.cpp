// Folder, frame list and script of a recording.
#include "RecordingFiles.hpp"

#include "PrintableText.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <filesystem>

namespace Recording {

// Prepares the text and the folder a recording needs, as free functions that keep no state between
// calls. makeRecordingDir() settles the final stamp, so it has to run before that stamp is used to
// name the video in encodeScript(). The frame list that script reads is made up of
// frameListEntry() texts, each with a time such as frameDuration() gives.
std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, a literal quote
        // added and the quoting opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool isPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Unsigned, because with a signed char the bytes of UTF-8 names would be negative and count as
    // control characters.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::string frameListName(const std::string& setting)
{
    if (isPlainFileName(setting))
        return setting;
    std::cerr << "[Lumora] \"Concat filename\" must be a plain file name, not \"" << printableText(setting)
              << "\"; using concat.txt" << std::endl;
    return "concat.txt";
}

std::string encodeScript(const std::string& workingDir, const std::string& recordingDir,
                         const std::string& listName, const std::string& stamp)
{
    // After the cd, the list and the video are relative to the recording folder. The pad filter
    // rounds up to even sizes: a width of 641 becomes 642.
    return "#!/bin/sh\ncd " + shellQuote(workingDir + "/" + recordingDir) +
           "\nffmpeg -f concat -safe 0 -i " + shellQuote(listName) +
           " -y -vf 'pad=ceil(iw/2)*2:ceil(ih/2)*2' -c:v libx264 -movflags faststart -preset slow -pix_fmt yuv420p -b:v 200M -r 60 " +
           stamp + ".mp4\n";
}

std::string workingDirectory()
{
    const char* pwd = std::getenv("PWD");
    if (pwd && *pwd)
        return pwd;
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    return error ? std::string(".") : cwd.string();
}

std::string makeRecordingDir(const std::string& root, std::string& stamp)
{
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) {
        // The filesystem library reports through its own error code, so it is copied to errno,
        // where callers look after an empty result.
        errno = error.value();
        return "";
    }
    const std::string base = stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? base : base + "_" + std::to_string(n);
        const std::string dir = root + "/recording_" + candidate;
        // mkdir both tests and claims the name in one step, so two programs cannot get the same
        // folder. Only EEXIST leads to the next suffix, up to _999.
        if (::mkdir(dir.c_str(), 0755) == 0) {
            stamp = candidate;
            return dir + "/";
        }
        if (errno != EEXIST)
            return "";
    }
    errno = EEXIST;
    return "";
}

double frameDuration(const timeval& last, const timeval& now)
{
    // The microsecond part may be negative: from 10.9 s to 12.1 s it is 2000000 - 800000 =
    // 1200000, or 1.2 s.
    const long long micros = (static_cast<long long>(now.tv_sec) - last.tv_sec) * 1000000LL +
                             (static_cast<long long>(now.tv_usec) - last.tv_usec);
    return micros * 0.000001;
}

std::string frameListEntry(const std::string& name, double duration)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", duration);
    return "file " + name + "\nduration " + text + "\n";
}

} // namespace Recording
