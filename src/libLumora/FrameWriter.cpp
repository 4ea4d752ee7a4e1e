// The recorder's bounded writer pool.
#include "FrameWriter.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

// Runs queued jobs on a fixed set of threads and recycles pixel buffers, with one mutex guarding
// the queue, the running count and the spares. A job goes from push to the back of the queue, run
// takes it from the front, and drain waits until none is queued or running. Sizes of 0 become 1,
// since without a thread or a queue slot push could block forever.
FrameWriter::FrameWriter(std::size_t threads, std::size_t capacity)
    : threadCount_(std::max<std::size_t>(threads, 1)), capacity_(std::max<std::size_t>(capacity, 1))
{
}

FrameWriter::~FrameWriter()
{
    drain();
    {
        // Set under the mutex so that a writer about to sleep cannot miss the wake-up and leave
        // join waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        exit_ = true;
    }
    notEmpty_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void FrameWriter::push(Job job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty())
        for (std::size_t i = 0; i < threadCount_; ++i)
            threads_.emplace_back([this] { run(); });
    notFull_.wait(lock, [this] { return queue_.size() < capacity_; });
    queue_.push_back(std::move(job));
    lock.unlock();
    notEmpty_.notify_one();
}

void FrameWriter::drain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

std::size_t FrameWriter::pending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size() + running_;
}

void FrameWriter::run()
{
#if defined(__linux__)
    // Lowest priority, for this thread alone (Linux's nice value is per thread): the
    // renderer's threads use every core, and a frame written a little later costs
    // nothing while a frame rendered later is a slower frame loop. A full queue still
    // holds the loop back, so the writers cannot be starved for long.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
#endif
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        notEmpty_.wait(lock, [this] { return exit_ || !queue_.empty(); });
        if (queue_.empty())
            return; // exit with nothing left to write
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        notFull_.notify_all(); // a pusher and a taker of a buffer may both wait
        job();
        job = nullptr; // release what the job holds before reporting it done
        lock.lock();
        --running_;
        idle_.notify_all();
    }
}

std::unique_ptr<char[]> FrameWriter::takeBuffer(std::size_t bytes)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [this] { return queue_.size() < capacity_; });
        if (bytes == spareBytes_ && !spare_.empty()) {
            std::unique_ptr<char[]> buffer = std::move(spare_.back());
            spare_.pop_back();
            return buffer;
        }
    }
    return std::unique_ptr<char[]>(new char[bytes]);
}

void FrameWriter::returnBuffer(std::unique_ptr<char[]> buffer, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes != spareBytes_) {
        spare_.clear(); // the frame size changed: the old buffers fit no frame
        spareBytes_ = bytes;
    }
    // With 2 threads and capacity 6, eight buffers are kept; a ninth is freed on return.
    if (spare_.size() < capacity_ + threadCount_)
        spare_.push_back(std::move(buffer));
}

std::size_t FrameWriter::spareBuffers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return spare_.size();
}
