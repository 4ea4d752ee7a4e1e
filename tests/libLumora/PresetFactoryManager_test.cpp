// The factory registry: registration by extension, lookup and its message, the URL's
// extension, and every failure turned into PresetFactoryException.
#include "PresetFactoryManager.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The least a preset can be. Its pipeline() throws, so a registry that touched the pipeline while
// allocating would not go unnoticed.
class NamedPreset : public Preset {
public:
    NamedPreset(const std::string& name, const std::string& author) : Preset(name, author) {}
    Pipeline& pipeline() override { throw std::logic_error("no pipeline"); }
    void Render(const BeatDetect&, const PipelineContext&) override {}
};

// Makes presets named after the call, or fails as told by the URL's first word.
class StubFactory : public PresetFactory {
public:
    // The log and the counter belong to the test and are only pointed at. They must outlive the
    // factory, whose destructor still writes to the counter, so the tests declare them before the
    // manager.
    StubFactory(std::string extensions, std::vector<std::string>* calls, int* deleted)
        : extensions_(std::move(extensions)), calls_(calls), deleted_(deleted) {}
    ~StubFactory() override { ++*deleted_; }

    std::unique_ptr<Preset> allocate(const std::string& url, const std::string& name,
                                     const std::string& author) override
    {
        // Logged before any failure, so a call that throws or returns null is recorded too. The
        // rfind(..., 0) == 0 tests below ask whether the URL starts with the word.
        calls_->push_back(extensions_ + "|" + url + "|" + name + "|" + author);
        if (url.rfind("factory-error", 0) == 0)
            throw PresetFactoryException("cannot read " + url);
        if (url.rfind("std-error", 0) == 0)
            throw std::runtime_error("disk on fire");
        // An int is no std::exception, so only a catch-all handler can turn it into a
        // PresetFactoryException.
        if (url.rfind("int-error", 0) == 0)
            throw 42;
        if (url.rfind("null", 0) == 0)
            return nullptr;
        return std::unique_ptr<Preset>(new NamedPreset(name, author));
    }
    std::string supportedExtensions() const override { return extensions_; }

private:
    std::string extensions_;
    std::vector<std::string>* calls_;
    int* deleted_;
};

// Returns the message of the expected exception type, or a marker text if none came. Another
// exception type is not caught here and fails the calling test.
std::string failureOf(PresetFactoryManager& manager, const std::string& url)
{
    try {
        manager.allocate(url, "n");
    } catch (const PresetFactoryException& e) {
        return e.message();
    }
    return "(no exception)";
}

TEST(PresetFactoryManager, AllocatesByTheLowerCasedLastExtension)
{
    std::vector<std::string> calls;
    int deleted = 0;
    {
        PresetFactoryManager manager;
        // One factory can serve several extensions, listed with blanks between them. The manager
        // takes over the raw pointer and deletes it in the end.
        manager.registerFactory(".swrl .lmra", new StubFactory(".swrl .lmra", &calls, &deleted));
        manager.registerFactory(".so", new StubFactory(".so", &calls, &deleted));

        EXPECT_TRUE(manager.extensionHandled(".lmra"));
        // This query compares the extension as given; the lower-casing happens in allocate.
        EXPECT_FALSE(manager.extensionHandled(".LMRA"));
        // The list comes back sorted, not in the order of registration.
        EXPECT_EQ(manager.extensionsHandled(), (std::vector<std::string>{".lmra", ".so", ".swrl"}));
        EXPECT_EQ(manager.factory(".so").supportedExtensions(), ".so");

        // The folder name contains ".so", but only the text from the last dot on decides, and it
        // is lower-cased to ".swrl" for the lookup alone: the log below shows the factory
        // receiving the URL with its capitals.
        std::unique_ptr<Preset> preset = manager.allocate("dir.so/Deep Blue.SWRL", "Deep Blue.swrl");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->name(), "Deep Blue.swrl");
        EXPECT_EQ(preset->author(), "");
        EXPECT_NE(manager.allocate("idle://Some idle.lmra", "x"), nullptr);
        // A null result is passed on to the caller and not turned into an exception, so callers
        // have to test for it.
        EXPECT_EQ(manager.allocate("null.so", "x"), nullptr);
        EXPECT_EQ(calls, (std::vector<std::string>{".swrl .lmra|dir.so/Deep Blue.SWRL|Deep Blue.swrl|",
                                                   ".swrl .lmra|idle://Some idle.lmra|x|", ".so|null.so|x|"}));
    }
    // Leaving the block destroyed the manager. Two deletions for three extensions show that a
    // factory registered under two of them is deleted once.
    EXPECT_EQ(deleted, 2);
}

TEST(PresetFactoryManager, FailuresBecomePresetFactoryExceptions)
{
    std::vector<std::string> calls;
    int deleted = 0;
    // Declared after the log and the counter, so it is destroyed before them.
    PresetFactoryManager manager;
    manager.registerFactory(".swrl", new StubFactory(".swrl", &calls, &deleted));

    struct Case { const char* url; const char* message; };
    // The first three reach the factory: its own exception keeps its message, a std::exception
    // passes on its text, and the int, which has none, gets a fixed one. The others fail at the
    // lookup. In "presets.d/file" the last dot is in the folder name, so the extension becomes
    // ".d/file"; without a dot, or with nothing after it, it is ".".
    const Case cases[] = {
        {"factory-error.swrl", "cannot read factory-error.swrl"},
        {"std-error.swrl", "disk on fire"},
        {"int-error.swrl", "uncaught preset factory exception"},
        {"presets.d/file", "No preset factory associated with \".d/file\".\n"},
        {"noextension", "No preset factory associated with \".\".\n"},
        {"trailing.", "No preset factory associated with \".\".\n"},
        {"x.txt", "No preset factory associated with \".txt\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(failureOf(manager, c.url), c.message);
    }
    // The direct lookup reports an unknown extension by throwing as well, so it never yields a
    // reference to nothing.
    EXPECT_THROW(manager.factory(".none"), PresetFactoryException);
}

TEST(PresetFactoryManager, DuplicateExtensionKeepsTheFirstFactory)
{
    std::vector<std::string> calls;
    int deleted = 0;
    {
        PresetFactoryManager manager;
        // The stubs' own extension texts are only labels here; the manager goes by the string
        // passed to registerFactory.
        manager.registerFactory(".a .b", new StubFactory("first", &calls, &deleted));
        testing::internal::CaptureStderr();
        // Leading blanks, a tab and a trailing blank all count as separators. Refusing ".b" must
        // not stop the rest of the list: ".c" is still registered.
        manager.registerFactory("  .b\t.c ", new StubFactory("second", &calls, &deleted));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[PresetFactoryManager] Warning: extension \".b\" already has a factory. New factory handler "
                  "ignored.\n");
        EXPECT_EQ(manager.factory(".b").supportedExtensions(), "first");
        EXPECT_EQ(manager.factory(".c").supportedExtensions(), "second");
    }
    EXPECT_EQ(deleted, 2); // the second factory is owned although it serves one extension
}

TEST(PresetFactoryManager, InitializeRegistersBothFactoriesOnce)
{
    PresetFactoryManager manager;
    manager.initialize(32, 24);
    // A copy taken before the second call, to compare the registry with afterwards.
    const std::vector<std::string> extensions = manager.extensionsHandled();
    EXPECT_EQ(extensions, (std::vector<std::string>{".dylib", ".lmra", ".so", ".swrl"}));
    EXPECT_EQ(manager.factory(".lmra").supportedExtensions(), ".swrl .lmra");
    EXPECT_EQ(manager.factory(".dylib").supportedExtensions(), ".so .dylib");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The second call, even with another mesh size, only prints its message. Registering again
    // would have printed the duplicate warning on stderr, which has to stay empty.
    manager.initialize(64, 48);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "already initialized \n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no duplicate warnings
    EXPECT_EQ(manager.extensionsHandled(), extensions);
}

} // namespace
