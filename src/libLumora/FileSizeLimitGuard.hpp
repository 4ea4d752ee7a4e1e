// A write past the process's file-size limit (RLIMIT_FSIZE, a shell's ulimit -f) raises
// SIGXFSZ, whose default action ends the process mid-write. The recorder's writers hold
// this guard so that such a write fails with EFBIG instead, as on a full disk, whatever
// the host does with the signal: only the calling thread's signal mask changes, and only
// while the guard lives. The host's disposition of the signal is left alone.
#pragma once

#include <csignal>

class FileSizeLimitGuard {
public:
    // Blocks SIGXFSZ for the calling thread.
    FileSizeLimitGuard();
    // Discards the SIGXFSZ that this thread's writes raised meanwhile (one already
    // pending at construction is left for the host), then restores the thread's mask;
    // errno is kept. Runs on the constructing thread.
    ~FileSizeLimitGuard();

    FileSizeLimitGuard(const FileSizeLimitGuard&) = delete;
    FileSizeLimitGuard& operator=(const FileSizeLimitGuard&) = delete;

private:
    sigset_t oldMask_;
    bool wasPending_ = false;
};
