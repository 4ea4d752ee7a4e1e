// The rating-weighted random choice: its distribution against the weights (chi-square),
// weight-0 entries never drawn, the uniform fallback and the rating kind used.
#include "PresetChooser.hpp"
#include "PresetLoader.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// A playlist whose entries carry these hard-cut and soft-cut ratings.
void fill(PresetLoader& loader, const std::vector<int>& hard, const std::vector<int>& soft)
{
    // Clearing first lets one loader, and a chooser already bound to it, serve several cases. Both
    // lists need the same length, as soft is read at hard's indices; each entry gets its ratings
    // in the order hard, soft.
    loader.clear();
    for (size_t i = 0; i < hard.size(); ++i)
        loader.addPresetURL("p" + std::to_string(i) + ".swrl", "P" + std::to_string(i), {hard[i], soft[i]});
}

// Tallies the draws per entry. The tally is sized once, so the playlist must not change meanwhile.
// An index outside it is reported and ends the loop before it could write past the vector.
std::vector<int> draws(const PresetChooser& chooser, bool hardCut, int count)
{
    std::vector<int> counts(chooser.size(), 0);
    for (int i = 0; i < count; ++i) {
        const unsigned index = chooser.weightedRandom(hardCut);
        if (index >= counts.size()) {
            ADD_FAILURE() << "index " << index << " beyond the playlist";
            break;
        }
        ++counts[index];
    }
    return counts;
}

// Pearson's statistic of counts against expected shares (entries of share 0 left out).
double chiSquare(const std::vector<int>& counts, const std::vector<double>& shares, int total)
{
    // An entry with share 0 would cause a division by zero, so it adds nothing here and needs its
    // own check. Example: share 0.1 of 60000 expects 6000, and 6120 draws add 120 * 120 / 6000 =
    // 2.4.
    double statistic = 0.0;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (shares[i] == 0.0)
            continue;
        const double expected = shares[i] * total;
        statistic += (counts[i] - expected) * (counts[i] - expected) / expected;
    }
    return statistic;
}

TEST(PresetChooser, DrawsInProportionToTheRatingsAndNeverWeightZero)
{
    PresetLoader loader(32, 24);
    PresetChooser chooser(loader, false);
    struct Case { std::vector<int> ratings; std::vector<double> shares; double critical; };
    // Critical values of chi-square at p = 0.001 for (non-zero entries - 1) degrees of freedom.
    const Case cases[] = {
        {{0, 1, 3, 6}, {0.0, 0.1, 0.3, 0.6}, 13.82},
        {{6, 0, 0, 3, 1}, {0.6, 0.0, 0.0, 0.3, 0.1}, 13.82},
        {{0, 0, 5, -4}, {0.0, 0.0, 1.0, 0.0}, 1e-9}, // negative ratings weigh 0
        {{0, 0, 0, 0}, {0.25, 0.25, 0.25, 0.25}, 16.27}, // all zero: uniform
        {{-2, 0, -1}, {1 / 3.0, 1 / 3.0, 1 / 3.0}, 13.82},
        // Sums beyond one rand() draw: every value of the sum is reachable.
        {{INT_MAX, INT_MAX, 3}, {0.5, 0.5, 3.0 / (2.0 * INT_MAX + 3)}, 13.82},
        {{INT_MIN, INT_MAX, INT_MIN, INT_MAX}, {0.0, 0.5, 0.0, 0.5}, 10.83},
    };
    const int total = 60000;
    std::srand(12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ratings));
        fill(loader, c.ratings, std::vector<int>(c.ratings.size(), 1));
        const std::vector<int> counts = draws(chooser, true, total);
        for (size_t i = 0; i < counts.size(); ++i) {
            if (c.shares[i] == 0.0) {
                EXPECT_EQ(counts[i], 0) << "entry " << i;
            }
        }
        EXPECT_LT(chiSquare(counts, c.shares, total), c.critical) << ::testing::PrintToString(counts);
    }
}

// Hosts may have stored the picks a seed gives: while the sum fits one rand() draw, a
// pick is that draw modulo the sum, as it always was.
TEST(PresetChooser, ASumWithinOneDrawKeepsTheSeededSequence)
{
    PresetLoader loader(32, 24);
    fill(loader, {1, 0, 3, 6}, {1, 1, 1, 1});
    const PresetChooser chooser(loader, false);
    const unsigned byDraw[10] = {0, 2, 2, 2, 3, 3, 3, 3, 3, 3};
    std::srand(777);
    std::vector<unsigned> expected;
    for (int i = 0; i < 200; ++i)
        expected.push_back(byDraw[std::rand() % 10]);
    std::srand(777);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(chooser.weightedRandom(true), expected[i]) << "pick " << i;
}

TEST(PresetChooser, SoftCutsUseTheSoftCutRatingsOnlyWhenEnabled)
{
    PresetLoader loader(32, 24);
    // Each kind has a single entry with weight, 0 for hard cuts and 2 for soft ones, so the drawn
    // index reveals which ratings were used and no draw depends on chance.
    fill(loader, {5, 0, 0}, {0, 0, 5});
    const PresetChooser plain(loader, false);
    const PresetChooser soft(loader, true);
    struct Case { const PresetChooser* chooser; bool hardCut; unsigned expected; };
    const Case cases[] = {{&plain, true, 0}, {&plain, false, 0}, {&soft, true, 0}, {&soft, false, 2}};
    for (const Case& c : cases)
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(c.chooser->weightedRandom(c.hardCut), c.expected);
    EXPECT_EQ(soft.size(), 3u);
}

TEST(PresetChooser, FollowsThePlaylistAsItChanges)
{
    PresetLoader loader(32, 24);
    // Built while the playlist is empty and never rebuilt, so the results below show that it reads
    // the loader at each call. Index 0 for an empty playlist names no entry; a caller has to check
    // the size.
    const PresetChooser chooser(loader, false);
    EXPECT_EQ(chooser.size(), 0u);
    EXPECT_EQ(chooser.weightedRandom(true), 0u); // empty playlist
    loader.addPresetURL("a.swrl", "A", {0, 0});
    loader.addPresetURL("b.swrl", "B", {2, 2});
    // Moves the whole hard-cut weight from entry 1 to entry 0; weights remembered from before
    // would draw index 1.
    loader.setRating(0, 4, RATING_HARD_CUT);
    loader.setRating(1, 0, RATING_HARD_CUT);
    EXPECT_EQ(chooser.size(), 2u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(chooser.weightedRandom(true), 0u);
}

} // namespace
