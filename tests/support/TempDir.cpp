/*
 * Makes a uniquely named folder, fills it on request and deletes it with its owner; an empty path_
 * marks a folder that was never created.
 */
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace lumora::test {

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return;
    }
    path_ = pattern;
    // mkdtemp creates the folder for its owner alone (0700); this widens it to 0755.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TempDir::file(const std::string& relative, const std::string& text) const
{
    const fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << text;
    return target;
}

fs::path TempDir::copy(const fs::path& source, const std::string& relative) const
{
    const fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    // Throws if the target already exists, whereas file() overwrites.
    fs::copy_file(source, target);
    return target;
}

} // namespace lumora::test
