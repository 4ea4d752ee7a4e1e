// The assignment of two presets' render items to each other by least summed distance.
#include "Renderer/RenderItemMatcher.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>

RenderItemMatcher::MatchResults& RenderItemMatcher::operator()(const RenderItemList& lhs, const RenderItemList& rhs)
{
    const bool lhsLonger = lhs.size() >= rhs.size();
    const RenderItemList& longer = lhsLonger ? lhs : rhs;
    const RenderItemList& shorter = lhsLonger ? rhs : lhs;
    _results.error = computeMatching(longer, shorter);
    recordResults(longer, shorter, lhsLonger);
    return _results;
}

double RenderItemMatcher::computeMatching(const RenderItemList& longer, const RenderItemList& shorter)
{
    const int n = static_cast<int>(std::min<std::size_t>(longer.size(), MAX_ITEMS));
    const int m = static_cast<int>(std::min<std::size_t>(shorter.size(), MAX_ITEMS));
    // The solver maximises: it gets the negated distances. Columns past the shorter list
    // stand for "no partner" at distance 1; a distance that is not finite counts as 1 too.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double distance = RenderItemDistanceMetric::NOT_COMPARABLE_VALUE;
            if (j < m && longer[i] != nullptr && shorter[j] != nullptr)
                distance = _distanceFunction(longer[i], shorter[j]);
            if (!std::isfinite(distance))
                distance = RenderItemDistanceMetric::NOT_COMPARABLE_VALUE;
            _weights[i][j] = -distance;
        }
    }
    return -_hungarianMethod(_weights, n);
}

void RenderItemMatcher::recordResults(const RenderItemList& longer, const RenderItemList& shorter, bool longerIsLeft)
{
    _results.matches.clear();
    _results.unmatchedLeft.clear();
    _results.unmatchedRight.clear();
    RenderItemList& unmatchedLonger = longerIsLeft ? _results.unmatchedLeft : _results.unmatchedRight;
    RenderItemList& unmatchedShorter = longerIsLeft ? _results.unmatchedRight : _results.unmatchedLeft;

    const int n = _hungarianMethod.size();
    const int m = static_cast<int>(std::min<std::size_t>(shorter.size(), MAX_ITEMS));
    std::vector<bool> shorterMatched(static_cast<std::size_t>(m), false);
    for (int i = 0; i < n; ++i) {
        RenderItem* item = longer[i];
        if (item == nullptr)
            continue;
        const int j = _hungarianMethod.matching(i);
        RenderItem* partner = j < m ? shorter[j] : nullptr;
        // Items of different kinds are never a match, however the assignment paired them.
        if (partner == nullptr || typeid(*item) != typeid(*partner)) {
            unmatchedLonger.push_back(item);
            continue;
        }
        shorterMatched[static_cast<std::size_t>(j)] = true;
        if (longerIsLeft)
            _results.matches.emplace_back(item, partner);
        else
            _results.matches.emplace_back(partner, item);
    }
    for (int j = 0; j < m; ++j)
        if (!shorterMatched[static_cast<std::size_t>(j)] && shorter[j] != nullptr)
            unmatchedShorter.push_back(shorter[j]);
}
