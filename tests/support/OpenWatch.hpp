// Counts the times a file is opened while it is watched (inotify), for tests that prove
// nothing touched a file.
#pragma once

#include <filesystem>

namespace lumora::test {

class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& file);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Opens since the watch began or since the last call.
    int opens() const;

private:
    int fd_ = -1;
};

} // namespace lumora::test
