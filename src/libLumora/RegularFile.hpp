// Reading whole files named by outside input (images, configuration files) without the
// traps a name can hide: the open cannot block (a FIFO), and only a regular file of
// bounded size, checked on the opened descriptor (a link to a device is refused even if
// the name was swapped after a check), is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileReadResult {
    Read,      // the whole file is in `bytes`
    NotOpened, // no such file, or no permission: `why` holds the system's text
    Refused,   // a folder, not a regular file, or larger than the cap: `why` says which
    Failed,    // a read error part way: `why` holds the system's text
};

// Reads the whole of `path` into `bytes` (emptied first) when it is a regular file of at
// most maxBytes bytes, also when it grows while being read. Otherwise `bytes` is empty and
// `why` is "it is a folder", "not a regular file", "larger than N MiB" (or "N bytes" for
// a cap that is no whole number of MiB), or the system's error text.
FileReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                               std::string& why);
FileReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string& why);

// True when `path` names a regular file that can be opened for reading; nothing is read
// and the check cannot block. When something else opens under the name, *refusal (when
// given) says what ("it is a folder", "not a regular file"); it stays empty otherwise.
bool isReadableRegularFile(const std::string& path, std::string* refusal = nullptr);
