// A fresh folder below the system's temporary folder for tests that need files, removed
// with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace lumora::test {

class TempDir {
public:
    // Creates "<tmp>/<prefix>-XXXXXX" with mode 0755 (a test that drops root can still
    // search it); a failure fails the test and leaves path() empty.
    explicit TempDir(const std::string& prefix = "lumora");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `text` to path() / relative, creating its folders; returns the full path.
    std::filesystem::path file(const std::string& relative, const std::string& text = "x") const;
    // Copies `source` to path() / relative, creating its folders; returns the full path.
    std::filesystem::path copy(const std::filesystem::path& source, const std::string& relative) const;

private:
    std::filesystem::path path_;
};

} // namespace lumora::test
