// The playlist: every preset the engine can switch to, with its URL, display name and one
// rating per rating kind, built by scanning the preset folder; and the factory registry
// that makes presets from entries or from any URL.
#pragma once

#include "FileScanner.hpp"
#include "PresetFactoryManager.hpp"
#include "PresetRatingType.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One value per rating kind (indexed by PresetRatingType), or one per entry.
typedef std::vector<int> RatingList;
// The sum of each kind's ratings, in 64 bits: entries rated near INT_MAX add up past int.
typedef std::vector<int64_t> RatingSums;

class PresetLoader {
public:
    // Rating every scanned entry gets, for both kinds.
    static constexpr int DEFAULT_RATING = 3;

    // Initialises the factory registry for the mesh size and scans dirname for the
    // extensions the registry handles; an empty dirname gives an empty playlist. What
    // scans cannot take is said through scanReports (shared with the other scans of the
    // same folders, so that each problem is said once while it lasts; a later rescan
    // says only what is new), or, without it, at every scan.
    PresetLoader(int gx, int gy, std::string dirname = std::string(),
                 std::shared_ptr<ScanReports> scanReports = nullptr);
    // The registry deletes its factories: every preset made through this loader must
    // already be destroyed.
    ~PresetLoader();

    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    // The folder the next rescan walks.
    void setScanDirectory(std::string dirname);
    // Replaces the playlist with the folder's presets in walk order (byte-wise names,
    // subfolders where met), every rating DEFAULT_RATING.
    void rescan();
    // Empties the playlist; both sums 0.
    void clear();

    // The scanner's callback: appends path with name + "." + its lower-cased extension
    // when the registry handles that extension; anything else is ignored. Takes over the
    // text of both arguments when it appends.
    void addScannedPresetFile(std::string& path, std::string& name);

    // A new preset for the entry at index, named as the entry. Throws
    // PresetFactoryException (also for an index beyond the playlist); may return null.
    std::unique_ptr<Preset> loadPreset(std::size_t index) const;
    // A new preset for url, which also serves as its name. Every failure is thrown as
    // PresetFactoryException; may return null.
    std::unique_ptr<Preset> loadPreset(const std::string& url) const;

    // Appends an entry with one rating per kind; returns its index. Refused, with a
    // message and the playlist size as result, when ratings has the wrong size.
    std::size_t addPresetURL(const std::string& url, const std::string& presetName, const RatingList& ratings);
    // Inserts an entry before index (index may equal the size). Refused with a message
    // for an index beyond the playlist or ratings of the wrong size.
    void insertPresetURL(std::size_t index, const std::string& url, const std::string& presetName,
                         const RatingList& ratings);
    // Removes an entry; later entries move down by one.
    void removePreset(std::size_t index);

    // The index-taking operations below refuse an index beyond the playlist with a message
    // on standard error (readers then give 0 or an empty string).
    void setRating(std::size_t index, int rating, PresetRatingType ratingType);
    int getPresetRating(std::size_t index, PresetRatingType ratingType) const;
    // [kind][entry] and the per-kind sums.
    const std::vector<RatingList>& getPresetRatings() const { return _ratings; }
    const RatingSums& getPresetRatingsSums() const { return _ratingsSums; }

    const std::string& getPresetURL(std::size_t index) const;
    const std::string& getPresetName(std::size_t index) const;
    const std::vector<std::string>& getPresetNames() const { return _presetNames; }
    void setPresetName(std::size_t index, std::string name);
    // Index of the first entry named exactly name, or the playlist size when none is.
    unsigned int getPresetIndex(const std::string& name) const;

    // The number of playlist entries.
    std::size_t size() const { return _entries.size(); }

private:
    // True when index names an entry; otherwise reports operation and index.
    bool checkIndex(std::size_t index, const char* operation) const;
    bool checkKind(PresetRatingType ratingType, const char* operation) const;
    bool checkRatings(const RatingList& ratings, const char* operation) const;

    std::string _dirname;
    RatingSums _ratingsSums;
    std::unique_ptr<PresetFactoryManager> _presetFactoryManager;
    std::vector<std::string> _entries;
    std::vector<std::string> _presetNames;
    std::vector<RatingList> _ratings;
    std::shared_ptr<ScanReports> _scanReports;
    FileScanner _fileScanner;
};
