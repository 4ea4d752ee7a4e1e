#include "support/OpenWatch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

namespace lumora::test {

// Closes are watched too: inotify merges identical events in a row, so two opens without
// a close between would read as one.
OpenWatch::OpenWatch(const std::filesystem::path& file) : fd_(inotify_init1(IN_NONBLOCK))
{
    inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE);
}

OpenWatch::~OpenWatch()
{
    close(fd_);
}

int OpenWatch::opens() const
{
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0)
        for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            count += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
    return count;
}

} // namespace lumora::test
