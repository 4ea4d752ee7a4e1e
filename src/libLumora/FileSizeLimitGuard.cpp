// SIGXFSZ held back from the recorder's file writes.
#include "FileSizeLimitGuard.hpp"

#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace {

sigset_t fileSizeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    return set;
}

bool fileSizeSignalPending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

} // namespace

FileSizeLimitGuard::FileSizeLimitGuard()
{
    const sigset_t set = fileSizeSignal();
    pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
    wasPending_ = fileSizeSignalPending();
}

FileSizeLimitGuard::~FileSizeLimitGuard()
{
    const int error = errno; // the failed write's, for the writer's caller
    // The kernel sends SIGXFSZ to the writing thread, where it waits while blocked;
    // taken here, it is never delivered.
    if (!wasPending_ && fileSizeSignalPending()) {
        const sigset_t set = fileSizeSignal();
        const timespec noWait{0, 0};
        sigtimedwait(&set, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    errno = error;
}
