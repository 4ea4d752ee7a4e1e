/*
 * Checks how a preset URL is split into protocol and path, and how the factory exception hands
 * over its message.
 */
#include "PresetFactory.hpp"

#include <gtest/gtest.h>

TEST(PresetFactory, ProtocolSplitsAtTheFirstSeparator)
{
    struct Case { const char* url; const char* protocol; const char* path; };
    const Case cases[] = {
        {"idle://A.swrl", "idle", "A.swrl"},
        {"a://b://c", "a", "b://c"},
        {"presets/x.swrl", "", "unchanged"},
        {"://x", "", "x"},
        {"idle://", "idle", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The path starts with a marker, because a URL without a separator must leave the output
        // argument as it was.
        std::string path = "unchanged";
        EXPECT_EQ(PresetFactory::protocol(c.url, path), c.protocol);
        EXPECT_EQ(path, c.path);
    }
    EXPECT_EQ(PresetFactory::IDLE_PRESET_PROTOCOL, "idle");
}

TEST(PresetFactory, ExceptionCarriesItsMessageOutsideWhat)
{
    const PresetFactoryException e("could not read x.swrl");
    EXPECT_EQ(e.message(), "could not read x.swrl");
    // Handlers need message(); what() does not carry the text.
    EXPECT_STRNE(e.what(), "could not read x.swrl");
}
