// Merge functions that blend two render items into a new one by a ratio, registered by
// the engine for soft transitions (the transition merge itself fades whole items).
#pragma once

#include "Renderer/Border.hpp"
#include "Renderer/RenderItem.hpp"
#include "Renderer/Shape.hpp"
#include "Renderer/TypeIdPair.hpp"

#include <map>
#include <typeinfo>

class RenderItemMergeFunction {
public:
    virtual ~RenderItemMergeFunction() {}
    // A new item blending r1 and r2 by ratio, owned by the caller; null when there is none.
    virtual RenderItem* operator()(const RenderItem* r1, const RenderItem* r2, double ratio) const = 0;
    // The item pointer types this function handles: its registry key.
    virtual TypeIdPair typeIdPair() const = 0;
};

// A merge of items of types T1 and T2 into a new R, reached through computeMerge; the
// untyped call makes nothing.
template <class T1, class T2, class R>
class RenderItemMerge : public RenderItemMergeFunction {
public:
    RenderItem* operator()(const RenderItem*, const RenderItem*, double) const override { return nullptr; }
    TypeIdPair typeIdPair() const override { return TypeIdPair(typeid(const T1*), typeid(const T2*)); }

    // A new R blending lhs and rhs (ratio 1 favours lhs, the first argument), owned by the
    // caller, or null.
    virtual R* computeMerge(const T1* lhs, const T2* rhs, double ratio) const = 0;
};

// Each numeric field ((lhs - rhs) * ratio + rhs) * 0.5 (sides as a whole number); the
// flags from lhs when ratio >= 0.5, the image from lhs when ratio > 0.5, else from rhs.
// Needs a current GL context (a Shape owns GL objects).
class ShapeMerge : public RenderItemMerge<Shape, Shape, Shape> {
public:
    Shape* computeMerge(const Shape* lhs, const Shape* rhs, double ratio) const override;
};

// Sizes, colours and masterAlpha blended as ShapeMerge's fields. Needs a current GL context.
class BorderMerge : public RenderItemMerge<Border, Border, Border> {
public:
    Border* computeMerge(const Border* lhs, const Border* rhs, double ratio) const override;
};

typedef std::map<TypeIdPair, RenderItemMergeFunction*> MergeFunctionMap;

// The registry of merge functions the engine hands to the transition merge.
class MasterRenderItemMerge : public RenderItemMerge<RenderItem, RenderItem, RenderItem> {
public:
    MasterRenderItemMerge() = default;
    // Deletes every registered merge function.
    ~MasterRenderItemMerge() override;

    MasterRenderItemMerge(const MasterRenderItemMerge&) = delete;
    MasterRenderItemMerge& operator=(const MasterRenderItemMerge&) = delete;

    // Takes ownership of fun and registers it under its typeIdPair(); a function already
    // registered under that key is replaced (and deleted).
    void add(RenderItemMergeFunction* fun);

    // The function registered for (RenderItem, RenderItem) applied to the two items;
    // null when there is none.
    RenderItem* computeMerge(const RenderItem* lhs, const RenderItem* rhs, double ratio) const override;

private:
    MergeFunctionMap _mergeFunctionMap;
};
