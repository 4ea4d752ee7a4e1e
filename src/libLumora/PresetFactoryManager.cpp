// Factory lookup by extension and the conversion of every preset-making failure into
// PresetFactoryException.
#include "PresetFactoryManager.hpp"

#include "Common.hpp"
#include "NativePresetFactory/NativePresetFactory.hpp"
#include "SwirlixPresetFactory/SwirlixPresetFactory.hpp"

#include <cassert>
#include <iostream>
#include <sstream>

// Ownership and lookup are kept apart: registerFactory puts each factory in a list that the
// destructor deletes from, and maps its extensions to the same pointer. Until initialize or
// registerFactory has run the map is empty, and allocate throws for any URL. allocate derives the
// extension, finds its factory through factory() and passes the URL on.
PresetFactoryManager::PresetFactoryManager() = default;

PresetFactoryManager::~PresetFactoryManager()
{
    // Walks the list, not the map: a factory with two extensions is in the map twice and would be
    // deleted twice.
    for (PresetFactory* factory : _factoryList) {
        assert(factory);
        delete factory;
    }
    _initialized = false;
}

void PresetFactoryManager::initialize(int gx, int gy)
{
    _gx = gx;
    _gy = gy;
    if (_initialized) {
        std::cout << "already initialized " << std::endl;
        return;
    }
    _initialized = true;

    // The preset language first: it keeps any extension both would claim.
    PresetFactory* swirlixFactory = new SwirlixPresetFactory(gx, gy);
    registerFactory(swirlixFactory->supportedExtensions(), swirlixFactory);
    PresetFactory* nativeFactory = new NativePresetFactory();
    registerFactory(nativeFactory->supportedExtensions(), nativeFactory);
}

void PresetFactoryManager::registerFactory(const std::string& extensions, PresetFactory* factory)
{
    // Listed before its words are read, so a factory whose extensions are all taken is still
    // deleted at the end.
    _factoryList.push_back(factory);
    std::istringstream words(extensions);
    std::string extension;
    while (words >> extension) {
        if (_factoryMap.count(extension)) {
            std::cerr << "[PresetFactoryManager] Warning: extension \"" << extension
                      << "\" already has a factory. New factory handler ignored." << std::endl;
            continue;
        }
        _factoryMap.emplace(extension, factory);
    }
}

PresetFactory& PresetFactoryManager::factory(const std::string& extension)
{
    // operator[] would insert a null entry here, and extensionHandled would then report the
    // unknown extension as handled.
    const auto found = _factoryMap.find(extension);
    if (found == _factoryMap.end())
        throw PresetFactoryException("No preset factory associated with \"" + extension + "\".\n");
    return *found->second;
}

std::unique_ptr<Preset> PresetFactoryManager::allocate(const std::string& url, const std::string& name)
{
    try {
        // Map keys carry the dot and match exactly, so "a.SWRL" is looked up as ".swrl".
        const std::string extension = "." + lowerCaseExtension(url);
        return factory(extension).allocate(url, name, "");
    } catch (const PresetFactoryException& e) {
        // Must precede the std::exception handler, whose what() would lose the reason held in
        // message().
        throw PresetFactoryException(e.message());
    } catch (const std::exception& e) {
        throw PresetFactoryException(e.what());
    } catch (...) {
        throw PresetFactoryException("uncaught preset factory exception");
    }
}

bool PresetFactoryManager::extensionHandled(const std::string& extension) const
{
    return _factoryMap.count(extension) != 0;
}

std::vector<std::string> PresetFactoryManager::extensionsHandled() const
{
    std::vector<std::string> extensions;
    extensions.reserve(_factoryMap.size());
    // Map order gives the sorting: ".dylib", ".lmra", ".so", ".swrl".
    for (const auto& entry : _factoryMap)
        extensions.push_back(entry.first);
    return extensions;
}
