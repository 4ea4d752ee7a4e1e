// The recorder's frame list: entries in frame order only once their images are whole,
// a failed image's duration carried to the next frame written, the first failure
// reported once, a list that cannot grow cut back to a whole entry, and writer threads
// finishing out of order (TSan).
#include "FrameList.hpp"

#include "FrameWriter.hpp"
#include "RecordingFiles.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using lumora::test::readFile;
using lumora::test::TempDir;

namespace {

std::string name(int i)
{
    return "frames/frame_" + std::to_string(i) + ".tga";
}

// The list's text for (frame, duration) pairs.
std::string entries(const std::vector<std::pair<int, double>>& frames)
{
    std::string text;
    for (const auto& f : frames)
        text += Recording::frameListEntry(name(f.first), f.second);
    return text;
}

class FrameListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (dir.path() / "concat.txt").string();
        file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override
    {
        if (file)
            std::fclose(file);
    }
    TempDir dir{"frame-list"};
    std::string path;
    std::FILE* file = nullptr;
};

TEST_F(FrameListTest, EntriesFollowFrameOrderOnceTheirImagesAreWhole)
{
    FrameList list(file, path);
    auto a = list.add(name(1), 0.1);
    auto b = list.add(name(2), 0.2);
    auto c = list.add(name(3), 0.3);
    FrameList::Failure failure;

    b->finished(true, 0); // the second image is done before the first
    EXPECT_TRUE(list.settle(failure));
    EXPECT_EQ(readFile(path), "");
    a->finished(true, 0);
    EXPECT_TRUE(list.settle(failure));
    EXPECT_EQ(readFile(path), entries({{1, 0.1}, {2, 0.2}}));
    EXPECT_EQ(list.pending(), 1u);
    c->finished(true, 0);
    EXPECT_TRUE(list.settle(failure));
    EXPECT_EQ(readFile(path), entries({{1, 0.1}, {2, 0.2}, {3, 0.3}}));
    EXPECT_EQ(list.pending(), 0u);
}

TEST_F(FrameListTest, AFailedImageIsReportedOnceAndGivesItsDurationToTheNextWritten)
{
    FrameList list(file, path);
    const struct { double duration; bool written; int error; } frames[] = {
        {0.1, true, 0}, {0.2, false, ENOSPC}, {0.3, false, ENOSPC}, {0.4, true, 0},
        {0.5, false, EIO}, {0.6, true, 0}, {0.7, false, ENOSPC},
    };
    std::vector<std::shared_ptr<FrameList::Image>> images;
    for (size_t i = 0; i < std::size(frames); ++i)
        images.push_back(list.add(name(int(i) + 1), frames[i].duration));
    for (size_t i = 0; i < std::size(frames); ++i)
        images[i]->finished(frames[i].written, frames[i].error);

    FrameList::Failure failure;
    EXPECT_FALSE(list.settle(failure));
    EXPECT_FALSE(failure.ofList);
    EXPECT_EQ(failure.name, name(2));
    EXPECT_EQ(failure.error, ENOSPC);
    // Durations of frames 2 and 3 go to 4, that of 5 to 6; the last one's has no frame
    // to go to.
    EXPECT_EQ(readFile(path), entries({{1, 0.1}, {4, 0.9}, {6, 1.1}}));
    list.add(name(8), 0.8)->finished(false, EIO);
    EXPECT_TRUE(list.settle(failure)) << "only the first failure is reported";
}

TEST_F(FrameListTest, AListThatCannotGrowEndsOnItsLastWholeEntry)
{
    // Each entry is 41 bytes: two fit below the limit, the third reaches it part way.
    // SIGXFSZ, whatever the host does with it, does not end the process.
    const long limit = 100;
    ASSERT_EQ(entries({{1, 0.02}}).size(), 41u);
    const struct { const char* name; void (*disposition)(int); } hosts[] = {
        {"SIGXFSZ ignored", SIG_IGN},
        {"SIGXFSZ at its default action", SIG_DFL},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.name);
        std::fclose(file);
        file = std::fopen(path.c_str(), "w"); // empty, as each list starts
        ASSERT_NE(file, nullptr);
        EXPECT_EXIT(
            {
                std::signal(SIGXFSZ, host.disposition);
                rlimit small{};
                small.rlim_cur = small.rlim_max = static_cast<rlim_t>(limit);
                if (setrlimit(RLIMIT_FSIZE, &small) != 0)
                    std::_Exit(3);
                FrameList list(file, path);
                FrameList::Failure failure;
                bool reported = false;
                for (int i = 1; i <= 5; ++i) {
                    list.add(name(i), 0.02)->finished(true, 0);
                    if (!list.settle(failure)) {
                        if (reported || !failure.ofList || failure.error != EFBIG)
                            std::_Exit(4);
                        reported = true;
                    }
                }
                std::_Exit(reported ? 0 : 5);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(readFile(path), entries({{1, 0.02}, {2, 0.02}}));
    }
}

TEST(FrameListThread, WritersFinishingOutOfOrderStillListInFrameOrder)
{
    TempDir dir("frame-list-thread");
    const std::string path = (dir.path() / "concat.txt").string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);

    // Images fail at a few frames; the list is settled between frames, as the recorder
    // does, and once more after the writers are done.
    const int frames = 2000;
    const std::set<int> failing{7, 8, 500, 1999};
    std::string expected;
    double carried = 0;
    for (int i = 0; i < frames; ++i) {
        if (failing.count(i)) {
            carried += 0.001;
        } else {
            expected += Recording::frameListEntry(name(i), 0.001 + carried);
            carried = 0;
        }
    }

    FrameList list(file, path);
    FrameList::Failure failure;
    int reports = 0;
    {
        FrameWriter writer(4, 8);
        for (int i = 0; i < frames; ++i) {
            auto image = list.add(name(i), 0.001);
            const bool written = failing.count(i) == 0;
            writer.push([image, written, i] {
                if (i % 3 == 0)
                    std::this_thread::yield(); // let later frames overtake this one
                image->finished(written, written ? 0 : ENOSPC);
            });
            reports += list.settle(failure) ? 0 : 1;
        }
        writer.drain();
    }
    reports += list.settle(failure) ? 0 : 1;
    std::fclose(file);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(failure.name, name(7));
    EXPECT_EQ(list.pending(), 0u);
    EXPECT_EQ(readFile(path), expected);
}

} // namespace
