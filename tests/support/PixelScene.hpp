// A realistic per-pixel workload over a warp mesh: eight equations of the kind presets
// write (sin, cos, pow, if/above, rad, ang, x, y, time, bass), as expression trees and as
// the same arithmetic written by hand over the same float meshes.
#pragma once

#include <cmath>
#include <vector>

#include "SwirlixPresetFactory/PresetFrameIO.hpp"
#include "SwirlixPresetFactory/PerPixelEqn.hpp"
#include "support/ExprBuild.hpp"

namespace exprbuild {

// One float mesh with its per-frame scalar, as the preset's outputs and inputs hold them.
struct MeshVar {
    MeshVar(const char* name, int gx, int gy, float scalar, short flags)
        : scalar(scalar), mesh(alloc_mesh(gx, gy))
    {
        param.reset(Param::new_param_float(name, flags | P_FLAG_PER_PIXEL, &this->scalar, mesh, 10000000.0f,
                                           -10000000.0f, scalar));
    }
    ~MeshVar() { free_mesh(mesh); }
    MeshVar(const MeshVar&) = delete;
    MeshVar& operator=(const MeshVar&) = delete;

    float scalar;
    float** mesh;
    ParamPtr param;
    Param* p() const { return param.get(); }
};

// The tables must exist while a scene is built and evaluated.
class PixelScene {
public:
    PixelScene(int gx, int gy, bool optimise)
        : gx(gx), gy(gy), x("x", gx, gy, 0, P_FLAG_READ_ONLY | P_FLAG_ALWAYS_MATRIX),
          y("y", gx, gy, 0, P_FLAG_READ_ONLY | P_FLAG_ALWAYS_MATRIX),
          rad("rad", gx, gy, 0, P_FLAG_READ_ONLY | P_FLAG_ALWAYS_MATRIX),
          ang("ang", gx, gy, 0, P_FLAG_READ_ONLY | P_FLAG_ALWAYS_MATRIX), zoom("zoom", gx, gy, 1, 0),
          rot("rot", gx, gy, 0, 0), dx("dx", gx, gy, 0, 0), dy("dy", gx, gy, 0, 0), warp("warp", gx, gy, 1, 0),
          cx("cx", gx, gy, 0.5f, 0), sx("sx", gx, gy, 1, 0), sy("sy", gx, gy, 1, 0), time("time", 0),
          bass("bass", 1)
    {
        for (int i = 0; i < gx; ++i) {
            for (int j = 0; j < gy; ++j) {
                const float fx = i / float(gx - 1), fy = j / float(gy - 1);
                x.mesh[i][j] = fx;
                y.mesh[i][j] = fy;
                rad.mesh[i][j] = std::sqrt((fx - 0.5f) * (fx - 0.5f) + (fy - 0.5f) * (fy - 0.5f)) * 1.4142f;
                ang.mesh[i][j] = std::atan2(fy - 0.5f, fx - 0.5f);
            }
        }
        build(optimise);
    }

    // Starts a frame as the preset object does: scalars set, meshes filled with them.
    void beginFrame(float t, float b)
    {
        time.value = t;
        bass.value = b;
        for (MeshVar* m : outputs()) {
            m->param->set(m->param->default_init_val.float_val);
            for (int i = 0; i < gx; ++i)
                for (int j = 0; j < gy; ++j)
                    m->mesh[i][j] = m->scalar;
        }
    }

    // Every cell through the trees, column by column as the preset object does.
    void evalTrees()
    {
        for (int i = 0; i < gx; ++i)
            for (int j = 0; j < gy; ++j)
                program->eval(i, j);
    }

    // The same equations by hand, same operand order, so the results are bit-identical.
    void evalByHand()
    {
        const float t = time.value, b = bass.value;
        for (int i = 0; i < gx; ++i) {
            for (int j = 0; j < gy; ++j) {
                const float r = rad.mesh[i][j], a = ang.mesh[i][j];
                zoom.mesh[i][j] = zoom.mesh[i][j] + 0.05f * sinf(r * 10.0f + t);
                rot.mesh[i][j] = rot.mesh[i][j] + 0.02f * cosf(a * 3.0f - t * 0.5f);
                dx.mesh[i][j] = 0.01f * powf(r, 1.5f) * sinf(t + y.mesh[i][j] * 6.0f);
                dy.mesh[i][j] = 0.01f * cosf(x.mesh[i][j] * 5.0f + t) * b;
                warp.mesh[i][j] = r > 0.5f ? warp.mesh[i][j] * 1.1f : warp.mesh[i][j] * 0.9f;
                cx.mesh[i][j] = 0.5f + 0.1f * sinf(t * 0.3f + x.mesh[i][j]);
                sx.mesh[i][j] = 1.0f + 0.02f * powf(std::fabs(sinf(a * 2.0f)), 0.5f);
                sy.mesh[i][j] = sx.mesh[i][j] + 0.01f * b * r;
            }
        }
    }

    std::vector<MeshVar*> outputs() { return {&zoom, &rot, &dx, &dy, &warp, &cx, &sx, &sy}; }

    const int gx, gy;
    MeshVar x, y, rad, ang;
    MeshVar zoom, rot, dx, dy, warp, cx, sx, sy;
    FloatVar time, bass;
    std::vector<std::unique_ptr<PerPixelEqn>> equations;
    ExprPtr program;

private:
    void add_eqn(MeshVar& target, Expr* rhs, bool optimise)
    {
        if (optimise)
            rhs = Expr::optimize(rhs);
        equations.emplace_back(new PerPixelEqn(equations.size(), target.p(), rhs));
    }

    void build(bool o)
    {
        Param *X = x.p(), *Y = y.p(), *R = rad.p(), *A = ang.p(), *T = time.p(), *B = bass.p();
        add_eqn(zoom, add(zoom.p(), mul(K(0.05f), call("sin", {add(mul(R, K(10)), T)}))), o);
        add_eqn(rot, add(rot.p(), mul(K(0.02f), call("cos", {sub(mul(A, K(3)), mul(T, K(0.5f)))}))), o);
        add_eqn(dx, mul(mul(K(0.01f), call("pow", {R, K(1.5f)})), call("sin", {add(T, mul(Y, K(6)))})), o);
        add_eqn(dy, mul(mul(K(0.01f), call("cos", {add(mul(X, K(5)), T)})), B), o);
        add_eqn(warp, call("if", {call("above", {R, K(0.5f)}), mul(warp.p(), K(1.1f)), mul(warp.p(), K(0.9f))}), o);
        add_eqn(cx, add(K(0.5f), mul(K(0.1f), call("sin", {add(mul(T, K(0.3f)), X)}))), o);
        add_eqn(sx, add(K(1), mul(K(0.02f), call("pow", {call("abs", {call("sin", {mul(A, K(2))})}), K(0.5f)}))), o);
        add_eqn(sy, add(sx.p(), mul(mul(K(0.01f), B), R)), o);
        std::vector<Expr*> steps;
        for (auto& e : equations)
            steps.push_back(e->assign_expr);
        program.reset(Expr::create_program_expr(steps, false));
    }
};

} // namespace exprbuild
