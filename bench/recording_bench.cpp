// The frame recorder in the running engine at 1280 x 720: frame time with recording on
// against the same frames with it off, and the memory it holds when the disk is slower
// than the frame rate (frames written into pipes that a slow reader drains).
#include "Lumora.hpp"
#include "PCM.hpp"
#include "support/Bench.hpp"
#include "support/GlContext.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::GlContext;
using lumora::test::GlProfile;

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

class BenchEngine : public Lumora {
public:
    using Lumora::Lumora;
    int frameCount() const { return count; }
    const std::string& recordingDir() const { return _recordingDir; }
};

// Kilobytes of a /proc/self/status field ("VmHWM", "VmRSS").
long statusKB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

void feed(PCM& pcm, int frame)
{
    std::vector<float> samples(2 * 735);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = (frame * 735.0 + i) / 44100.0;
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * 110 * t));
    }
    pcm.addPCMfloat_2ch(samples.data(), samples.size());
}

} // namespace

int main()
{
    char pattern[] = "/tmp/lumora-recording-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    fs::current_path(folder);
    setenv("PWD", folder.c_str(), 1);
    std::printf("== recorder at %dx%d\n", kW, kH);

    int status = 0;
    {
        GlContext gl(GlProfile::Core33, kW, kH);
        Lumora::Settings s;
        s.meshX = 64;
        s.meshY = 36;
        s.windowWidth = kW;
        s.windowHeight = kH;
        BenchEngine engine(s, Lumora::FLAG_DISABLE_PLAYLIST_LOAD);
        engine.Lumora_resetGL(kW, kH);
        int frame = 0;
        auto oneFrame = [&] {
            feed(*engine.pcm(), frame++);
            engine.renderFrame();
            glFinish(); // stands for the swap that ends a displayed frame
        };
        for (int i = 0; i < 30; ++i)
            oneFrame();

        // Off and on alternate, so a change in the machine's load hits both; the best
        // round of each counts.
        double off = 1e300, on = 1e300;
        for (int round = 0; round < 10; ++round) {
            off = std::min(off, bench::secondsPerCall(oneFrame, 0.25, 1));
            engine.toggleRecording();
            on = std::min(on, bench::secondsPerCall(oneFrame, 0.25, 1));
            engine.toggleRecording(); // waits for the writers
        }
        bench::figure("frame 1280x720 with recording on", "recording off", on, off, "<= 1.3x");
        fs::remove_all(folder / "recordings");

        // Slow disk: the next frames go into pipes read at about 20 MB/s.
        engine.toggleRecording();
        const int first = engine.frameCount();
        constexpr int kSlowFrames = 40;
        const fs::path frames = fs::path(engine.recordingDir()) / "frames";
        for (int k = first; k < first + kSlowFrames; ++k)
            mkfifo((frames / ("frame_" + std::to_string(k) + ".tga")).c_str(), 0644);
        std::atomic<bool> readerDone{false};
        std::thread reader([&] {
            std::vector<char> chunk(1 << 20);
            for (int k = first; k < first + kSlowFrames; ++k) {
                const int fd = open((frames / ("frame_" + std::to_string(k) + ".tga")).c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                ssize_t n;
                while ((n = read(fd, chunk.data(), chunk.size())) > 0) // 20 MB/s
                    std::this_thread::sleep_for(std::chrono::microseconds(n / 20));
                close(fd);
            }
            readerDone = true;
        });
        { std::ofstream("/proc/self/clear_refs") << "5"; } // restart the peak count
        const long base = statusKB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSlowFrames; ++i)
            oneFrame();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long peak = statusKB("VmHWM");
        engine.toggleRecording();
        reader.join();
        const double frameKB = kW * kH * 3 / 1024.0;
        std::printf("  %d frames onto the slow disk in %.2f s; peak memory %ld KB above %ld KB\n", kSlowFrames,
                    seconds, peak - base, base);
        std::printf("FIGURE: peak memory recording onto a slow disk vs one frame's pixels: %.2fx "
                    "(bounded: the queue holds 6 frames and 2 are being written)\n",
                    (peak - base) / frameKB);
        if (!readerDone)
            status = 1;
    }
    fs::current_path("/");
    fs::remove_all(folder);
    return status;
}
