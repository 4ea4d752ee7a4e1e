// The recorder's frame list, written behind the image writers.
#include "FrameList.hpp"

#include "FileSizeLimitGuard.hpp"
#include "RecordingFiles.hpp"

#include <cerrno>
#include <utility>
#include <unistd.h>

void FrameList::Image::finished(bool written, int error)
{
    // Stored before the release store below, which pairs with settle's acquire load: once the
    // rendering thread sees kFailed, it also sees this errno.
    error_ = error;
    state_.store(written ? kWritten : kFailed, std::memory_order_release);
}

FrameList::FrameList(std::FILE* file, std::string path) : file_(file), path_(std::move(path))
{
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

std::shared_ptr<FrameList::Image> FrameList::add(const std::string& name, double duration)
{
    auto image = std::make_shared<Image>();
    frames_.push_back({name, duration, image});
    return image;
}

bool FrameList::settle(Failure& failure)
{
    bool first = false;
    while (!frames_.empty()) {
        const int state = frames_.front().image->state_.load(std::memory_order_acquire);
        // A pending image holds back every frame behind it, even finished ones; this keeps the
        // entries in frame order.
        if (state == Image::kPending)
            break;
        const Frame frame = std::move(frames_.front());
        frames_.pop_front();
        // Frames are still taken off the queue after the list broke, so pending() keeps falling.
        if (listBroken_)
            continue;
        if (state == Image::kFailed) {
            // With frames of 0.04 s, if the second image fails, the third is listed with 0.08 s
            // and later entries stay in time.
            carried_ += frame.duration;
            if (!failed_) {
                failed_ = first = true;
                failure = Failure{false, frame.name, frame.image->error_};
            }
            continue;
        }
        if (!append(Recording::frameListEntry(frame.name, frame.duration + carried_))) {
            listBroken_ = true;
            if (!failed_) {
                failed_ = first = true;
                failure = Failure{true, std::string(), errno};
            }
            continue;
        }
        carried_ = 0;
    }
    return !first;
}

bool FrameList::append(const std::string& entry)
{
    const FileSizeLimitGuard limitFailsTheWrite;
    if (std::fwrite(entry.data(), 1, entry.size(), file_) == entry.size() && std::fflush(file_) == 0) {
        // Grows only by entries written in full, which makes it the length to cut back to after a
        // failure.
        size_ += static_cast<long>(entry.size());
        return true;
    }
    const int error = errno;
    // Part of the entry may have reached the file: cut it, so that the list ends on a
    // whole entry.
    std::clearerr(file_);
    if (::ftruncate(::fileno(file_), size_) == 0)
        std::fseek(file_, size_, SEEK_SET);
    // The calls above may change errno, and settle reads it for the Failure once append returns.
    errno = error;
    return false;
}
