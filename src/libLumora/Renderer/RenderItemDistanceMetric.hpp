// Distances between render items, for matching the items of two presets during a soft
// transition: 0 for alike items, growing with their difference, NOT_COMPARABLE_VALUE (1)
// for items of different kinds.
#pragma once

#include "Renderer/RenderItem.hpp"
#include "Renderer/Shape.hpp"
#include "Renderer/TypeIdPair.hpp"

#include <map>
#include <typeinfo>

class RenderItemDistanceMetric {
public:
    static const double NOT_COMPARABLE_VALUE;

    virtual ~RenderItemDistanceMetric() {}
    virtual double operator()(const RenderItem* r1, const RenderItem* r2) const = 0;
    // The item pointer types this metric handles: its registry key.
    virtual TypeIdPair typeIdPair() const = 0;
};

// A metric over items of types T1 and T2. Items of other types (or null) are not
// comparable; arguments of the two types in swapped order are tried swapped.
template <class T1, class T2>
class RenderItemDistance : public RenderItemDistanceMetric {
public:
    double operator()(const RenderItem* r1, const RenderItem* r2) const override
    {
        if (r1 == nullptr || r2 == nullptr)
            return NOT_COMPARABLE_VALUE;
        const T1* a = dynamic_cast<const T1*>(r1);
        const T2* b = dynamic_cast<const T2*>(r2);
        if (a != nullptr && b != nullptr)
            return computeDistance(a, b);
        a = dynamic_cast<const T1*>(r2);
        b = dynamic_cast<const T2*>(r1);
        if (a != nullptr && b != nullptr)
            return computeDistance(a, b);
        return NOT_COMPARABLE_VALUE;
    }

    TypeIdPair typeIdPair() const override { return TypeIdPair(typeid(const T1*), typeid(const T2*)); }

    virtual double computeDistance(const T1* lhs, const T2* rhs) const = 0;
};

// 0 for items of the same dynamic type, else NOT_COMPARABLE_VALUE.
class RTIRenderItemDistance : public RenderItemDistance<RenderItem, RenderItem> {
public:
    double computeDistance(const RenderItem* lhs, const RenderItem* rhs) const override;
};

// Half the squared distance between the centres of two shapes.
class ShapeXYDistance : public RenderItemDistance<Shape, Shape> {
public:
    double computeDistance(const Shape* lhs, const Shape* rhs) const override;
};

typedef std::map<TypeIdPair, RenderItemDistanceMetric*> DistanceMetricMap;

// The matcher's distance: a metric registered for (RenderItem, RenderItem) when there is
// one; otherwise NOT_COMPARABLE_VALUE for items of different types, the centre distance
// for two shapes, 0 for two other items of one type.
class MasterRenderItemDistance : public RenderItemDistance<RenderItem, RenderItem> {
public:
    MasterRenderItemDistance() = default;
    // Deletes every registered metric.
    ~MasterRenderItemDistance() override;

    MasterRenderItemDistance(const MasterRenderItemDistance&) = delete;
    MasterRenderItemDistance& operator=(const MasterRenderItemDistance&) = delete;

    // Takes ownership of metric and registers it under its typeIdPair(); a metric already
    // registered under that key is replaced (and deleted).
    void addMetric(RenderItemDistanceMetric* metric);

    double computeDistance(const RenderItem* lhs, const RenderItem* rhs) const override;

private:
    RTIRenderItemDistance _rttiDistance;
    ShapeXYDistance _shapeXYDistance;
    DistanceMetricMap _distanceMetricMap;
};
