// Opening compiled preset libraries with the platform's dynamic loader.
#include "NativePresetFactory/NativePresetFactory.hpp"

#include "NativePresetFactory/LibraryPreset.hpp"
#include "PrintableText.hpp"

#include <dlfcn.h>

#include <iostream>

// Turns a preset URL into a Preset by running code from a shared library. allocate gets the
// library from loadLibrary, calls its create function and wraps the result in a LibraryPreset,
// which carries the matching destroy function. Successfully opened libraries stay in _libraries,
// so later requests for the same URL reuse the handle and entry points.
NativePresetFactory::NativePresetFactory() = default;

NativePresetFactory::~NativePresetFactory()
{
    for (auto& entry : _libraries) {
        std::cerr << "deleting preset library" << std::endl;
        dlclose(entry.second->handle());
        delete entry.second;
    }
}

std::string NativePresetFactory::supportedExtensions() const
{
    return ".so .dylib";
}

// The entry point name of handle, or null with the loader's reason on standard error.
static void* lookUp(void* handle, const char* name)
{
    // Clears any error left by an earlier loader call, so the dlerror after dlsym speaks for this
    // lookup alone.
    dlerror();
    void* symbol = dlsym(handle, name);
    const char* error = dlerror();
    if (error != nullptr || symbol == nullptr) {
        std::cerr << "[NativePresetFactory] Cannot load symbol " << name << ": "
                  << printableText(error != nullptr ? error : "null address") << std::endl;
        return nullptr;
    }
    return symbol;
}

PresetLibrary* NativePresetFactory::loadLibrary(const std::string& url)
{
    const auto cached = _libraries.find(url);
    if (cached != _libraries.end())
        return cached->second;

    // dlopen searches the system's library path for a name without a slash; a preset
    // named by file is always the file itself.
    const std::string path = url.find('/') == std::string::npos ? "./" + url : url;
    std::cerr << "[NativePresetFactory] creating preset library from url " << printableText(path) << std::endl;
    void* handle = dlopen(path.c_str(), RTLD_LAZY);
    if (handle == nullptr) {
        const char* error = dlerror(); // names the file
        std::cerr << "[NativePresetFactory] Cannot load library: " << printableText(error ? error : "") << std::endl;
        return nullptr;
    }

    void* create = lookUp(handle, "create");
    // Skipped when create is missing, so a library lacking both entry points reports just the
    // first.
    void* destroy = create != nullptr ? lookUp(handle, "destroy") : nullptr;
    if (create == nullptr || destroy == nullptr) {
        dlclose(handle);
        return nullptr;
    }

    PresetLibrary* library = new PresetLibrary(handle, reinterpret_cast<CreateFunctor>(create),
                                               reinterpret_cast<DestroyFunctor>(destroy));
    // The key is the URL as given, not path: "a.so" and "./a.so" open the same file but get two
    // records. The loader counts opens, so the destructor's dlclose for each record balances its
    // own dlopen.
    _libraries.emplace(url, library);
    return library;
}

std::unique_ptr<Preset> NativePresetFactory::allocate(const std::string& url, const std::string&, const std::string&)
{
    PresetLibrary* library = loadLibrary(url);
    if (library == nullptr)
        return nullptr;
    // The library receives the URL as the caller wrote it, without the "./" that loadLibrary may
    // have added.
    Preset* preset = library->createFunctor()(url.c_str());
    if (preset == nullptr) {
        std::cerr << "[NativePresetFactory] create made no preset from " << printableText(url) << std::endl;
        return nullptr;
    }
    return std::unique_ptr<Preset>(new LibraryPreset(preset, library->destroyFunctor()));
}
