// Per-pixel cost of the expression trees: eight typical per-pixel equations over a 64x36
// warp mesh, against the same equations written by hand in C++ over the same float meshes,
// and optimised trees against the parser's unoptimised ones.
#include <cstdio>
#include <cstring>

#include "support/PixelScene.hpp"
#include "support/Bench.hpp"

using namespace exprbuild;

namespace {

const int kGx = 64, kGy = 36;

// One frame: the per-frame start (scalars into the meshes) and the per-pixel pass.
double time_frames(PixelScene& scene, bool byHand)
{
    float t = 0.0f;
    return bench::secondsPerCall([&] {
        t += 0.016f;
        scene.beginFrame(t, 1.0f + 0.5f * (t - static_cast<int>(t)));
        if (byHand)
            scene.evalByHand();
        else
            scene.evalTrees();
        bench::keep(scene.sy.mesh[kGx - 1]);
    });
}

// The trees compute exactly what the hand-written code does; a benchmark of wrong
// results would mean nothing.
bool same_results(PixelScene& a, PixelScene& b)
{
    a.beginFrame(1.25f, 1.4f);
    b.beginFrame(1.25f, 1.4f);
    a.evalTrees();
    b.evalByHand();
    auto ao = a.outputs(), bo = b.outputs();
    for (size_t k = 0; k < ao.size(); ++k)
        for (int i = 0; i < kGx; ++i)
            if (std::memcmp(ao[k]->mesh[i], bo[k]->mesh[i], kGy * sizeof(float)) != 0)
                return false;
    return true;
}

} // namespace

int main()
{
    Tables tables;
    PixelScene optimised(kGx, kGy, true), unoptimised(kGx, kGy, false), hand(kGx, kGy, true);
    if (!same_results(optimised, hand) || !same_results(unoptimised, hand)) {
        std::printf("expression trees and hand-written equations disagree\n");
        return 1;
    }
    const double handSeconds = time_frames(hand, true);
    const double optSeconds = time_frames(optimised, false);
    const double unoptSeconds = time_frames(unoptimised, false);
    std::printf("  %d cells, 8 equations: %.1f ns per cell (optimised trees), %.1f ns (by hand)\n", kGx * kGy,
                optSeconds * 1e9 / (kGx * kGy), handSeconds * 1e9 / (kGx * kGy));
    bench::figure("per-pixel equations, optimised trees", "hand-written C++", optSeconds, handSeconds, "<= 8x");
    bench::figure("per-pixel equations, unoptimised trees", "hand-written C++", unoptSeconds, handSeconds);
    bench::figure("optimised trees", "unoptimised trees", optSeconds, unoptSeconds, "< 1x");
    return 0;
}
