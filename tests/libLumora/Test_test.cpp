// The self-check base: its name and what verify prints.
#include "Test.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the tests a concrete class to construct, with check passing its arguments straight on to
// verify.
class Probe : public ::Test {
public:
    Probe() : ::Test("ProbeTest") {}
    bool test() override { return true; }
    bool check(const char* message, bool ok) { return verify(message, ok); }
};

} // namespace

TEST(SelfCheck, VerifyPrintsOnlyFailures)
{
    Probe probe;
    EXPECT_EQ(probe.name, "ProbeTest");
    struct Case {
        bool ok;
        const char* expected;
    };
    const Case cases[] = {{true, ""}, {false, "failed PCM.cpp: level stays finite\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok);
        // Capturing starts anew for each case, so output from one can't count for the next. verify
        // must also return the condition it was given, whether or not it prints.
        testing::internal::CaptureStdout();
        EXPECT_EQ(probe.check("PCM.cpp: level stays finite", c.ok), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
}
