// Compiled presets: shared libraries that export `create` (preset URL in, new Preset out)
// and `destroy` (that preset back). Each library is opened once per factory and closed
// when the factory goes.
#pragma once

#include "PresetFactory.hpp"

#include <map>
#include <memory>
#include <string>

extern "C" {
typedef Preset* (*CreateFunctor)(const char* url);
typedef void (*DestroyFunctor)(Preset* preset);
}

// One opened library and its two entry points.
class PresetLibrary {
public:
    PresetLibrary(void* handle, CreateFunctor create, DestroyFunctor destroy)
        : _handle(handle), _createFunctor(create), _destroyFunctor(destroy) {}

    void* handle() const { return _handle; }
    CreateFunctor createFunctor() const { return _createFunctor; }
    DestroyFunctor destroyFunctor() const { return _destroyFunctor; }

private:
    void* _handle;
    CreateFunctor _createFunctor;
    DestroyFunctor _destroyFunctor;
};

// URL -> opened library; the records are owned by the factory.
typedef std::map<std::string, PresetLibrary*> PresetLibraryMap;

class NativePresetFactory : public PresetFactory {
public:
    NativePresetFactory();
    // Closes every library it opened (in URL order). Their presets must already be
    // destroyed: their destroy functions live in the libraries.
    virtual ~NativePresetFactory();

    NativePresetFactory(const NativePresetFactory&) = delete;
    NativePresetFactory& operator=(const NativePresetFactory&) = delete;

    // A preset made by the library at url, named and authored as the library's preset says
    // (name and author are not used). Null, with the reason on standard error, when the
    // library cannot be loaded, lacks an entry point or makes no preset.
    std::unique_ptr<Preset> allocate(const std::string& url, const std::string& name = "",
                                     const std::string& author = "") override;

    // ".so .dylib"
    std::string supportedExtensions() const override;

    // The library at url, opened on first use; null when it cannot be opened or lacks
    // create or destroy (it is then closed again, and tried anew at the next request).
    // A bare file name is opened as "./" + name, never through the system's library path.
    PresetLibrary* loadLibrary(const std::string& url);

private:
    PresetLibraryMap _libraries;
};
