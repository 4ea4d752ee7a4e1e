// The frame list of a recording (ffmpeg's concat format) as the recorder keeps it: an
// entry is written only once its image file is complete, in frame order, so the list
// names only files that exist and ends on a whole entry, and stays playable when the
// disk fills up in the middle of a recording.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

class FrameList {
public:
    // One frame's image, as its writer reports it.
    class Image {
    public:
        // The writer's report, once: written whole, or not (with the errno of the failure).
        // Any thread.
        void finished(bool written, int error);

    private:
        friend class FrameList;
        enum State : int { kPending, kWritten, kFailed };
        std::atomic<int> state_{kPending};
        int error_ = 0; // set before state_ is published
    };

    // The first failure of a recording.
    struct Failure {
        bool ofList = false; // the list itself could not be written, else an image
        std::string name;    // the image's name in the list (an image's failure)
        int error = 0;       // errno
    };

    // Writes to `file`, open for writing and empty, at `path` (for messages); the list
    // does not own the file and makes it unbuffered, so that a failed write leaves
    // nothing behind to be flushed later.
    FrameList(std::FILE* file, std::string path);

    const std::string& path() const { return path_; }

    // A frame handed to a writer: `name` as the list is to name it, shown for `duration`
    // seconds. The writer reports its image through the handle. Rendering thread.
    std::shared_ptr<Image> add(const std::string& name, double duration);

    // Writes the entries of the frames at the front whose images are finished, in frame
    // order. A frame whose image failed gives its duration to the next frame written. A
    // failed write of the list cuts it back to its last whole entry, and nothing more
    // is written to it (a write past the file-size limit fails so too, without SIGXFSZ:
    // FileSizeLimitGuard). False only once, at the first failure, which `failure` then
    // describes. Rendering thread.
    bool settle(Failure& failure);

    // Frames added and not yet settled.
    std::size_t pending() const { return frames_.size(); }

private:
    struct Frame {
        std::string name;
        double duration;
        std::shared_ptr<Image> image;
    };
    bool append(const std::string& entry);

    std::FILE* file_;
    std::string path_;
    std::deque<Frame> frames_;
    long size_ = 0;       // bytes of whole entries in the file
    double carried_ = 0;  // durations of failed frames, for the next frame written
    bool listBroken_ = false;
    bool failed_ = false;
};
