// Matching and blending render items: the distances, the matcher's pairs by kind and
// nearness, and the shape and border merge functions.
#include "Renderer/RenderItemMatcher.hpp"
#include "Renderer/RenderItemMergeFunction.hpp"

#include "Renderer/Border.hpp"
#include "Renderer/Shape.hpp"
#include "Renderer/VideoEcho.hpp"

#include "support/GlContext.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace lumora::test;

namespace {

// Render items own GL objects: every test has a context.
class RenderItemMatching : public GlTest {
protected:
    // The shapes differ only in their centres, since every other field keeps its default. The
    // caller owns the result, and the item lists below hold plain pointers to it, so the
    // unique_ptr must outlive them.
    std::unique_ptr<Shape> shapeAt(float x, float y)
    {
        auto s = std::make_unique<Shape>();
        s->x = x;
        s->y = y;
        return s;
    }
};

TEST_F(RenderItemMatching, DistancesByKindAndCentre)
{
    auto s00 = shapeAt(0, 0), s11 = shapeAt(1, 1), s = shapeAt(0.5f, 0.2f), t = shapeAt(0.1f, 0.4f);
    Border border1, border2;
    VideoEcho echo;
    MasterRenderItemDistance master;
    struct Case { const RenderItem* a; const RenderItem* b; double distance; };
    // The distance between two shapes is half the squared distance of their centres: (0.5, 0.2) to
    // (0.1, 0.4) gives (0.16 + 0.04) / 2 = 0.1. Opposite corners give (1 + 1) / 2 = 1, as much as
    // a pair of different kinds or a pair with a null. Two borders are compared by kind alone and
    // give 0.
    const Case cases[] = {
        {s00.get(), s11.get(), 1.0},
        {s.get(), t.get(), ((0.5 - 0.1) * (0.5 - 0.1) + (0.2f - 0.4f) * (0.2f - 0.4f)) / 2},
        {s.get(), s.get(), 0.0},
        {s00.get(), &border1, 1.0},
        {&border1, s00.get(), 1.0},
        {&border1, &border2, 0.0},
        {&border1, &echo, 1.0},
        {nullptr, &border1, 1.0},
        {s00.get(), nullptr, 1.0},
    };
    for (const Case& c : cases) {
        // The trace is the index of the case in the table.
        SCOPED_TRACE(&c - cases);
        EXPECT_NEAR(master(c.a, c.b), c.distance, 1e-7);
    }
    ShapeXYDistance xy;
    // On its own the shape metric answers a border with the not-comparable value, where the master
    // gives 1.0 for such a pair.
    EXPECT_EQ(xy(&border1, s.get()), RenderItemDistanceMetric::NOT_COMPARABLE_VALUE);
    // The keys are type names as GCC and Clang mangle them: PK is a pointer to const, then comes
    // the length of the name and the name itself. A compiler with another scheme would give other
    // strings.
    EXPECT_EQ(xy.typeIdPair(), TypeIdPair("PK5Shape", "PK5Shape"));
    EXPECT_EQ(master.typeIdPair(), TypeIdPair("PK10RenderItem", "PK10RenderItem"));
    EXPECT_EQ(RTIRenderItemDistance()(&border1, &border2), 0.0);
}

// A metric for every pair of items: registered for (RenderItem, RenderItem), it replaces
// the master's own rules.
class Constant : public RenderItemDistance<RenderItem, RenderItem> {
public:
    explicit Constant(double value) : value_(value) {}
    double computeDistance(const RenderItem*, const RenderItem*) const override { return value_; }

private:
    double value_;
};

TEST_F(RenderItemMatching, GeneralMetricOverridesTheMasterRules)
{
    Border b;
    auto s = shapeAt(0, 0);
    MasterRenderItemDistance master;
    master.addMetric(new ShapeXYDistance()); // registered under (Shape, Shape): not consulted
    EXPECT_EQ(master(s.get(), &b), 1.0);
    master.addMetric(new Constant(0.25));
    master.addMetric(new Constant(0.125)); // the same key: replaces (and frees) the first
    // The result can be compared exactly because 0.125 has an exact binary form.
    EXPECT_EQ(master(s.get(), &b), 0.125);
}

TEST_F(RenderItemMatching, MatcherPairsItemsByKindAndNearness)
{
    auto nearOrigin = shapeAt(0.1f, 0.1f), farCorner = shapeAt(0.9f, 0.9f);
    auto nearCorner = shapeAt(0.85f, 0.9f), nearOrigin2 = shapeAt(0.1f, 0.15f);
    Border left, right;
    VideoEcho echo;
    auto matcher = std::make_unique<RenderItemMatcher>();

    // Five entries against three leave two over on the left, here the echo and the null.
    const RenderItemList lhs{nearOrigin.get(), &left, farCorner.get(), &echo, nullptr};
    const RenderItemList rhs{&right, nearCorner.get(), nearOrigin2.get()};
    RenderItemMatcher::MatchResults& results = (*matcher)(lhs, rhs);
    EXPECT_EQ(&results, &matcher->matchResults());

    // The call returns a reference to the matcher's own results, which the next call overwrites.
    // Sorting a copy leaves those results as they are.
    RenderItemMatchList matches = results.matches;
    // The order of the pairs is no part of the result, so both lists are sorted by pointer before
    // they are compared.
    std::sort(matches.begin(), matches.end());
    RenderItemMatchList expected{{nearOrigin.get(), nearOrigin2.get()},
                                 {&left, &right},
                                 {farCorner.get(), nearCorner.get()}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(matches, expected);
    // The null is not listed among the unmatched items, yet it counts in the error below.
    EXPECT_EQ(results.unmatchedLeft, (RenderItemList{&echo}));
    EXPECT_TRUE(results.unmatchedRight.empty());
    // Two shape pairs' distances, the borders' 0, and 1 for each item left over.
    const double shapes = (0.05 * 0.05) / 2 + (0.05 * 0.05) / 2;
    // Each shape pair is 0.05 apart on one axis and adds 0.00125, the borders add 0, and the echo
    // and the null add 1 each: 2.0025 in all.
    EXPECT_NEAR(results.error, shapes + 2.0, 1e-6);

    // The shorter list first: pairs stay (left, right).
    (*matcher)(rhs, lhs);
    for (const auto& pair : matcher->matchResults().matches)
        EXPECT_NE(std::find(rhs.begin(), rhs.end(), pair.first), rhs.end());
    EXPECT_EQ(matcher->matchResults().unmatchedRight, (RenderItemList{&echo}));

    // Items of different kinds are left unmatched, whatever the assignment paired them with.
    (*matcher)(RenderItemList{&echo}, RenderItemList{&left});
    // The echo and the border are the only possible pair, but their distance of 1 means no match,
    // so both come back as unmatched.
    EXPECT_TRUE(matcher->matchResults().matches.empty());
    EXPECT_EQ(matcher->matchResults().unmatchedLeft, (RenderItemList{&echo}));
    EXPECT_EQ(matcher->matchResults().unmatchedRight, (RenderItemList{&left}));
}

TEST_F(RenderItemMatching, NonFiniteShapePositionsStillMatch)
{
    // The distance from the first shape to the third is NaN, while the second is (0.1 * 0.1) / 2 =
    // 0.005 away and has to win.
    auto broken = shapeAt(std::nanf(""), 0.5f), fine = shapeAt(0.5f, 0.5f), other = shapeAt(0.4f, 0.5f);
    auto matcher = std::make_unique<RenderItemMatcher>();
    (*matcher)(RenderItemList{broken.get(), fine.get()}, RenderItemList{other.get()});
    // This has to stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(matcher->matchResults().matches.size(), 1u);
    EXPECT_EQ(matcher->matchResults().matches[0].first, fine.get());
    // A NaN spreads through every sum it enters, so a finite error shows that it was kept out.
    EXPECT_TRUE(std::isfinite(matcher->matchResults().error));
}

TEST_F(RenderItemMatching, ShapeAndBorderMergesBlendTheirFields)
{
    auto first = shapeAt(0.8f, 0.6f), second = shapeAt(0.2f, 0.4f);
    first->sides = 9;
    second->sides = 3;
    first->r = 1.0f;
    second->r = 0.5f;
    first->radius = 0.4f;
    second->radius = 0.2f;
    first->additive = true;
    first->textured = true;
    first->imageUrl = "first";
    second->imageUrl = "second";
    const ShapeMerge shapeMerge;
    struct Case { double ratio; bool flagsFirst; const char* image; };
    // At 0.5 the two kinds of choice differ: the flags already come from the first shape, the
    // image still from the second. At 0.75 both come from the first.
    const Case cases[] = {{0.0, false, "second"}, {0.5, true, "second"}, {0.75, true, "first"}, {1.0, true, "first"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        // The merge returns a new shape that the caller has to free.
        std::unique_ptr<Shape> merged(shapeMerge.computeMerge(first.get(), second.get(), c.ratio));
        // The ratio is the weight of the first shape, and the blend is then halved. For x at 0.5
        // that is ((0.8 - 0.2) * 0.5 + 0.2) * 0.5 = 0.25.
        auto blend = [&](double f, double s) { return ((f - s) * c.ratio + s) * 0.5; };
        EXPECT_NEAR(merged->x, blend(0.8, 0.2), 1e-6);
        EXPECT_NEAR(merged->y, blend(0.6, 0.4), 1e-6);
        EXPECT_NEAR(merged->r, blend(1.0, 0.5), 1e-6);
        EXPECT_NEAR(merged->radius, blend(0.4, 0.2), 1e-6);
        EXPECT_NEAR(merged->masterAlpha, 0.5, 1e-6);
        // The number of sides is cut to a whole number after the halving: 9 and 3 at 0.75 give
        // 3.75, so 3 sides.
        EXPECT_EQ(merged->sides, static_cast<int>(blend(9, 3)));
        EXPECT_EQ(merged->additive, c.flagsFirst);
        EXPECT_EQ(merged->textured, c.flagsFirst);
        EXPECT_EQ(merged->imageUrl, c.image);
    }
    // The call operator gives null for the very pair that computeMerge has just blended, so a
    // caller has to be ready for null.
    EXPECT_EQ(shapeMerge(first.get(), second.get(), 0.5), nullptr);

    Border outer, inner;
    outer.outer_size = 0.2f;
    inner.outer_size = 0.1f;
    outer.inner_a = 1.0f;
    const BorderMerge borderMerge;
    std::unique_ptr<Border> merged(borderMerge.computeMerge(&outer, &inner, 0.25));
    // The numbers are (0.1 * 0.25 + 0.1) * 0.5 = 0.0625.
    EXPECT_NEAR(merged->outer_size, ((0.2 - 0.1) * 0.25 + 0.1) * 0.5, 1e-6);
    EXPECT_NEAR(merged->inner_a, 0.125, 1e-6);
    EXPECT_EQ(borderMerge(&outer, &inner, 0.25), nullptr);

    MasterRenderItemMerge master;
    master.add(new ShapeMerge());
    master.add(new BorderMerge());
    EXPECT_EQ(master.computeMerge(first.get(), second.get(), 0.5), nullptr); // nothing for (RenderItem, RenderItem)
    EXPECT_EQ(ShapeMerge().typeIdPair(), TypeIdPair("PK5Shape", "PK5Shape"));
    EXPECT_EQ(BorderMerge().typeIdPair(), TypeIdPair("PK6Border", "PK6Border"));
}

} // namespace
