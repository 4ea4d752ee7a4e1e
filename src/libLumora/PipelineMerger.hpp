// The cross-fade of two presets' pipelines during a soft transition: one pipeline per
// frame that draws the outgoing items fading out and the incoming ones fading in, with a
// blended warp and decay.
#pragma once

#include "Renderer/Pipeline.hpp"
#include "Renderer/RenderItemMatcher.hpp"
#include "Renderer/RenderItemMergeFunction.hpp"

class PipelineMerger {
public:
    // Fills out (prepared with setStaticPerPixel(mesh width, mesh height)) from a, the
    // outgoing pipeline, and b, the incoming one, at ratio (0 = all a, 1 = all b):
    // - decay and warp meshes blend linearly; a side without a static mesh gives its warp
    //   through its own PerPixel over the identity mesh (so its PerPixel runs here);
    // - a's items (masterAlpha 1 - ratio) then b's (masterAlpha ratio) are listed for
    //   drawing; the composite items of a fade out over the first half, b's in over the
    //   second (only one side's in any frame); null items are skipped;
    // - texture wrap, shaders, q values and blur ranges come from a below ratio 0.5,
    //   from b from 0.5 on.
    // masterAlpha is written on the presets' own items: call restoreMasterAlpha(out) once
    // the merged frame is drawn. results and merge are not used.
    static void mergePipelines(const Pipeline& a, const Pipeline& b, Pipeline& out,
                               RenderItemMatcher::MatchResults& results, RenderItemMergeFunction& merge,
                               float ratio);

    // After a merged frame: every item out lists (drawn and composite) gets masterAlpha 1
    // back and both lists are emptied (the items belong to the presets).
    static void restoreMasterAlpha(Pipeline& out);
};
