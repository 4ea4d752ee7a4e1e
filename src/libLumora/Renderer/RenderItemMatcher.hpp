// Pairs the render items of two presets so that alike items (same kind, close together)
// are matched: an assignment by the Hungarian method over the items' distances.
#pragma once

#include "HungarianMethod.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/RenderItemDistanceMetric.hpp"

#include <utility>
#include <vector>

typedef std::vector<std::pair<RenderItem*, RenderItem*>> RenderItemMatchList;

class RenderItemMatcher {
public:
    // Most items one list may hold.
    static const int MAX_ITEMS = 1000;

    struct MatchResults {
        RenderItemMatchList matches;   // (left item, right item) of the same kind
        RenderItemList unmatchedLeft;  // left items without a partner of their kind
        RenderItemList unmatchedRight;
        double error = 0.0;            // summed distance of the assignment (1 per item left over)
    };

    // About 8 MB: allocate once, on the heap.
    RenderItemMatcher() = default;

    RenderItemMatcher(const RenderItemMatcher&) = delete;
    RenderItemMatcher& operator=(const RenderItemMatcher&) = delete;

    // Matches lhs against rhs with the smallest summed distance and records the result
    // (also in matchResults()). Null items are left out of the results. Lists longer than
    // MAX_ITEMS are matched over their first MAX_ITEMS items only.
    virtual MatchResults& operator()(const RenderItemList& lhs, const RenderItemList& rhs);
    virtual ~RenderItemMatcher() = default;

    MatchResults& matchResults() { return _results; }
    // Register further metrics here (the matcher owns them).
    MasterRenderItemDistance& distanceFunction() { return _distanceFunction; }

private:
    // Fills the weights for longer x shorter and solves; returns the summed distance.
    double computeMatching(const RenderItemList& longer, const RenderItemList& shorter);
    void recordResults(const RenderItemList& longer, const RenderItemList& shorter, bool longerIsLeft);

    HungarianMethod<MAX_ITEMS> _hungarianMethod;
    double _weights[MAX_ITEMS][MAX_ITEMS];
    MatchResults _results;
    MasterRenderItemDistance _distanceFunction;
};
