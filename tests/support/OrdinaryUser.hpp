// For tests of what file modes refuse: root reads and searches everything, so a forked
// child that runs as root first becomes the unprivileged user "nobody".
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace lumora::test {

// Call only in a forked child: the process cannot become root again. True when the
// process now runs as a user that file modes apply to (it already did unless root).
inline bool becomeOrdinaryUser()
{
    if (geteuid() != 0)
        return true;
    constexpr id_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

} // namespace lumora::test
