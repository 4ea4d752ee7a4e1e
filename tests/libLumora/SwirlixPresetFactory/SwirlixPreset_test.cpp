// A preset's evaluation: the order of one frame's steps, the per-pixel program, custom
// waves drawn through their per-point equations, shape defaults, the render lists, and
// reading preset files (and refusing what is not one).
#include "PresetHarness.hpp"

#include "PCM.hpp"
#include "PresetFactoryException.hpp"
#include "SwirlixPresetFactory/Expr.hpp"
#include "SwirlixPresetFactory/PerPixelEqn.hpp"
#include "libLumora/Renderer/ItemHarness.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/TempDir.hpp"
#include "support/WatchedChild.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace lumora::test;
namespace fs = std::filesystem;

// The expected numbers show the order. Each frame starts zoom at 2 from the value statement, not 3
// from the init equation, so rot reads 2 before zoom doubles to 4. The same results on all three
// frames prove the restart: a carried-over zoom would give 8 on the second.
TEST_F(PresetTest, FrameStepsRunInOrder)
{
    // zoom: the per-frame-init value, then the value statement, then the equations.
    SwirlixPreset& p = read("zoom=2\nper_frame_init_1=zoom=3;\nper_frame_1=rot=zoom;\nper_frame_2=zoom=zoom*2;\n"
                            "per_frame_3=q1=time;\nwave_0_per_frame1=t1=q1;\nshape_0_per_frame1=t1=q1+1;\n");
    for (int frame = 0; frame < 3; ++frame) {
        renderFrame(p, frame);
        EXPECT_FLOAT_EQ(value(p, "rot"), 2.0f);
        EXPECT_FLOAT_EQ(value(p, "zoom"), 4.0f);
        const float time = static_cast<float>(frame) / 30.0f;
        EXPECT_FLOAT_EQ(p.customWaves[0]->t1, time) << "waves see this frame's q values";
        EXPECT_FLOAT_EQ(p.customShapes[0]->t1, time + 1.0f);
    }
    // Equal lists of pointers: the outputs refer to the preset's own objects, in the same order.
    EXPECT_EQ(p.presetOutputs().customWaves, p.customWaves);
    EXPECT_EQ(p.presetOutputs().customShapes, p.customShapes);
}

TEST_F(PresetTest, PerPixelEquationsRunAsOneProgramOverTheMesh)
{
    // Without per-pixel equations no program is built, yet the meshes must still be filled. Each
    // variable gets a different value, so a mesh filled from the wrong scalar is noticed.
    SwirlixPreset& none = read("per_frame_1=zoom=1.5;zoomexp=1.25;rot=0.2;warp=0.3;sx=1.1;sy=0.9;dx=0.01;dy=-0.02;"
                               "cx=0.4;cy=0.6;\n");
    renderFrame(none, 0);
    EXPECT_EQ(none.per_pixel_program, nullptr);
    const PresetOutputs& n = none.presetOutputs();
    const std::pair<float**, float> filled[] = {{n.zoom_mesh, 1.5f}, {n.zoomexp_mesh, 1.25f}, {n.rot_mesh, 0.2f},
                                                {n.warp_mesh, 0.3f}, {n.sx_mesh, 1.1f},       {n.sy_mesh, 0.9f},
                                                {n.dx_mesh, 0.01f},  {n.dy_mesh, -0.02f},     {n.cx_mesh, 0.4f},
                                                {n.cy_mesh, 0.6f}};
    for (const auto& [mesh, scalar] : filled)
        for (int i = 0; i < kGx; ++i)
            for (int j = 0; j < kGy; ++j)
                ASSERT_FLOAT_EQ(mesh[i][j], scalar) << "cells start from the per-frame value";

    // rot reads zoom before any cell of it is written (the per-frame value); sx reads the
    // cell zoom's equation has just written.
    SwirlixPreset& p = read("per_frame_1=zoom=0.75;\nper_pixel_1=rot=zoom;\nper_pixel_2=zoom=x+y;\n"
                            "per_pixel_3=sx=zoom*2;\n");
    // Statements are numbered from 1 in the text, while the tree's keys and the stored indexes run
    // from 0.
    ASSERT_EQ(p.per_pixel_eqn_tree.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(p.per_pixel_eqn_tree.at(k)->index, k);
    renderFrame(p, 0);
    // The address is kept so that the second frame can show that the same program object is still
    // in use.
    Expr* program = p.per_pixel_program;
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(static_cast<ProgramExpr*>(program)->steps.size(), 3u);
    renderFrame(p, 1);
    EXPECT_EQ(p.per_pixel_program, program) << "built once";

    const PresetOutputs& out = p.presetOutputs();
    const PresetInputs& in = p.presetInputs();
    for (int i = 0; i < kGx; ++i) {
        for (int j = 0; j < kGy; ++j) {
            ASSERT_FLOAT_EQ(out.rot_mesh[i][j], 0.75f);
            // For a cell with origx 1 and origy 0.5, zoom becomes 1.5 and sx 3, while rot keeps
            // the per-frame 0.75.
            ASSERT_FLOAT_EQ(out.zoom_mesh[i][j], in.origx[i][j] + in.origy[i][j]);
            ASSERT_FLOAT_EQ(out.sx_mesh[i][j], 2.0f * (in.origx[i][j] + in.origy[i][j]));
        }
    }
    // The next frame's per-frame equations read the scalar again.
    SwirlixPreset& q = read("per_frame_1=q2=zoom;\nper_pixel_1=zoom=5;\n");
    // Two frames are needed: the first writes 5 into the mesh, and only the second could read it
    // back. q2 stays 1, so per-pixel results don't leak into the scalar.
    renderFrame(q, 0);
    renderFrame(q, 1);
    EXPECT_FLOAT_EQ(value(q, "q2"), 1.0f);
    EXPECT_FLOAT_EQ(q.presetOutputs().zoom_mesh[3][3], 5.0f);
}

TEST_F(PresetTest, CustomWavesDrawTheirPerPointEquations)
{
    ItemPrograms programs;
    PCM pcm;
    std::vector<float> frames;
    // Interleaved stereo: the left channel is a sine and the right a constant 0.25, so a wave
    // reading the wrong channel would come out flat. The count passed below is in floats, 4096,
    // not in pairs.
    for (int i = 0; i < 2048; ++i) {
        frames.push_back(0.5f * std::sin(static_cast<float>(i) * 0.05f));
        frames.push_back(0.25f);
    }
    pcm.addPCMfloat_2ch(frames.data(), frames.size());
    BeatDetect music(&pcm);
    RenderContext rc = programs.context(pass1Ortho());
    rc.beatDetect = &music;

    // Wave 0 has no per-point equations, wave 1 has four, and wave 2 only carries out-of-range
    // values and is never enabled.
    SwirlixPreset& p = read("wavecode_0_enabled=1\nwavecode_0_samples=64\nwavecode_0_x=0.25\n"
                            "wave_0_per_frame1=r=0.2;\n"
                            "wavecode_1_enabled=1\nwavecode_1_samples=32\n"
                            "wave_1_per_point1=y=value1*0.5+0.5;\nwave_1_per_point2=x=sample;\n"
                            "wave_1_per_point3=mine=mine+1;\nwave_1_per_point4=g=mine/100;\n"
                            "wavecode_2_samples=5000\nwavecode_2_sep=-200\n");
    renderFrame(p, 0);
    ASSERT_EQ(p.customWaves.size(), 3u);
    CustomWave& plain = *p.customWaves[0];
    CustomWave& traced = *p.customWaves[1];
    plain.Draw(rc);
    traced.Draw(rc);

    // x comes from the file and r from the per-frame equation; y and a were never set and show
    // their default of 0.5.
    for (int i = 0; i < 64; ++i) {
        const ColoredPoint& pt = plain.points[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(pt.x, 0.25f);
        EXPECT_FLOAT_EQ(pt.y, 0.5f);
        EXPECT_FLOAT_EQ(pt.r, 0.2f);
        EXPECT_FLOAT_EQ(pt.a, 0.5f);
    }
    // The same request for 32 left samples gives the values that value1 should have had at each
    // point.
    std::vector<float> left(32);
    pcm.getPCM(left.data(), CHANNEL_L, 32, 0.0f);
    for (int i = 0; i < 32; ++i) {
        const ColoredPoint& pt = traced.points[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(pt.y, left[static_cast<size_t>(i)] * 0.5f + 0.5f) << i;
        // sample runs from 0 to 1 inclusive, hence the division by 31: the last of the 32 points
        // lands exactly on 1.
        EXPECT_FLOAT_EQ(pt.x, static_cast<float>(i) / 31.0f) << i;
        // mine starts at 0 and keeps its value from point to point. It is raised before g reads
        // it, so the first point gets 0.01 and the last 0.32.
        EXPECT_FLOAT_EQ(pt.g, static_cast<float>(i + 1) / 100.0f) << "a new name is the wave's own variable";
    }
    EXPECT_EQ(traced.param_tree.count("mine"), 1u);
    EXPECT_EQ(p.user_param_tree.count("mine"), 0u);
    // Out-of-range values are clamped, not refused: 5000 samples become 2048 and a separation of
    // -200 becomes -100.
    EXPECT_EQ(p.customWaves[2]->samples, 2048);
    EXPECT_EQ(p.customWaves[2]->sep, -100);
    EXPECT_FALSE(p.customWaves[2]->enabled);
}

TEST_F(PresetTest, UnsetShapeVariablesStartEveryFrameFromTheirDefaults)
{
    // ang adds to itself, so it would reach 2 on the second frame if the first frame's result were
    // kept. Staying at 1 shows that it restarts from 0.
    SwirlixPreset& p = read("shapecode_0_enabled=1\nshape_0_per_frame1=ang=ang+1;\n");
    for (int frame = 0; frame < 2; ++frame) {
        renderFrame(p, frame);
        const CustomShape& s = *p.customShapes[0];
        EXPECT_EQ(s.tex_zoom, 0.00000000001f);
        EXPECT_EQ(s.sides, 3);
        EXPECT_FLOAT_EQ(s.r, 0.5f);
        EXPECT_FLOAT_EQ(s.a2, 0.5f);
        EXPECT_FLOAT_EQ(s.border_a, 0.5f);
        EXPECT_FLOAT_EQ(s.radius, 0.0f);
        EXPECT_FLOAT_EQ(s.ang, 1.0f);
        EXPECT_TRUE(s.enabled);
    }
}

TEST_F(PresetTest, RenderListsFollowTheSwitchesAndEnabledObjects)
{
    SwirlixPreset& p = read("bDarkenCenter=1\nbInvert=1\nwavecode_0_enabled=0\nwavecode_1_enabled=1\n"
                            "shapecode_0_enabled=1\nshapecode_1_enabled=0\n");
    renderFrame(p, 0);
    PresetOutputs& out = p.presetOutputs();
    // Addresses are compared, so both membership and drawing order count: shapes come before
    // custom waves, and the darkened centre lies between the main wave and the border. Disabled
    // objects are absent.
    EXPECT_EQ(out.drawables, (RenderItemList{&out.mv, p.customShapes[0], p.customWaves[1], &out.wave,
                                             &out.darkenCenter, &out.border}));
    // The inversion belongs to the composite list, after the video echo, and not among the
    // drawables.
    EXPECT_EQ(out.compositeDrawables, (RenderItemList{&out.videoEcho, &out.invert}));

    SwirlixPreset& all = read("bBrighten=1\nbDarken=1\nbSolarize=1\nbInvert=1\n");
    renderFrame(all, 0);
    PresetOutputs& o = all.presetOutputs();
    EXPECT_EQ(o.drawables, (RenderItemList{&o.mv, &o.wave, &o.border}));
    EXPECT_EQ(o.compositeDrawables, (RenderItemList{&o.videoEcho, &o.brighten, &o.darken, &o.solarize, &o.invert}));
}

TEST_F(PresetTest, PresetFilesAreReadWithTheirShaderFileNames)
{
    const TempDir dir("lumora-preset");
    // The text has CRLF line ends and backtick-prefixed shader lines. Neither the carriage returns
    // nor the backticks may reach the shader source, where each warp line ends in a single
    // newline.
    const fs::path file = dir.file("sub/Warped.swrl", "[preset00]\r\nzoom=1.25\r\nwarp_1=`shader_body {\r\n"
                                                      "warp_2=`}\r\nper_frame_1=rot=0.5;\r\n");
    auto preset = factory().allocate(file.string(), "Warped");
    ASSERT_TRUE(preset);
    auto& p = static_cast<SwirlixPreset&>(*preset);
    // Two names exist: the class's own is the file name with its extension, while the base class
    // keeps the one passed to allocate.
    EXPECT_EQ(p.name(), "Warped.swrl");
    EXPECT_EQ(p.Preset::name(), "Warped");
    const Pipeline& pipe = p.pipeline();
    EXPECT_EQ(pipe.warpShader.programSource, "shader_body {\n}\n");
    EXPECT_EQ(pipe.warpShaderFilename, file.string());
    // The text has no composite shader lines, so no file name is recorded for that shader.
    EXPECT_TRUE(pipe.compositeShaderFilename.empty());
    renderFrame(p, 0);
    EXPECT_FLOAT_EQ(value(p, "zoom"), 1.25f);
    EXPECT_FLOAT_EQ(value(p, "rot"), 0.5f);
}

TEST_F(PresetTest, WhatIsNotAPresetFileGivesAMessageNamingIt)
{
    const TempDir dir("lumora-preset");
    // The explicit length is needed because a plain literal would end at the NUL. Twenty
    // characters take in the 18 of text, the NUL and \x01.
    const fs::path binary = dir.file("noise.swrl", std::string("[preset00]\nzoom=1\n\0\x01\x02", 20));
    const fs::path huge = dir.file("huge.swrl", "");
    // One byte above the limit, the smallest size that must be refused. Resizing avoids writing
    // the content out.
    fs::resize_file(huge, static_cast<std::uintmax_t>(SwirlixPreset::MAX_FILE_SIZE) + 1);
    const fs::path fifo = dir.path() / "pipe.swrl";
    // Opening a pipe for reading blocks until a writer appears, so the reader has to look at the
    // file type before it opens the path, or this case would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.swrl");

    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {dir.path() / "missing.swrl", ""},
        {dir.path() / "folder.swrl", ": it is a folder"},
        {fifo, ": not a regular file"},
        {binary, ": binary data, not a preset text"},
        {huge, ": larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            factory().allocate(c.path.string());
            // Reached only if allocate returns normally. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const PresetFactoryException& e) {
            EXPECT_EQ(e.message(), "Problem reading file from path: \"" + c.path.string() + "\"" + c.reason);
        }
    }
    // The factory kept the outputs every time: the next preset reuses them.
    const fs::path good = dir.file("good.swrl", "zoom=2\n");
    EXPECT_TRUE(factory().allocate(good.string()));
}

// Without a GL context: the file reader alone, by a user that file modes apply to (a
// child that leaves root first). What exists but may not be read says why; what is not
// there keeps the message it always had.
TEST(PresetFile, AnUnreadableFileIsRefusedWithTheReason)
{
    const TempDir dir("lumora-preset");
    const fs::path secret = dir.file("secret.swrl", "zoom=2\n");
    fs::permissions(secret, fs::perms::none);
    const fs::path inner = dir.file("locked/inner.swrl", "zoom=2\n");
    // Without search permission on the folder, even looking up inner.swrl fails, although the file
    // itself is readable. It is created first, since nothing could be added afterwards.
    fs::permissions(dir.path() / "locked", fs::perms::none);
    // An empty reason marks paths that don't exist, which includes a path that goes through a
    // regular file as if it were a folder.
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {secret, ": Permission denied"},
        {inner, ": Permission denied"},
        {dir.path() / "missing.swrl", ""},
        {dir.path() / "missing" / "deeper.swrl", ""},
        {secret / "below-a-file.swrl", ""},
    };
    // Giving up root can't be undone for the test process, so it happens in a child. The child's
    // stderr carries the results back, one line a case; a file that was read after all leaves a
    // "read" line, which breaks the comparison.
    const lumora::test::ChildRun run = lumora::test::runWatched(
        [&] {
            if (!lumora::test::becomeOrdinaryUser())
                return 3;
            for (const auto& c : cases) {
                try {
                    SwirlixPreset::readPresetText(c.path.string());
                    std::cerr << "read " << c.path.string() << "\n";
                } catch (const PresetFactoryException& e) {
                    std::cerr << e.message() << "\n";
                }
            }
            return 0;
        },
        std::chrono::seconds(10));
    // Done before the ASSERT, which would return early and leave a folder that can't be emptied.
    // The secret file needs no such step, since deleting it depends on its folder's permissions.
    fs::permissions(dir.path() / "locked", fs::perms::owner_all); // for the clean-up
    ASSERT_TRUE(run.succeeded()) << run.status << "\n" << run.errors;
    std::string expected;
    for (const auto& c : cases)
        expected += "Problem reading file from path: \"" + c.path.string() + "\"" + c.reason + "\n";
    EXPECT_EQ(run.errors, expected);
}

TEST_F(PresetTest, InputsCarryTheFramesLevelsTimesTheSensitivity)
{
    // The weights 1, 10 and 100 keep the terms apart in one sum, so two swapped levels would
    // change the result.
    SwirlixPreset& p = read("per_frame_1=q1=bass+mid*10+treb*100;\nper_frame_2=q2=bass_att+mid_att*10+treb_att*100;\n"
                            "per_frame_3=q3=time+fps*10+frame*100+progress;\n",
                            9, 7);
    PresetInputs& in = p.presetInputs();
    // Before any frame every level and time is zero; the mesh is the identity grid.
    EXPECT_EQ(in.bass, 0.0f);
    EXPECT_EQ(in.time, 0.0f);
    EXPECT_EQ(in.fps, 0);
    // The frame counter is the exception and starts at 1.
    EXPECT_EQ(in.frame, 1);
    EXPECT_EQ(in.gx, 9);
    EXPECT_EQ(in.gy, 7);
    // x grows with the first index, from 0 to 1 over 9 columns, while y falls with the second,
    // from 1 to 0 over 7 rows. Cell [4][3] is the centre, with radius 0; the corners have radius
    // 1, and [0][0] is the upper left, at 135 degrees.
    EXPECT_FLOAT_EQ(in.origx[8][0], 1.0f);
    EXPECT_FLOAT_EQ(in.origy[8][0], 1.0f);
    EXPECT_FLOAT_EQ(in.origy[0][6], 0.0f);
    EXPECT_FLOAT_EQ(in.origrad[4][3], 0.0f);
    EXPECT_NEAR(in.origrad[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(in.origtheta[0][0], 3 * 3.14159265f / 4, 1e-6f);
    EXPECT_NEAR(in.origtheta[8][6], -3.14159265f / 4, 1e-6f);

    // No PCM is needed, because the levels are written in directly and no detection runs.
    BeatDetect music(nullptr);
    music.beatSensitivity = 2.0f;
    music.bass = 0.25f;
    music.mid = 0.5f;
    music.treb = 1.5f;
    music.bass_att = 0.125f;
    music.mid_att = 0.75f;
    music.treb_att = 2.0f;
    PipelineContext context;
    context.fps = 50;
    context.time = 3.5f;
    context.presetStartTime = 2.0f;
    context.frame = 7;
    context.progress = 0.25f;
    p.Render(music, context);
    // Each level is doubled by the sensitivity: 0.25 * 2 + 0.5 * 2 * 10 + 1.5 * 2 * 100 = 310.5.
    EXPECT_FLOAT_EQ(value(p, "q1"), 0.5f + 10.0f + 300.0f);
    EXPECT_FLOAT_EQ(value(p, "q2"), 0.25f + 15.0f + 400.0f);
    // Time arrives as the context's 3.5, without the start time of 2 taken off, and the
    // sensitivity doesn't touch these inputs.
    EXPECT_FLOAT_EQ(value(p, "q3"), 3.5f + 500.0f + 700.0f + 0.25f);
    EXPECT_EQ(in.presetStartTime, 0.0f) << "not copied";
}
