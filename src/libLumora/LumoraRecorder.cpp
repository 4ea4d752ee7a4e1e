// The frame recorder: while recording, every rendered frame is read back from the GL
// back buffer, written as a TGA image by the writer pool and, once the image is whole,
// listed with its duration in the frame list, next to a script that encodes the list
// into a video. The first frame or list entry that cannot be written ends the recording.
#include "Lumora.hpp"

#include "Clock.hpp"
#include "FileSizeLimitGuard.hpp"
#include "FrameList.hpp"
#include "FrameWriter.hpp"
#include "PrintableText.hpp"
#include "RecordingFiles.hpp"
#include "TgaWriter.hpp"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sys/stat.h>

namespace {

// Writer threads and queued frames: enough to ride out a slow write, and a bound on
// memory (frames held at 1280 x 720: 3.7 MB each, as read back).
constexpr std::size_t kWriterThreads = 2;
constexpr std::size_t kQueuedFrames = 6;

const char kRecordingsRoot[] = "recordings";

void report(const std::string& what, const std::string& path)
{
    const int error = errno;
    std::cerr << "[Lumora] " << what << ' ' << printableText(path) << ": " << std::strerror(error) << std::endl;
}

void reportFailure(const FrameList& list, const FrameList::Failure& failure, const std::string& recordingDir)
{
    errno = failure.error;
    if (failure.ofList)
        report("recording stopped: cannot write the frame list", list.path());
    else
        report("recording stopped: cannot write the frame", recordingDir + failure.name);
}

} // namespace

void Lumora::toggleRecording()
{
    if (_settings.wantToWrite) {
        _settings.wantToWrite = false;
        endRecording();
        std::cout << "Stopped recording" << std::endl;
    } else {
        _settings.wantToWrite = true;
        initWrite();
        if (_settings.wantToWrite)
            std::cout << "Started recording" << std::endl;
    }
}

void Lumora::initWrite()
{
    endRecording();
    std::string stamp = getTimeString();
    _recordingDir = Recording::makeRecordingDir(kRecordingsRoot, stamp);
    if (_recordingDir.empty()) {
        report("cannot create a recording folder in", std::string(kRecordingsRoot) + "/recording_" + stamp);
        _settings.wantToWrite = false;
        return;
    }

    const std::string listName = Recording::frameListName(_settings.concatFilename);
    const std::string listPath = _recordingDir + listName;
    _concatFile = std::fopen(listPath.c_str(), "w");
    if (!_concatFile) {
        report("cannot open the frame list", listPath);
        _settings.wantToWrite = false;
        return;
    }
    _frameList = std::make_shared<FrameList>(_concatFile, listPath);

    const std::string scriptPath = _recordingDir + "encode.command";
    const std::string text =
        Recording::encodeScript(Recording::workingDirectory(), _recordingDir, listName, stamp);
    bool scriptOk = false;
    if (std::FILE* script = std::fopen(scriptPath.c_str(), "w")) {
        const FileSizeLimitGuard limitFailsTheWrite;
        scriptOk = std::fwrite(text.data(), 1, text.size(), script) == text.size();
        scriptOk = std::fclose(script) == 0 && scriptOk;
    }
    struct stat st;
    if (scriptOk && ::stat(scriptPath.c_str(), &st) == 0)
        ::chmod(scriptPath.c_str(), st.st_mode | 0770);
    else
        report("cannot write the encoding script", scriptPath); // the frames are still worth having

    const std::string frames = _recordingDir + "frames";
    if (::mkdir(frames.c_str(), 0755) != 0 && errno != EEXIST) {
        report("cannot create the frame folder", frames);
        endRecording();
        _settings.wantToWrite = false;
        return;
    }
    if (!_frameWriter)
        _frameWriter = std::make_shared<FrameWriter>(kWriterThreads, kQueuedFrames);
    // The first frame is timed from the frame before it, which the frame driver timed;
    // with no frame before, from now.
    if (!timerisset(&_frameTime))
        _frameTime = GetCurrentTime();
}

void Lumora::writeToFile()
{
    // A frame lasts from the frame before it to its own, recorded or not: the time it
    // was on screen.
    const timeval now = GetCurrentTime();
    _lastFrameTime = timerisset(&_frameTime) ? _frameTime : now;
    _frameTime = now;

    // Recording switched on by the configuration file starts here, with the first frame.
    if (!_concatFile) {
        initWrite();
        if (!_concatFile)
            return;
    }
    if (!settleRecordedFrames())
        return;
    const short w = static_cast<short>(_settings.windowWidth);
    const short h = static_cast<short>(_settings.windowHeight);
    if (w <= 0 || h <= 0)
        return;

    const std::string name = "frames/frame_" + std::to_string(count) + ".tga";

    // Read as blue, green, red, alpha, the framebuffer's own layout, which the driver
    // copies fastest; the writer packs it into triples as it writes the file.
    const std::size_t pixelCount = std::size_t(w) * std::size_t(h);
    const std::size_t bytes = pixelCount * 4;
    char* pixels = _frameWriter->takeBuffer(bytes).release(); // waits while the queue is full
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1); // rows without padding, whatever the width
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    const double diff = Recording::frameDuration(_lastFrameTime, _frameTime);
    const std::string path = _recordingDir + name;
    std::shared_ptr<FrameList::Image> image = _frameList->add(name, diff);
    FrameWriter* writer = _frameWriter.get(); // outlives its jobs: it runs them all before it goes
    writer->push([writer, path, w, h, diff, pixels, bytes, image] {
        const bool written = writeFrame(path, w, h, diff, pixels);
        image->finished(written, errno);
        writer->returnBuffer(std::unique_ptr<char[]>(pixels), bytes);
    });
}

bool Lumora::settleRecordedFrames()
{
    FrameList::Failure failure;
    if (!_frameList || _frameList->settle(failure))
        return true;
    reportFailure(*_frameList, failure, _recordingDir);
    _settings.wantToWrite = false;
    endRecording();
    return false;
}

std::string Lumora::getTimeString()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[50];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H_%M_%S", &local);
    return text;
}

void Lumora::threadedWrite(std::string path, short width, short height, double diff, char* pixels)
{
    if (!writeFrame(path, width, height, diff, pixels))
        report("cannot write the frame", path);
    delete[] pixels;
}

bool Lumora::writeFrame(const std::string& path, short width, short height, double diff, const char* pixels)
{
    if (!Tga::write(path, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                    reinterpret_cast<const uint8_t*>(pixels)))
        return false;
    std::printf("wrote to %s with diff %.5f\n", printableText(path).c_str(), diff);
    return true;
}

void Lumora::endRecording()
{
    // Every frame handed to the writers is finished, and listed when written, before the
    // list is closed.
    if (_frameWriter)
        _frameWriter->drain();
    if (_frameList) {
        FrameList::Failure failure;
        if (!_frameList->settle(failure))
            reportFailure(*_frameList, failure, _recordingDir);
        _frameList.reset();
    }
    if (_concatFile) {
        std::fclose(_concatFile);
        _concatFile = nullptr;
    }
}
