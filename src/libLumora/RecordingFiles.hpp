// The files of one recording: its folder below the working directory, the frame list
// (ffmpeg's concat format) and the script "encode.command" that turns the list into a
// video. Pure text and file-system helpers; the engine's recorder drives them.
#pragma once

#include <string>
#include <sys/time.h>

namespace Recording {

// `text` as one shell word: in single quotes, each ' written as '\''.
std::string shellQuote(const std::string& text);

// True for a name that stays inside the recording folder: not empty, not "." or "..",
// without '/' and without control characters.
bool isPlainFileName(const std::string& name);

// The frame-list name to use for the "Concat filename" setting: the setting when it is a
// plain file name, else "concat.txt" (with a warning on standard error).
std::string frameListName(const std::string& setting);

// The script text: "#!/bin/sh", a cd into workingDir + "/" + recordingDir and the ffmpeg
// line reading `listName` and writing stamp + ".mp4". Folder and list name are quoted.
// Frames of an odd width or height get one black column or row (the encoder's 4:2:0
// output needs even sizes).
std::string encodeScript(const std::string& workingDir, const std::string& recordingDir,
                         const std::string& listName, const std::string& stamp);

// The working folder as the user started the program in it: PWD, or the process's
// working directory when PWD is unset or empty. Recordings and the configuration file
// live there.
std::string workingDirectory();

// Creates "<root>/recording_<stamp>" with its parents and returns it with a trailing
// "/"; when that folder exists already (two recordings in one second) the stamp gets a
// suffix "_2", "_3", ... and `stamp` is updated to match. Empty when no folder could be
// made (errno kept).
std::string makeRecordingDir(const std::string& root, std::string& stamp);

// Seconds from `last` to `now`, the whole difference (not only one carried second).
double frameDuration(const timeval& last, const timeval& now);

// One frame's entry in the frame list.
std::string frameListEntry(const std::string& name, double duration);

} // namespace Recording
