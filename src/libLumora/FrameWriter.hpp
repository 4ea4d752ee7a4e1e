// Writes recorded frames off the rendering thread. A few writer threads take jobs from a
// bounded queue: push blocks while the queue is full, so a disk slower than the frame
// rate slows the frame loop down instead of piling frames up in memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FrameWriter {
public:
    using Job = std::function<void()>;

    // `threads` writers (at least 1), started on the first push and run at the lowest
    // scheduling priority; at most `capacity` jobs (at least 1) wait in the queue
    // besides those being run.
    explicit FrameWriter(std::size_t threads = 2, std::size_t capacity = 6);
    // Runs every job still queued, then joins the writers.
    ~FrameWriter();

    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues `job` for a writer thread; blocks while `capacity` jobs are waiting. Jobs
    // run in no fixed order relative to each other. Any thread may call it.
    void push(Job job);
    // Returns once every job pushed before the call has finished.
    void drain();

    // A buffer of `bytes` bytes for a frame's pixels: one a finished job handed back when
    // it has that size (a new frame then costs no allocation and no page faults), else a
    // new one. Blocks, like push, while `capacity` jobs are waiting: a frame is filled
    // only when its job has room, so no more than capacity + threads frames are held.
    // Any thread may call it.
    std::unique_ptr<char[]> takeBuffer(std::size_t bytes);
    // Keeps a buffer of `bytes` bytes for takeBuffer; no more are kept than can be in
    // use at once (the queue and the writers).
    void returnBuffer(std::unique_ptr<char[]> buffer, std::size_t bytes);

    std::size_t capacity() const { return capacity_; }
    // Buffers kept for takeBuffer now.
    std::size_t spareBuffers();
    // Jobs queued or running now.
    std::size_t pending();

private:
    void run();

    const std::size_t threadCount_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable notEmpty_; // a job was queued, or exit
    std::condition_variable notFull_;  // a queued job was taken
    std::condition_variable idle_;     // a job finished
    std::deque<Job> queue_;
    std::size_t running_ = 0;
    bool exit_ = false;
    std::vector<std::thread> threads_;
    std::size_t spareBytes_ = 0; // size of every spare buffer
    std::vector<std::unique_ptr<char[]>> spare_;
};
