// The distances the render-item matcher uses.
#include "Renderer/RenderItemDistanceMetric.hpp"

// Scores how unlike two render items are. In the combined metric a registered general metric
// decides alone; otherwise dynamic types are compared first, and only shapes of one type go on to
// the centre distance.
const double RenderItemDistanceMetric::NOT_COMPARABLE_VALUE = 1.0;

double RTIRenderItemDistance::computeDistance(const RenderItem* lhs, const RenderItem* rhs) const
{
    return typeid(*lhs) == typeid(*rhs) ? 0.0 : NOT_COMPARABLE_VALUE;
}

double ShapeXYDistance::computeDistance(const Shape* lhs, const Shape* rhs) const
{
    const double dx = static_cast<double>(lhs->x) - static_cast<double>(rhs->x);
    const double dy = static_cast<double>(lhs->y) - static_cast<double>(rhs->y);
    // Centres (0, 0) and (1, 1) give (1 + 1) / 2 = 1, so shapes centred within the unit square
    // never exceed NOT_COMPARABLE_VALUE.
    return (dx * dx + dy * dy) / 2.0;
}

MasterRenderItemDistance::~MasterRenderItemDistance()
{
    for (auto& entry : _distanceMetricMap)
        delete entry.second;
}

void MasterRenderItemDistance::addMetric(RenderItemDistanceMetric* metric)
{
    RenderItemDistanceMetric*& slot = _distanceMetricMap[metric->typeIdPair()];
    // A new key starts out null, which delete ignores; registering the same pointer again must not
    // free the object being kept.
    if (slot != metric)
        delete slot;
    slot = metric;
}

double MasterRenderItemDistance::computeDistance(const RenderItem* lhs, const RenderItem* rhs) const
{
    const auto general = _distanceMetricMap.find(typeIdPair());
    if (general != _distanceMetricMap.end())
        return (*general->second)(lhs, rhs);
    if (lhs == nullptr || rhs == nullptr)
        return NOT_COMPARABLE_VALUE;
    const double kindDistance = _rttiDistance(lhs, rhs);
    // Comparing exactly works because the type metric returns literally 0.0 or 1.0.
    if (kindDistance != 0.0)
        return kindDistance;
    if (dynamic_cast<const Shape*>(lhs) != nullptr && dynamic_cast<const Shape*>(rhs) != nullptr)
        return _shapeXYDistance(lhs, rhs);
    return 0.0;
}
