// Per-frame, per-pixel and per-point equations, and two equation sets evaluated on two
// threads at once (as during a soft transition).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "SwirlixPresetFactory/PerFrameEqn.hpp"
#include "SwirlixPresetFactory/PerPixelEqn.hpp"
#include "SwirlixPresetFactory/PerPointEqn.hpp"
#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "support/ExprBuild.hpp"
#include "support/PixelScene.hpp"

using namespace exprbuild;

TEST(PerFrameEqn, StoresThroughSetWithClamping)
{
    Tables tables;
    int mode = 3;
    ParamPtr p(Param::new_param_int("wave_mode", 0, &mode, 7, 0, 0));
    struct Case {
        float rhs;
        int stored;
    };
    for (Case c : {Case{7.9f, 7}, {-3.0f, 0}, {2.5f, 2}, {NAN, 0}}) {
        SCOPED_TRACE(c.rhs);
        PerFrameEqn eqn(0, p.get(), Expr::optimize(add(K(c.rhs), K(0))));
        eqn.evaluate();
        EXPECT_EQ(c.stored, mode);
    }
}

TEST(PerFrameEqn, ClearsTheMatrixFlagOfAPerPixelVariable)
{
    Tables tables;
    float zoom = 1.0f;
    float** mesh = alloc_mesh(3, 3);
    ParamPtr p(Param::new_param_float("zoom", P_FLAG_PER_PIXEL, &zoom, mesh, 10.0f, 0.0f, 1.0f));
    PerPixelEqn cell(0, p.get(), K(4.0f));
    cell.evaluate(1, 2);
    ASSERT_EQ(1, p->matrix_flag);
    EXPECT_EQ(4.0f, p->eval(1, 2));
    PerFrameEqn frame(0, p.get(), K(2.0f));
    frame.evaluate();
    EXPECT_EQ(0, p->matrix_flag);
    EXPECT_EQ(2.0f, p->eval(1, 2));
    free_mesh(mesh);
}

TEST(PerPixelEqn, ReadsThePerFrameScalarAndWritesEveryCell)
{
    Tables tables;
    const int gx = 5, gy = 4;
    float zoom = 1.5f, q = 0;
    float** zmesh = alloc_mesh(gx, gy);
    float** qmesh = alloc_mesh(gx, gy);
    ParamPtr pz(Param::new_param_float("zoom", P_FLAG_PER_PIXEL, &zoom, zmesh, 10.0f, 0.0f, 1.0f));
    ParamPtr pq(Param::new_param_float("warp", P_FLAG_PER_PIXEL, &q, qmesh, 10.0f, 0.0f, 1.0f));
    FloatVar user("u");
    // zoom = zoom + 0.1; warp = zoom * 2 (reads the cell just written); u = zoom (no mesh)
    PerPixelEqn e0(0, pz.get(), Expr::optimize(add(pz.get(), K(0.1f))));
    PerPixelEqn e1(1, pq.get(), Expr::optimize(mul(pz.get(), K(2))));
    PerPixelEqn e2(2, user.p(), pz.get());
    std::vector<Expr*> steps = {e0.assign_expr, e1.assign_expr, e2.assign_expr};
    ExprPtr program(Expr::create_program_expr(steps, false));
    // As the preset object does before the pass: every cell starts at the per-frame value
    // (the first cell reads the scalar itself, later ones the mesh made current by it).
    for (int i = 0; i < gx; ++i)
        for (int j = 0; j < gy; ++j)
            zmesh[i][j] = 1.5f;
    for (int i = 0; i < gx; ++i)
        for (int j = 0; j < gy; ++j)
            program->eval(i, j);
    for (int i = 0; i < gx; ++i) {
        for (int j = 0; j < gy; ++j) {
            EXPECT_EQ(1.5f + 0.1f, zmesh[i][j]);
            EXPECT_EQ((1.5f + 0.1f) * 2.0f, qmesh[i][j]);
        }
    }
    EXPECT_EQ(1.5f, zoom); // the scalar stays the per-frame value
    EXPECT_EQ(1.5f + 0.1f, user.value);
    free_mesh(zmesh);
    free_mesh(qmesh);
}

TEST(PerPointEqn, WritesTheEntryOfEachSample)
{
    Tables tables;
    float r = 0;
    float samples[16] = {};
    FloatVar sample("sample");
    ParamPtr pr(Param::new_param_float("r", P_FLAG_PER_POINT, &r, samples, 1.0f, 0.0f, 0.0f));
    // r = 0.5 + r: the array is read from the sample just written on, the scalar before.
    PerPointEqn eqn(5, pr.get(), Expr::optimize(add(K(0.5f), pr.get())));
    EXPECT_EQ(5, eqn.index);
    for (int i = 0; i < 16; ++i)
        eqn.evaluate(i);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.5f, samples[i]); // no clamping of per-point writes either
    EXPECT_EQ(1, pr->matrix_flag);
    eqn.evaluate(3);
    EXPECT_EQ(1.0f, samples[3]);
}

namespace {

// Several frames of a scene; the result is every output mesh, frame after frame.
std::vector<float> run_frames(PixelScene& scene, float timeOffset)
{
    std::vector<float> out;
    for (int frame = 0; frame < 20; ++frame) {
        scene.beginFrame(timeOffset + frame * 0.05f, 0.8f + 0.03f * frame);
        scene.evalTrees();
        for (MeshVar* m : scene.outputs())
            for (int i = 0; i < scene.gx; ++i)
                out.insert(out.end(), m->mesh[i], m->mesh[i] + scene.gy);
    }
    return out;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(EquationThread, TwoSetsOnTwoThreadsMatchASequentialRun)
{
    Tables tables;
    const int gx = 48, gy = 36;
    PixelScene a(gx, gy, true), b(gx, gy, false);
    const std::vector<float> seqA = run_frames(a, 0.0f);
    const std::vector<float> seqB = run_frames(b, 7.5f);

    PixelScene a2(gx, gy, true), b2(gx, gy, false);
    std::vector<float> parA, parB;
    std::thread ta([&] { parA = run_frames(a2, 0.0f); });
    std::thread tb([&] { parB = run_frames(b2, 7.5f); });
    ta.join();
    tb.join();
    EXPECT_TRUE(same_bits(seqA, parA));
    EXPECT_TRUE(same_bits(seqB, parB));
}

TEST(PixelScene, TreesMatchTheHandWrittenEquations)
{
    Tables tables;
    for (bool optimise : {true, false}) {
        SCOPED_TRACE(optimise ? "optimised" : "unoptimised");
        PixelScene trees(16, 12, optimise), hand(16, 12, optimise);
        for (int frame = 0; frame < 3; ++frame) {
            trees.beginFrame(frame * 0.7f, 1.3f);
            hand.beginFrame(frame * 0.7f, 1.3f);
            trees.evalTrees();
            hand.evalByHand();
        }
        auto to = trees.outputs(), ho = hand.outputs();
        for (size_t k = 0; k < to.size(); ++k)
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(0, std::memcmp(to[k]->mesh[i], ho[k]->mesh[i], 12 * sizeof(float))) << k << " " << i;
    }
}
