// The recorder's writer pool: bounded queue, drain, every job run before destruction,
// the writers' priority, and a soak for TSan.
#include "FrameWriter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

TEST(FrameWriterThread, PushAndTakeBufferBlockWhileTheQueueIsFull)
{
    FrameWriter writer(1, 2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> started{0}, done{0};
    auto job = [&] { ++started; gate.wait(); ++done; };

    writer.push(job); // taken by the one writer, which blocks on the gate
    while (started == 0)
        std::this_thread::yield();
    writer.push(job);
    writer.push(job); // the queue holds 2 now

    std::atomic<bool> thirdIn{false}, bufferTaken{false};
    std::thread pusher([&] { writer.push(job); thirdIn = true; });
    // The recorder takes a buffer before it reads a frame: no frame is read while its
    // job could not be queued.
    std::thread taker([&] { writer.takeBuffer(16); bufferTaken = true; });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(thirdIn) << "a full queue must block the producer";
    EXPECT_FALSE(bufferTaken) << "a full queue must hold back the next frame's buffer";
    EXPECT_LE(writer.pending(), 3u);

    release.set_value();
    pusher.join();
    taker.join();
    EXPECT_TRUE(thirdIn);
    EXPECT_TRUE(bufferTaken);
    writer.drain();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(writer.pending(), 0u);
}

TEST(FrameWriterThread, DestructionRunsEveryQueuedJob)
{
    std::atomic<int> done{0};
    {
        FrameWriter writer(2, 4);
        for (int i = 0; i < 50; ++i)
            writer.push([&] { std::this_thread::sleep_for(200us); ++done; });
    }
    EXPECT_EQ(done, 50);
}

TEST(FrameWriterThread, NoThreadsUntilTheFirstJob)
{
    FrameWriter writer; // never used: nothing to join, nothing to drain
    writer.drain();
    EXPECT_EQ(writer.pending(), 0u);
}

#if defined(__linux__)
TEST(FrameWriterThread, WritersRunAtTheLowestPriorityAndThePusherKeepsItsOwn)
{
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::atomic<int> writerNice{-100};
    {
        FrameWriter writer(2, 2);
        writer.push([&] { writerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
        writer.drain();
    }
    EXPECT_EQ(writerNice, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}
#endif

TEST(FrameWriterThread, BuffersAreReusedOnlyAtTheirSize)
{
    FrameWriter writer(1, 2); // keeps at most 3 spare buffers
    auto a = writer.takeBuffer(100);
    char* first = a.get();
    writer.returnBuffer(std::move(a), 100);
    auto b = writer.takeBuffer(100);
    EXPECT_EQ(b.get(), first);
    EXPECT_EQ(writer.spareBuffers(), 0u);
    writer.returnBuffer(std::move(b), 100);

    // Another size is not served from the spare ones, and when one comes back the
    // buffers of the old size go.
    auto c = writer.takeBuffer(200);
    EXPECT_EQ(writer.spareBuffers(), 1u);
    writer.returnBuffer(std::move(c), 200);
    EXPECT_EQ(writer.spareBuffers(), 1u);

    std::vector<std::unique_ptr<char[]>> many;
    for (int i = 0; i < 5; ++i)
        many.push_back(writer.takeBuffer(200));
    for (auto& m : many)
        writer.returnBuffer(std::move(m), 200);
    EXPECT_EQ(writer.spareBuffers(), 3u);
}

TEST(FrameWriterThread, SoakFromTwoProducers)
{
    std::mutex m;
    std::set<int> seen;
    {
        FrameWriter writer(3, 5);
        auto produce = [&](int base) {
            for (int i = 0; i < 1000; ++i)
                writer.push([&, n = base + i] {
                    std::lock_guard<std::mutex> lock(m);
                    seen.insert(n);
                });
        };
        std::thread a(produce, 0), b(produce, 100000);
        a.join();
        b.join();
        writer.drain();
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(seen.size(), 2000u);
    }
}

} // namespace
