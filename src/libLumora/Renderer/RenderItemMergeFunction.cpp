// Blends of two shapes or two borders, and the registry of merge functions.
#include "Renderer/RenderItemMergeFunction.hpp"

namespace {

// ((lhs - rhs) * ratio + rhs) * 0.5, in double precision.
float blend(float lhs, float rhs, double ratio)
{
    // Casting lhs to double lifts the whole expression to double, so rounding to float happens
    // once, at the end. With lhs 0.8, rhs 0.4 and ratio 0.25 this is (0.1 + 0.4) * 0.5 = 0.25.
    return static_cast<float>(((static_cast<double>(lhs) - rhs) * ratio + rhs) * 0.5);
}

} // namespace

// Reads both shapes without a null check, so lhs and rhs must exist; neither is changed.
Shape* ShapeMerge::computeMerge(const Shape* lhs, const Shape* rhs, double ratio) const
{
    Shape* out = new Shape();
    out->x = blend(lhs->x, rhs->x, ratio);
    out->y = blend(lhs->y, rhs->y, ratio);
    out->radius = blend(lhs->radius, rhs->radius, ratio);
    out->ang = blend(lhs->ang, rhs->ang, ratio);
    out->tex_zoom = blend(lhs->tex_zoom, rhs->tex_zoom, ratio);
    out->tex_ang = blend(lhs->tex_ang, rhs->tex_ang, ratio);
    out->r = blend(lhs->r, rhs->r, ratio);
    out->g = blend(lhs->g, rhs->g, ratio);
    out->b = blend(lhs->b, rhs->b, ratio);
    out->a = blend(lhs->a, rhs->a, ratio);
    out->r2 = blend(lhs->r2, rhs->r2, ratio);
    out->g2 = blend(lhs->g2, rhs->g2, ratio);
    out->b2 = blend(lhs->b2, rhs->b2, ratio);
    out->a2 = blend(lhs->a2, rhs->a2, ratio);
    out->border_r = blend(lhs->border_r, rhs->border_r, ratio);
    out->border_g = blend(lhs->border_g, rhs->border_g, ratio);
    out->border_b = blend(lhs->border_b, rhs->border_b, ratio);
    out->border_a = blend(lhs->border_a, rhs->border_a, ratio);
    out->masterAlpha = blend(lhs->masterAlpha, rhs->masterAlpha, ratio);
    // The cast drops the fraction instead of rounding: 5 and 4 sides at ratio 1 give 2.5, stored
    // as 2.
    out->sides = static_cast<int>(((static_cast<double>(lhs->sides) - rhs->sides) * ratio + rhs->sides) * 0.5);

    // Flags cannot be interpolated, so they are taken together from one shape. A NaN ratio fails
    // this test and the image test below, and so picks rhs for both.
    const Shape* flags = ratio >= 0.5 ? lhs : rhs;
    out->thickOutline = flags->thickOutline;
    out->enabled = flags->enabled;
    out->additive = flags->additive;
    out->textured = flags->textured;
    out->imageUrl = ratio > 0.5 ? lhs->imageUrl : rhs->imageUrl;
    return out;
}

Border* BorderMerge::computeMerge(const Border* lhs, const Border* rhs, double ratio) const
{
    Border* out = new Border();
    out->outer_size = blend(lhs->outer_size, rhs->outer_size, ratio);
    out->outer_r = blend(lhs->outer_r, rhs->outer_r, ratio);
    out->outer_g = blend(lhs->outer_g, rhs->outer_g, ratio);
    out->outer_b = blend(lhs->outer_b, rhs->outer_b, ratio);
    out->outer_a = blend(lhs->outer_a, rhs->outer_a, ratio);
    out->inner_size = blend(lhs->inner_size, rhs->inner_size, ratio);
    out->inner_r = blend(lhs->inner_r, rhs->inner_r, ratio);
    out->inner_g = blend(lhs->inner_g, rhs->inner_g, ratio);
    out->inner_b = blend(lhs->inner_b, rhs->inner_b, ratio);
    out->inner_a = blend(lhs->inner_a, rhs->inner_a, ratio);
    out->masterAlpha = blend(lhs->masterAlpha, rhs->masterAlpha, ratio);
    return out;
}

MasterRenderItemMerge::~MasterRenderItemMerge()
{
    // Each function sits under the key it reports itself, so no pointer is stored twice and each
    // is deleted once.
    for (auto& entry : _mergeFunctionMap)
        delete entry.second;
}

void MasterRenderItemMerge::add(RenderItemMergeFunction* fun)
{
    // For a new key operator[] creates a null slot, and deleting null does nothing; fun itself
    // must not be null.
    RenderItemMergeFunction*& slot = _mergeFunctionMap[fun->typeIdPair()];
    // Adding the same object again must not delete it, or the slot would keep a dangling pointer.
    if (slot != fun)
        delete slot;
    slot = fun;
}

RenderItem* MasterRenderItemMerge::computeMerge(const RenderItem* lhs, const RenderItem* rhs, double ratio) const
{
    // The key is this class's own pair, RenderItem with RenderItem; the dynamic types of the two
    // items play no part in the lookup.
    const auto general = _mergeFunctionMap.find(typeIdPair());
    if (general == _mergeFunctionMap.end())
        return nullptr;
    // Goes through the untyped operator(), so a result other than null needs a function that
    // overrides that operator, not just computeMerge.
    return (*general->second)(lhs, rhs, ratio);
}
