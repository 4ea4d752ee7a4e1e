// Compiled presets through the registry: a real shared library built by the tests is
// loaded by extension, renders frames into its pipeline and is destroyed through its own
// destroy; broken libraries are reported and closed again.
#include "NativePresetFactory/NativePresetFactory.hpp"
#include "PresetFactoryManager.hpp"
#include "PCM.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// True while the library at path is loaded in the process (never loads it).
bool loaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// The test library's count of its live presets (the library must be loaded).
int livePresets()
{
    void* handle = dlopen(LUMORA_TEST_PRESET_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "liveTestPresets"));
    const int live = count != nullptr ? count() : -1;
    dlclose(handle);
    return live;
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Runs in a folder of its own and goes back to the previous one.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(NativePresetFactory, LibraryPresetRendersThroughTheRegistryAndIsDestroyedByItsLibrary)
{
    PCM pcm;
    BeatDetect music(&pcm);
    music.bass = 2.0f;
    PipelineContext context;
    context.time = 12.5f;
    context.frame = 7;

    testing::internal::CaptureStderr();
    {
        PresetFactoryManager manager;
        manager.initialize(32, 24);
        const std::string url = LUMORA_TEST_PRESET_LIBRARY;
        std::unique_ptr<Preset> preset = manager.allocate(url, "ignored");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->name(), "compiled " + url);
        EXPECT_EQ(preset->author(), "the tests");
        EXPECT_EQ(livePresets(), 1);

        preset->Render(music, context);
        Pipeline& pipeline = preset->pipeline();
        EXPECT_FLOAT_EQ(pipeline.screenDecay, 1.0f);
        EXPECT_TRUE(pipeline.textureWrap);
        EXPECT_FLOAT_EQ(pipeline.q[0], 12.5f);
        EXPECT_FLOAT_EQ(pipeline.q[1], 7.0f);
        // The library's own warp, through the vtable it built on the program's Pipeline.
        Pipeline plain;
        const PerPixelContext at(0.25f, 0.5f, 0.0f, 0.0f, 0, 0);
        EXPECT_FLOAT_EQ(plain.PerPixel(PixelPoint(0.25f, 0.5f), at).x, 0.25f);
        EXPECT_FLOAT_EQ(pipeline.PerPixel(PixelPoint(0.25f, 0.5f), at).x, 0.26f);

        // A second preset of the same library opens it once.
        std::unique_ptr<Preset> second = manager.allocate(url, "");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(livePresets(), 2);
        preset.reset();
        second.reset();
        EXPECT_EQ(livePresets(), 0);
        EXPECT_TRUE(loaded(url));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "creating preset library from url"), 1u) << log;
    EXPECT_EQ(occurrences(log, "deleting preset library"), 1u) << log;
    EXPECT_FALSE(loaded(LUMORA_TEST_PRESET_LIBRARY));
}

TEST(NativePresetFactory, LibraryWithoutAnEntryPointIsReportedAndClosed)
{
    struct Case { const char* path; const char* message; };
    const Case cases[] = {
        {LUMORA_TEST_PRESET_NO_CREATE, "[NativePresetFactory] Cannot load symbol create: "},
        {LUMORA_TEST_PRESET_NO_DESTROY, "[NativePresetFactory] Cannot load symbol destroy: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PresetFactoryManager manager;
        manager.initialize(32, 24);
        testing::internal::CaptureStderr();
        EXPECT_EQ(manager.allocate(c.path, ""), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_FALSE(loaded(c.path));
    }
}

TEST(NativePresetFactory, UnloadableLibraryGivesNoPresetAndIsTriedAgain)
{
    lumora::test::TempDir dir("native");
    const std::string broken = dir.file("broken.so", "not a library").string();
    NativePresetFactory factory;
    testing::internal::CaptureStderr();
    EXPECT_EQ(factory.allocate(broken), nullptr);
    EXPECT_EQ(factory.allocate(broken), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "[NativePresetFactory] Cannot load library: "), 2u) << log;
    EXPECT_EQ(factory.supportedExtensions(), ".so .dylib");
}

TEST(NativePresetFactory, BareFileNameIsOpenedInTheWorkingFolderOnly)
{
    lumora::test::TempDir dir("native");
    fs::copy_file(LUMORA_TEST_PRESET_LIBRARY, dir.path() / "local.so");
    WorkingDirectory here(dir.path());
    NativePresetFactory factory;
    testing::internal::CaptureStderr();
    // A system library by bare name is not looked up on the library path.
    EXPECT_EQ(factory.loadLibrary("libc.so.6"), nullptr);
    {
        std::unique_ptr<Preset> preset = factory.allocate("local.so");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->name(), "compiled local.so");
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("creating preset library from url ./local.so"), std::string::npos) << log;
}

} // namespace
