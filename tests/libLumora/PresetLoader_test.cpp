// The playlist: the folder scan's order, names and filtering, the ratings and their sums
// through every change, loading by entry and by URL, and refused indices.
#include "PresetLoader.hpp"

#include "SwirlixPresetFactory/IdlePresets.hpp"

#include "support/GlContext.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using lumora::test::TempDir;
using Names = std::vector<std::string>;

// The playlist's URLs relative to root.
Names relativeURLs(const PresetLoader& loader, const std::string& root)
{
    Names urls;
    // The + 1 also drops the separator after root, so root must come without a trailing slash.
    // substr throws std::out_of_range for a URL shorter than root plus that separator.
    for (size_t i = 0; i < loader.size(); ++i)
        urls.push_back(loader.getPresetURL(i).substr(root.size() + 1));
    return urls;
}

// The two sums and, per kind, every rating.
struct RatingState {
    // The tests fill this struct by position, sums before ratings, so the order of the two members
    // matters. In both, index 0 is the hard-cut kind and index 1 the soft-cut kind.
    RatingSums sums;
    std::vector<RatingList> ratings;
    // Comparing sums and lists together catches a sum that no longer agrees with its ratings.
    bool operator==(const RatingState& o) const { return sums == o.sums && ratings == o.ratings; }
};

// The result holds its own copies, so a state taken before some calls can be compared with one
// taken after them.
RatingState ratingsOf(const PresetLoader& loader)
{
    return {loader.getPresetRatingsSums(), loader.getPresetRatings()};
}

// GoogleTest finds this by argument-dependent lookup and prints both states when a comparison
// fails; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const RatingState& s)
{
    os << "sums " << s.sums[0] << "," << s.sums[1] << " ratings";
    for (const RatingList& kind : s.ratings) {
        os << " [";
        for (int r : kind)
            os << r << " ";
        os << "]";
    }
    return os;
}

TEST(PresetLoader, ScansInWalkOrderWithNames)
{
    TempDir dir("playlist");
    // Four of these eleven files must stay out: notes.txt, a.swrl.bak and "trailing." for their
    // last extension, and hidden.swrl for its __MACOSX folder. An upper-case .SWRL still counts.
    for (const char* file : {"b.swrl", "A.swrl", "a/x.lmra", "Deep Blue.SWRL", "notes.txt", "a.swrl.bak",
                             "__MACOSX/hidden.swrl", "a.swrl.old.swrl", "trailing.", "lib/Fx.so", "lib/Fx.dylib"})
        dir.file(file);
    const std::string root = dir.path().string();

    PresetLoader loader(32, 24, root);
    // Names sort by byte value within each folder, capitals first, and a folder's contents stand
    // at the folder's own place. So "a" comes before "a.swrl.old.swrl" and brings a/x.lmra with
    // it, whereas sorting whole paths would reverse the two, since '.' is below '/'.
    EXPECT_EQ(relativeURLs(loader, root), (Names{"A.swrl", "Deep Blue.SWRL", "a/x.lmra", "a.swrl.old.swrl", "b.swrl",
                                                 "lib/Fx.dylib", "lib/Fx.so"}));
    // The first occurrence of a known extension leaves the name; the path's own follows.
    EXPECT_EQ(loader.getPresetNames(), (Names{"A.swrl", "Deep Blue.swrl", "x.lmra", "a.old.swrl.swrl", "b.swrl",
                                              "Fx.dylib", "Fx.so"}));
    // A scanned entry starts with rating 3 in both kinds: 7 entries * 3 = 21.
    EXPECT_EQ(ratingsOf(loader), (RatingState{{21, 21}, {RatingList(7, 3), RatingList(7, 3)}}));
}

TEST(PresetLoader, RatingSumsFollowEveryChange)
{
    TempDir dir("playlist");
    for (const char* file : {"a.swrl", "b.so", "c.lmra", "d.swrl"})
        dir.file(file);
    PresetLoader loader(32, 24, dir.path().string());
    ASSERT_EQ(loader.size(), 4u);
    const std::string url0 = loader.getPresetURL(0);

    EXPECT_EQ(ratingsOf(loader), (RatingState{{12, 12}, {{3, 3, 3, 3}, {3, 3, 3, 3}}}));
    // Only the hard-cut sum moves, by the difference between new and old rating: 12 - 3 + 5 = 14.
    loader.setRating(1, 5, RATING_HARD_CUT);
    EXPECT_EQ(ratingsOf(loader), (RatingState{{14, 12}, {{3, 5, 3, 3}, {3, 3, 3, 3}}}));
    EXPECT_EQ(loader.getPresetRating(1, RATING_HARD_CUT), 5);
    EXPECT_EQ(loader.getPresetRating(1, RATING_SOFT_CUT), 3);

    // The pair is hard cut, then soft cut, so the sums grow to 14 + 1 = 15 and 12 + 2 = 14. Later
    // entries move up by one, which takes b.so from index 1 to 2.
    loader.insertPresetURL(0, "new.swrl", "New", {1, 2});
    EXPECT_EQ(ratingsOf(loader), (RatingState{{15, 14}, {{1, 3, 5, 3, 3}, {2, 3, 3, 3, 3}}}));
    EXPECT_EQ(loader.getPresetURL(0), "new.swrl");
    EXPECT_EQ(loader.getPresetURL(1), url0);
    EXPECT_EQ(loader.getPresetIndex("New"), 0u);
    EXPECT_EQ(loader.getPresetIndex("b.so"), 2u);
    EXPECT_EQ(loader.getPresetIndex("c.lmra"), 3u);

    // Removal takes the entry's own ratings back out of both sums, 15 - 1 and 14 - 2, and closes
    // the gap.
    loader.removePreset(0);
    EXPECT_EQ(ratingsOf(loader), (RatingState{{14, 12}, {{3, 5, 3, 3}, {3, 3, 3, 3}}}));
    EXPECT_EQ(loader.getPresetURL(0), url0);

    // The return value is the new entry's index, which equals the size before the call.
    EXPECT_EQ(loader.addPresetURL("end.lmra", "End", {0, 7}), 4u);
    loader.insertPresetURL(5, "last.lmra", "Last", {2, 2}); // at the end
    // A negative rating is stored and summed as it is: soft cut goes 12 + 7 + 2 = 21, then 21 - 3
    // - 1 = 17.
    loader.setRating(3, -1, RATING_SOFT_CUT);
    EXPECT_EQ(ratingsOf(loader), (RatingState{{16, 17}, {{3, 5, 3, 3, 0, 2}, {3, 3, 3, -1, 7, 2}}}));
    loader.setPresetName(5, "Renamed");
    EXPECT_EQ(loader.getPresetName(5), "Renamed");
    EXPECT_EQ(loader.getPresetIndex("Last"), 6u); // not found: the playlist size
    EXPECT_EQ(loader.getPresetIndex("B.so"), 6u); // names compare exactly

    // Ratings at the ends of int: the sums stay exact.
    loader.addPresetURL("max.lmra", "Max", {INT_MAX, INT_MAX});
    loader.addPresetURL("min.lmra", "Min", {INT_MAX, INT_MIN});
    // The hard-cut sum no longer fits 32 bits. The int64_t operands widen the expected values
    // before they are added, as plain int arithmetic would overflow here.
    EXPECT_EQ(loader.getPresetRatingsSums(), (RatingSums{16 + 2 * int64_t{INT_MAX}, 17 + int64_t{INT_MAX} + INT_MIN}));
    loader.setRating(7, INT_MIN, RATING_HARD_CUT);
    loader.removePreset(6);
    EXPECT_EQ(loader.getPresetRatingsSums(), (RatingSums{16 + int64_t{INT_MIN}, 17 + int64_t{INT_MIN}}));

    // A rescan rebuilds the list from the folder: the added entries and edited ratings are gone,
    // and the four files are back at 3.
    loader.rescan();
    EXPECT_EQ(ratingsOf(loader), (RatingState{{12, 12}, {{3, 3, 3, 3}, {3, 3, 3, 3}}}));
    loader.clear();
    // Clearing leaves two empty rating lists, one per kind, not an empty outer vector.
    EXPECT_EQ(ratingsOf(loader), (RatingState{{0, 0}, {{}, {}}}));
    EXPECT_EQ(loader.size(), 0u);
}

TEST(PresetLoader, IndicesBeyondThePlaylistAreRefusedWithAMessage)
{
    PresetLoader loader(32, 24);
    loader.addPresetURL("a.swrl", "A", {3, 3});
    loader.addPresetURL("b.swrl", "B", {4, 4});
    const RatingState before = ratingsOf(loader);

    testing::internal::CaptureStderr();
    loader.removePreset(2);
    loader.setRating(5, 1, RATING_HARD_CUT);
    // The value 2 lies just past the two rating kinds; entry 0 exists, so only the kind can cause
    // the refusal.
    loader.setRating(0, 1, static_cast<PresetRatingType>(2));
    loader.setPresetName(2, "X");
    // Inserting at 2, the size, would be allowed, so 3 is the first index refused.
    loader.insertPresetURL(3, "c.swrl", "C", {1, 1});
    // The index is valid here; the list is refused because it must hold exactly one rating per
    // kind.
    loader.insertPresetURL(0, "c.swrl", "C", {1});
    // A refused add returns the playlist size, the same 2 a successful one would return here. Only
    // the unchanged ratings and names checked below tell the two apart.
    EXPECT_EQ(loader.addPresetURL("c.swrl", "C", {1, 1, 1}), 2u);
    EXPECT_EQ(loader.getPresetRating(2, RATING_SOFT_CUT), 0);
    EXPECT_EQ(loader.getPresetURL(2), "");
    EXPECT_EQ(loader.getPresetName(99), "");
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ratingsOf(loader), before);
    EXPECT_EQ(loader.getPresetNames(), (Names{"A", "B"}));
    for (const char* operation : {"removePreset", "setRating", "setPresetName", "insertPresetURL", "addPresetURL",
                                  "getPresetRating", "getPresetURL", "getPresetName"})
        EXPECT_NE(log.find(std::string("[PresetLoader] ") + operation + ": "), std::string::npos) << operation;
    EXPECT_NE(log.find("removePreset: index 2 is beyond the playlist of 2 entries"), std::string::npos) << log;

    // Loading has no neutral value to hand back, so a bad index throws here instead of logging.
    // The catch is written out because the message is checked too.
    try {
        loader.loadPreset(size_t{2});
        ADD_FAILURE() << "no exception";
    } catch (const PresetFactoryException& e) {
        EXPECT_EQ(e.message(), "no playlist entry 2 (the playlist has 2 entries)");
    }
}

TEST(PresetLoader, EmptyOrMissingFolderGivesAnEmptyPlaylist)
{
    testing::internal::CaptureStderr();
    PresetLoader empty(32, 24, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // nothing walked
    EXPECT_EQ(ratingsOf(empty), (RatingState{{0, 0}, {{}, {}}}));

    TempDir dir("playlist");
    const std::string missing = (dir.path() / "nowhere").string();
    testing::internal::CaptureStderr();
    PresetLoader loader(32, 24, missing);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loader.size(), 0u);
    // A failed walk is reported on stderr and the constructor still returns a usable, empty
    // loader.
    EXPECT_EQ(log, missing + "  scan error: ENOENT error. The path \"" + missing +
                       " \" probably does not exist. \"man open\" for more info.\n");
}

TEST(PresetLoader, RescanWalksTheNewScanDirectory)
{
    TempDir first("playlist"), second("playlist");
    first.file("one.swrl");
    second.file("two.lmra");
    second.file("three.so");
    PresetLoader loader(32, 24, first.path().string());
    EXPECT_EQ(loader.getPresetNames(), (Names{"one.swrl"}));
    loader.setScanDirectory(second.path().string());
    loader.rescan();
    // one.swrl is gone, so the rescan replaces the old entries and does not append to them.
    EXPECT_EQ(loader.getPresetNames(), (Names{"three.so", "two.lmra"}));
}

TEST(PresetLoader, LoadsEntriesAndURLsThroughTheRegistry)
{
    TempDir dir("playlist");
    const std::string library = dir.copy(LUMORA_TEST_PRESET_LIBRARY, "packs/Fancy.SO").string();
    std::unique_ptr<Preset> byEntry, byURL;
    testing::internal::CaptureStderr();
    {
        PresetLoader loader(32, 24, dir.path().string());
        // The listed name carries the extension in lower case, while the file on disk keeps .SO.
        ASSERT_EQ(loader.getPresetNames(), (Names{"Fancy.so"}));
        byEntry = loader.loadPreset(size_t{0});
        ASSERT_NE(byEntry, nullptr);
        EXPECT_EQ(byEntry->name(), "compiled " + library); // a compiled preset names itself
        byURL = loader.loadPreset(library);
        ASSERT_NE(byURL, nullptr);

        try {
            loader.loadPreset(std::string("presets/readme.txt"));
            ADD_FAILURE() << "no exception";
        } catch (const PresetFactoryException& e) {
            EXPECT_EQ(e.message(), "No preset factory associated with \".txt\".\n");
        }
        // Both pointers are declared outside this block, so without these resets the presets would
        // be destroyed after the loader.
        byEntry.reset();
        byURL.reset();
    }
    testing::internal::GetCapturedStderr();
}

// Text presets need a GL context: their render items own GL objects.
class PresetLoaderGl : public lumora::test::GlTest {};

TEST_F(PresetLoaderGl, TextPresetsKeepTheirNamesAndTheIdlePresetLoadsByURL)
{
    TempDir dir("playlist");
    dir.file("Deep Blue.SWRL", "[preset00]\nzoom=1.01\ndecay=0.9\n");
    PresetLoader loader(32, 24, dir.path().string());
    ASSERT_EQ(loader.getPresetNames(), (Names{"Deep Blue.swrl"}));

    std::unique_ptr<Preset> preset = loader.loadPreset(size_t{0});
    ASSERT_NE(preset, nullptr);
    // Unlike a compiled preset, a text preset takes the playlist's name, lower-case extension
    // included.
    EXPECT_EQ(preset->name(), "Deep Blue.swrl");
    std::unique_ptr<Preset> idle = loader.loadPreset("idle://" + IdlePresets::IDLE_PRESET_NAME);
    ASSERT_NE(idle, nullptr);
    // The extension is a known one, so a missing file ends in the same exception type as an
    // unknown extension does.
    EXPECT_THROW(loader.loadPreset((dir.path() / "missing.swrl").string()), PresetFactoryException);
    preset.reset();
    idle.reset();
}

} // namespace
