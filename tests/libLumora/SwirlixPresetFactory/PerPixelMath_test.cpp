// The warp mesh against a double-precision reference of its formula: analytic cases
// (identity, zoom 2, rotation by pi/2, shift) and random per-cell values, for the SSE form
// (fast reciprocal estimates) and the scalar form, on meshes with and without row padding.
#include "PresetHarness.hpp"

#include <cmath>
#include <functional>
#include <random>

using namespace lumora::test;

namespace {

// Compares the warp mesh, cell by cell, with the same sampling position worked out in double
// precision. `outputs` loads a per-cell parameter function into the meshes, and `compare` runs the
// SSE form and then the scalar form over them, each with its own tolerance. The function given to
// `compare` must be the one given to `outputs`, because the reference takes its parameters from it
// and not from the meshes. The last test fills the meshes through a preset's Render instead.
constexpr double kPi = 3.14159265358979323846;

// The defaults are the identity transform, so a test sets just the field it is about.
struct Cell {
    double zoom = 1, zoomexp = 1, rot = 0, warp = 0, sx = 1, sy = 1, dx = 0, dy = 0, cx = 0.5, cy = 0.5;
};

// Where vertex (X, Y) with radius R samples from, in double precision.
void reference(double X, double Y, double R, const Cell& c, double speed, double scale, double time, double* ox,
               double* oy)
{
    const double t = speed * time, s = 1.0 / scale;
    const double a = 11.68 + 4 * std::cos(1.413 * t + 10), b = 8.77 + 3 * std::cos(1.113 * t + 7);
    const double cc = 10.54 + 3 * std::cos(1.233 * t + 3), d = 11.49 + 4 * std::cos(0.933 * t + 5);
    // The inner exponent is 0 at R = 0.5, so there zoom applies unchanged whatever zoomexp is;
    // with zoomexp 1 the radius has no effect at all. Zoom 2 then gives z = 0.5.
    const double z = 1.0 / std::pow(c.zoom, std::pow(c.zoomexp, 2 * R - 1));
    // Zoom works about the fixed middle 0.5, and only then is the stretch applied about (cx, cy).
    // For X = -1 and z = 0.5 the zoomed value is -0.25 + 0.5 = 0.25.
    double x = (X * z / 2 + 0.5 - c.cx) / c.sx + c.cx;
    double y = (Y * z / 2 + 0.5 - c.cy) / c.sy + c.cy;
    const double w = 0.0035 * c.warp;
    // The warp terms use the untouched vertex X and Y, not the zoomed x and y. Each axis moves by
    // at most 2 * w, which is 0.007 for warp 1.
    x += w * (std::sin(0.333 * t + s * (X * a - Y * d)) + std::cos(0.753 * t + s * (Y * cc - X * b)));
    y += w * (std::sin(0.825 * t + s * (X * a + Y * d)) + std::cos(0.375 * t - s * (Y * b + X * cc)));
    // Rotation is about (cx, cy) and the shift is subtracted after it, so dx and dy are not
    // rotated.
    const double x0 = x - c.cx, y0 = y - c.cy;
    *ox = c.cx + x0 * std::cos(c.rot) - y0 * std::sin(c.rot) - c.dx;
    *oy = c.cy + x0 * std::sin(c.rot) + y0 * std::cos(c.rot) - c.dy;
}

class PerPixelMathTest : public GlTest {
protected:
    // Warp speed and scale start at 1; a test that wants others sets them on the result before
    // `compare`, which reads them back from there. The parameters are narrowed to float on the way
    // into the meshes.
    std::unique_ptr<PresetOutputs> outputs(int gx, int gy, const std::function<Cell(int, int)>& cell)
    {
        std::unique_ptr<PresetOutputs> out(SwirlixPresetFactory::createPresetOutputs(gx, gy));
        out->fWarpAnimSpeed = 1.0f;
        out->fWarpScale = 1.0f;
        for (int i = 0; i < gx; ++i) {
            for (int j = 0; j < gy; ++j) {
                const Cell c = cell(i, j);
                out->zoom_mesh[i][j] = static_cast<float>(c.zoom);
                out->zoomexp_mesh[i][j] = static_cast<float>(c.zoomexp);
                out->rot_mesh[i][j] = static_cast<float>(c.rot);
                out->warp_mesh[i][j] = static_cast<float>(c.warp);
                out->sx_mesh[i][j] = static_cast<float>(c.sx);
                out->sy_mesh[i][j] = static_cast<float>(c.sy);
                out->dx_mesh[i][j] = static_cast<float>(c.dx);
                out->dy_mesh[i][j] = static_cast<float>(c.dy);
                out->cx_mesh[i][j] = static_cast<float>(c.cx);
                out->cy_mesh[i][j] = static_cast<float>(c.cy);
            }
        }
        return out;
    }

    // Both forms against the reference; returns the largest SSE error.
    double compare(PresetOutputs& out, const std::function<Cell(int, int)>& cell, double time, double sseTolerance,
                   double cTolerance)
    {
        PipelineContext context;
        context.time = static_cast<float>(time);
        double worst = 0;
        // Both forms write the same x_mesh and y_mesh, so after a full run the meshes hold the
        // scalar result, and that is what callers inspect afterwards.
        for (bool sse : {true, false}) {
            SCOPED_TRACE(sse ? "SSE" : "C");
            if (sse)
                out.PerPixelMath_sse(context);
            else
                out.PerPixelMath_c(context);
            for (int i = 0; i < out.gx; ++i) {
                for (int j = 0; j < out.gy; ++j) {
                    double ex, ey;
                    // The time comes from the context, already rounded to float, so both sides
                    // work with the same value.
                    reference(out.orig_x[i][j], out.orig_y[i][j], out.rad_mesh[i][j], cell(i, j),
                              out.fWarpAnimSpeed, out.fWarpScale, context.time, &ex, &ey);
                    const double err = std::max(std::fabs(out.x_mesh[i][j] - ex), std::fabs(out.y_mesh[i][j] - ey));
                    if (sse)
                        worst = std::max(worst, err);
                    if (err > (sse ? sseTolerance : cTolerance)) {
                        // The first bad cell ends the comparison, which keeps a broken formula
                        // from logging every cell. ADD_FAILURE is used because the ASSERT macros
                        // need a function returning void.
                        ADD_FAILURE() << "cell " << i << ", " << j << " off by " << err;
                        return worst;
                    }
                }
            }
        }
        return worst;
    }
};

} // namespace

TEST_F(PerPixelMathTest, AnalyticCases)
{
    const int gx = 32, gy = 24;
    auto identity = [](int, int) { return Cell(); };
    auto out = outputs(gx, gy, identity);
    compare(*out, identity, 0.0, 1e-6, 1e-6);
    for (int i = 0; i < gx; ++i)
        for (int j = 0; j < gy; ++j) {
            // Columns run from 0 to 1 and rows from 1 down to 0, so cell (0, 0) samples (0, 1).
            ASSERT_NEAR(out->x_mesh[i][j], static_cast<double>(i) / (gx - 1), 1e-6);
            ASSERT_NEAR(out->y_mesh[i][j], 1.0 - static_cast<double>(j) / (gy - 1), 1e-6);
        }

    // Zoom 2 moves every vertex halfway to the centre (within the reciprocal estimate).
    auto zoom2 = [](int, int) { Cell c; c.zoom = 2; return c; };
    out = outputs(gx, gy, zoom2);
    compare(*out, zoom2, 0.0, 5e-4, 1e-6);
    EXPECT_NEAR(out->x_mesh[0][0], 0.25, 5e-4);
    EXPECT_NEAR(out->y_mesh[0][0], 0.75, 5e-4);

    auto shift = [](int, int) { Cell c; c.dx = 0.1; return c; };
    out = outputs(gx, gy, shift);
    compare(*out, shift, 0.0, 1e-6, 1e-6);
    EXPECT_NEAR(out->x_mesh[5][5], 5.0 / (gx - 1) - 0.1, 1e-6);

    auto quarterTurn = [](int, int) { Cell c; c.rot = kPi / 2; return c; };
    out = outputs(gx, gy, quarterTurn);
    compare(*out, quarterTurn, 0.0, 1e-6, 1e-6);
    // Corner (0, 1) lies at (-0.5, 0.5) from the centre. A quarter turn takes it to (-0.5, -0.5),
    // which is the sample point (0, 0).
    EXPECT_NEAR(out->x_mesh[0][0], 0.0, 1e-6);
    EXPECT_NEAR(out->y_mesh[0][0], 0.0, 1e-6);
}

TEST_F(PerPixelMathTest, TheIdentityIsExactWhateverThePadding)
{
    // Rows padded to a multiple of four must not keep the last group of a column off the
    // zoom-1 shortcut: every row, the last included, stays within rounding of the identity
    // (the zoom estimate alone would be off by about 1e-4).
    for (auto [gx, gy] : {std::pair{32, 24}, std::pair{32, 25}, std::pair{7, 3}}) {
        SCOPED_TRACE(testing::Message() << gx << " x " << gy);
        auto out = outputs(gx, gy, [](int, int) { return Cell(); });
        // A default context will do, since warp 0 multiplies the time-dependent terms away.
        out->PerPixelMath_sse(PipelineContext());
        double worst = 0;
        for (int i = 0; i < gx; ++i)
            for (int j = 0; j < gy; ++j) {
                worst = std::max(worst, std::fabs(out->x_mesh[i][j] - static_cast<double>(i) / (gx - 1)));
                worst = std::max(worst, std::fabs(out->y_mesh[i][j] - (1.0 - static_cast<double>(j) / (gy - 1))));
            }
        // The bound is about one float step at 1.0 (2^-23 is 1.19e-7), far tighter than the
        // reciprocal estimate could meet.
        EXPECT_LE(worst, 1.2e-7);
    }
}

TEST_F(PerPixelMathTest, RandomCellsMatchTheReferenceInBothForms)
{
    // Sizes with and without row padding; some cells zoom exactly 1 to take the shortcut.
    for (auto [gx, gy] : {std::pair{32, 24}, std::pair{30, 17}, std::pair{8, 6}}) {
        SCOPED_TRACE(testing::Message() << gx << " x " << gy);
        // The seed comes from the grid size (3224 for 32 x 24), so a failing cell comes back on
        // the next run.
        std::mt19937 rng(static_cast<unsigned>(gx * 100 + gy));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<Cell> cells(static_cast<size_t>(gx * gy));
        for (Cell& c : cells) {
            c.zoom = u(rng) < 0.3 ? 1.0 : 0.6 + 1.2 * u(rng);
            c.zoomexp = 0.5 + 1.5 * u(rng);
            c.rot = u(rng) < 0.3 ? 0.0 : 2 * u(rng) - 1;
            c.warp = u(rng) < 0.3 ? 0.0 : 2 * u(rng);
            c.sx = 0.5 + 1.5 * u(rng);
            c.sy = 0.5 + 1.5 * u(rng);
            c.dx = 0.2 * u(rng) - 0.1;
            c.dy = 0.2 * u(rng) - 0.1;
            c.cx = u(rng);
            c.cy = u(rng);
        }
        // Rounded to float first: the reference sees the values the meshes hold.
        for (Cell& c : cells)
            for (double* v : {&c.zoom, &c.zoomexp, &c.rot, &c.warp, &c.sx, &c.sy, &c.dx, &c.dy, &c.cx, &c.cy})
                *v = static_cast<float>(*v);
        // The cells are stored column by column without padding, so the stride is gy and not the
        // padded row length of the meshes.
        auto cell = [&](int i, int j) { return cells[static_cast<size_t>(i * gy + j)]; };
        auto out = outputs(gx, gy, cell);
        // Set after `outputs`, which puts both back to 1. With time 12.5 the reference gets t = 10
        // and s of about 0.751, so neither factor can drop out unnoticed.
        out->fWarpAnimSpeed = 0.8f;
        out->fWarpScale = 1.331f;
        const double worst = compare(*out, cell, 12.5, 8e-4, 1e-5);
        EXPECT_GT(worst, 0.0) << "the SSE form uses reciprocal estimates";
    }
}

TEST_F(PerPixelMathTest, PresetRenderFillsTheMeshFromItsEquations)
{
    // Declared first so that it is destroyed last, after the preset and the outputs the preset
    // refers to.
    auto factory = std::make_unique<SwirlixPresetFactory>(16, 12);
    std::unique_ptr<PresetOutputs> out(SwirlixPresetFactory::createPresetOutputs(16, 12));
    resetPresetOutputs(out.get());
    std::istringstream text("cx=0.5\ncy=0.5\nwarp=0\nper_frame_1=dy=0.05;\nper_pixel_1=zoom=1+rad*0.5;\n");
    SwirlixPreset preset(nullptr, text, "p", *out);
    BeatDetect music(nullptr);
    PipelineContext context;
    context.time = 1.0f;
    context.fps = 30;
    context.frame = 1;
    context.progress = 0.0f;
    preset.Render(music, context);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j) {
            Cell c;
            // The equation's rad is taken from the preset's own origrad. At rad 1 the zoom is 1.5,
            // so X = 1 samples near 0.833. The text sets warp to 0, which makes the speed and
            // scale passed below irrelevant.
            c.zoom = static_cast<float>(1 + preset.presetInputs().origrad[i][j] * 0.5f);
            c.dy = static_cast<float>(0.05f);
            double ex, ey;
            reference(out->orig_x[i][j], out->orig_y[i][j], out->rad_mesh[i][j], c, 1, 1, 1.0, &ex, &ey);
            ASSERT_NEAR(out->x_mesh[i][j], ex, 1e-3);
            ASSERT_NEAR(out->y_mesh[i][j], ey, 1e-3);
        }
}
