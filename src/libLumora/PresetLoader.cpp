// The playlist's entries, names and ratings, the folder scan that fills them and preset
// creation through the factory registry.
#include "PresetLoader.hpp"

#include "Common.hpp"

#include <cassert>
#include <iostream>
#include <utility>

// Keeps the playlist as parallel lists, where one index gives an entry's URL, its name and its
// rating of each kind, with a running sum per kind beside them. A scan first collects URLs and
// names through a callback, and ratings and sums are filled in once it is over; later edits change
// the lists and the sums together. The editing methods test their arguments before touching
// anything, so a refused call leaves the playlist as it was. Loading passes a stored or given URL
// to the factory registry.
PresetLoader::PresetLoader(int gx, int gy, std::string dirname, std::shared_ptr<ScanReports> scanReports)
    : _dirname(std::move(dirname)), _ratingsSums(TOTAL_RATING_TYPES, 0),
      _presetFactoryManager(new PresetFactoryManager()), _ratings(TOTAL_RATING_TYPES),
      _scanReports(std::move(scanReports))
{
    // Must run before extensionsHandled(): until the factories are registered the registry has no
    // extensions, and the scanner would be built with an empty list.
    _presetFactoryManager->initialize(gx, gy);
    _fileScanner = FileScanner({_dirname}, _presetFactoryManager->extensionsHandled(), _scanReports);
    if (_dirname.empty())
        clear();
    else
        rescan();
}

PresetLoader::~PresetLoader() = default;

void PresetLoader::setScanDirectory(std::string dirname)
{
    _dirname = std::move(dirname);
    // The folder is given to the scanner when it is built, so a new folder needs a new scanner. It
    // shares the same scan reports as the old one. The playlist keeps its present entries until
    // rescan() runs.
    _fileScanner = FileScanner({_dirname}, _presetFactoryManager->extensionsHandled(), _scanReports);
}

void PresetLoader::rescan()
{
    // The scan callback only appends, so entries left from an earlier scan would stay in front of
    // the new ones.
    clear();
    _fileScanner.scan([this](std::string& path, std::string& name) { addScannedPresetFile(path, name); });
    assert(_entries.size() == _presetNames.size());

    // The callback stores no ratings, so every kind's list is brought to the length of the
    // playlist here: 4 entries give four ratings of 3 and a sum of 12.
    const int64_t sum = DEFAULT_RATING * static_cast<int64_t>(_entries.size());
    for (int kind = 0; kind < TOTAL_RATING_TYPES; ++kind) {
        _ratings[kind].assign(_entries.size(), DEFAULT_RATING);
        _ratingsSums[kind] = sum;
    }
}

void PresetLoader::clear()
{
    _entries.clear();
    _presetNames.clear();
    // One empty list per kind must remain, because the other methods index _ratings by kind
    // without looking at its size.
    _ratings.assign(TOTAL_RATING_TYPES, RatingList());
    _ratingsSums.assign(TOTAL_RATING_TYPES, 0);
}

void PresetLoader::addScannedPresetFile(std::string& path, std::string& name)
{
    // Taken before path is moved from below. The extension comes without its dot, while the
    // registry's keys have one, so the dot is put back for the lookup.
    const std::string extension = lowerCaseExtension(path);
    if (extension.empty() || !_presetFactoryManager->extensionHandled("." + extension))
        return;
    // The scanner hands over strings of its own: taken, not copied.
    _entries.push_back(std::move(path));
    name += '.';
    name += extension;
    _presetNames.push_back(std::move(name));
}

std::unique_ptr<Preset> PresetLoader::loadPreset(std::size_t index) const
{
    // Throws where the other index-taking methods print a message and carry on, so a caller
    // handles a bad index in the same way as a failed load.
    if (index >= _entries.size())
        throw PresetFactoryException("no playlist entry " + std::to_string(index) + " (the playlist has " +
                                     std::to_string(_entries.size()) + " entries)");
    return _presetFactoryManager->allocate(_entries[index], _presetNames[index]);
}

std::unique_ptr<Preset> PresetLoader::loadPreset(const std::string& url) const
{
    // The handler order matters: a PresetFactoryException is also a std::exception, and caught as
    // one it would pass on the standard what() text and lose its message().
    try {
        return _presetFactoryManager->allocate(url, url);
    } catch (const PresetFactoryException& e) {
        throw PresetFactoryException(e.message());
    } catch (const std::exception& e) {
        throw PresetFactoryException(e.what());
    } catch (...) {
        throw PresetFactoryException("preset factory exception of unknown cause");
    }
}

std::size_t PresetLoader::addPresetURL(const std::string& url, const std::string& presetName,
                                       const RatingList& ratings)
{
    if (!checkRatings(ratings, "addPresetURL"))
        return _entries.size();
    _entries.push_back(url);
    _presetNames.push_back(presetName);
    for (int kind = 0; kind < TOTAL_RATING_TYPES; ++kind) {
        _ratings[kind].push_back(ratings[kind]);
        _ratingsSums[kind] += ratings[kind];
    }
    return _entries.size() - 1;
}

void PresetLoader::insertPresetURL(std::size_t index, const std::string& url, const std::string& presetName,
                                   const RatingList& ratings)
{
    // An index equal to the size passes and appends: with 3 entries, 3 inserts at the end and 4 is
    // refused.
    if (index > _entries.size()) {
        std::cerr << "[PresetLoader] insertPresetURL: index " << index << " is beyond the playlist of "
                  << _entries.size() << " entries; nothing inserted" << std::endl;
        return;
    }
    if (!checkRatings(ratings, "insertPresetURL"))
        return;
    _entries.insert(_entries.begin() + static_cast<std::ptrdiff_t>(index), url);
    _presetNames.insert(_presetNames.begin() + static_cast<std::ptrdiff_t>(index), presetName);
    for (int kind = 0; kind < TOTAL_RATING_TYPES; ++kind) {
        _ratings[kind].insert(_ratings[kind].begin() + static_cast<std::ptrdiff_t>(index), ratings[kind]);
        _ratingsSums[kind] += ratings[kind];
    }
    assert(_entries.size() == _presetNames.size());
}

void PresetLoader::removePreset(std::size_t index)
{
    if (!checkIndex(index, "removePreset"))
        return;
    const auto at = static_cast<std::ptrdiff_t>(index);
    for (int kind = 0; kind < TOTAL_RATING_TYPES; ++kind) {
        // The sum is lowered before the erase, since afterwards this index holds the next entry's
        // rating or lies past the end.
        _ratingsSums[kind] -= _ratings[kind][index];
        _ratings[kind].erase(_ratings[kind].begin() + at);
    }
    _entries.erase(_entries.begin() + at);
    _presetNames.erase(_presetNames.begin() + at);
}

void PresetLoader::setRating(std::size_t index, int rating, PresetRatingType ratingType)
{
    if (!checkIndex(index, "setRating") || !checkKind(ratingType, "setRating"))
        return;
    // Adds only the change, so it needs the old rating and must precede the overwrite: raising a 3
    // to 5 takes a sum of 12 to 14. The subtraction is done in 64 bits, where two int values
    // cannot overflow.
    _ratingsSums[ratingType] += int64_t{rating} - _ratings[ratingType][index];
    _ratings[ratingType][index] = rating;
}

int PresetLoader::getPresetRating(std::size_t index, PresetRatingType ratingType) const
{
    if (!checkIndex(index, "getPresetRating") || !checkKind(ratingType, "getPresetRating"))
        return 0;
    return _ratings[ratingType][index];
}

// What the name and URL readers give for an index beyond the playlist.
static const std::string noEntry;

// Returns a reference into the list, valid only until the playlist changes. The fallback is a
// static string, so that reference stays good after the call.
const std::string& PresetLoader::getPresetURL(std::size_t index) const
{
    return checkIndex(index, "getPresetURL") ? _entries[index] : noEntry;
}

const std::string& PresetLoader::getPresetName(std::size_t index) const
{
    return checkIndex(index, "getPresetName") ? _presetNames[index] : noEntry;
}

void PresetLoader::setPresetName(std::size_t index, std::string name)
{
    if (checkIndex(index, "setPresetName"))
        _presetNames[index] = std::move(name);
}

// A linear search, as names need not be unique or sorted. The result for an unknown name is one
// past the last index, which checkIndex() refuses.
unsigned int PresetLoader::getPresetIndex(const std::string& name) const
{
    std::size_t index = 0;
    while (index < _presetNames.size() && _presetNames[index] != name)
        ++index;
    return static_cast<unsigned int>(index);
}

// On an empty playlist every index is refused. A negative number converted to size_t becomes huge
// and is refused too.
bool PresetLoader::checkIndex(std::size_t index, const char* operation) const
{
    if (index < _entries.size())
        return true;
    std::cerr << "[PresetLoader] " << operation << ": index " << index << " is beyond the playlist of "
              << _entries.size() << " entries; ignored" << std::endl;
    return false;
}

// A cast can put a value outside the named kinds into the enum, and the callers use it directly as
// a vector index. TOTAL_RATING_TYPES itself is a count and is refused.
bool PresetLoader::checkKind(PresetRatingType ratingType, const char* operation) const
{
    if (ratingType >= 0 && ratingType < TOTAL_RATING_TYPES)
        return true;
    std::cerr << "[PresetLoader] " << operation << ": no rating kind " << static_cast<int>(ratingType)
              << "; ignored" << std::endl;
    return false;
}

// Lets the callers read ratings[kind] for each kind without going out of bounds. Only the number
// of ratings is tested, not their values.
bool PresetLoader::checkRatings(const RatingList& ratings, const char* operation) const
{
    if (ratings.size() == TOTAL_RATING_TYPES)
        return true;
    std::cerr << "[PresetLoader] " << operation << ": " << ratings.size() << " ratings given, one per kind ("
              << TOTAL_RATING_TYPES << ") needed; nothing added" << std::endl;
    return false;
}
