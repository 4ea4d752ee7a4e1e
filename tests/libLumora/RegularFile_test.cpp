// Whole-file reads of outside files: the cap also holds for a file whose size the system
// does not know in advance (it grows while being read), and both containers read alike.
#include "RegularFile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// /proc files are regular files that report size 0 and hold more: the read must go on past
// the size it was told, and stop at the cap.
TEST(RegularFile, ReadsPastTheReportedSizeUpToTheCap)
{
    const std::string path = "/proc/self/status";
    std::string text, why;
    ASSERT_EQ(readRegularFile(path, std::size_t(1) << 20, text, why), FileReadResult::Read) << why;
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
    EXPECT_NE(text.find("\nPid:"), std::string::npos);
    EXPECT_EQ(why, "");

    std::vector<uint8_t> bytes(3, 1);
    EXPECT_EQ(readRegularFile(path, 100, bytes, why), FileReadResult::Refused);
    EXPECT_EQ(why, "larger than 100 bytes");
    EXPECT_TRUE(bytes.empty());

    EXPECT_EQ(readRegularFile("/nonexistent/file", 100, text, why), FileReadResult::NotOpened);
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_TRUE(text.empty());
}

} // namespace
