// The registry of preset factories by file extension: makes a preset for any URL through
// the factory registered for the URL's extension. The playlist owns one.
#pragma once

#include "PresetFactory.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class PresetFactoryManager {
public:
    PresetFactoryManager();
    // Deletes every factory in registration order. Every preset they made must already be
    // destroyed (a compiled preset's destroy function lives in its library).
    ~PresetFactoryManager();

    PresetFactoryManager(const PresetFactoryManager&) = delete;
    PresetFactoryManager& operator=(const PresetFactoryManager&) = delete;

    // Stores the mesh size and, the first time only, registers the preset-language factory
    // (".swrl .lmra") and then the compiled-preset factory (".so .dylib"). A second call
    // prints "already initialized " and registers nothing.
    void initialize(int gx, int gy);

    // Takes ownership of factory and maps each blank-separated word of extensions (with its
    // leading dot) to it; an extension that already has a factory keeps the first one and
    // a warning goes to standard error.
    void registerFactory(const std::string& extensions, PresetFactory* factory);

    // A new preset made by the factory of url's extension (the text after the last ".",
    // lower-cased), with name and an empty author. May be null: the compiled-preset factory
    // returns null for a library it cannot load. Every failure, including an extension
    // without a factory, throws PresetFactoryException.
    std::unique_ptr<Preset> allocate(const std::string& url, const std::string& name);

    // The factory of extension (".swrl"); throws PresetFactoryException when there is none.
    PresetFactory& factory(const std::string& extension);

    bool extensionHandled(const std::string& extension) const;
    // Every registered extension, sorted: what the playlist scans for.
    std::vector<std::string> extensionsHandled() const;

private:
    int _gx = 0;
    int _gy = 0;
    std::map<std::string, PresetFactory*> _factoryMap; // not owning
    std::vector<PresetFactory*> _factoryList;           // owning, in registration order
    bool _initialized = false;
};
