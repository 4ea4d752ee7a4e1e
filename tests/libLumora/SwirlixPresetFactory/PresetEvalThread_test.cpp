// Two presets rendered at once on two threads (a soft transition: the incoming preset on
// the worker) give bit-identical frames to the same presets rendered one after the other.
// Render makes no GL call and shares no mutable state between presets.
#include "PresetHarness.hpp"

#include "SwirlixPresetFactory/IdlePresets.hpp"

#include <cstring>
#include <thread>

using namespace lumora::test;

namespace {

const char* const kBusy =
    "[preset00]\nfDecay=0.9\nzoom=1.01\nwarp=0.5\nwavecode_0_enabled=1\nwavecode_0_samples=128\n"
    "wave_0_per_frame1=r=0.5+0.5*sin(time*3);\nshapecode_1_enabled=1\nshape_1_per_frame1=ang=time+q2;\n"
    "per_frame_1=q1=bass*0.1+mid_att;\nper_frame_2=q2=q2*0.99+treb*0.01;\nper_frame_3=rot=0.1*sin(time);\n"
    "per_pixel_1=zoom=zoom+0.05*sin(rad*8+time);\nper_pixel_2=rot=rot+0.02*cos(ang*3-time*2);\n"
    "per_pixel_3=dx=0.01*sin(y*12+q1);\nper_pixel_4=dy=0.01*cos(x*10-q1);\nper_pixel_5=sx=1+0.1*above(rad,0.5);\n";

// Everything a frame leaves in the outputs and the preset's waves and shapes.
std::vector<float> snapshot(SwirlixPreset& p)
{
    const PresetOutputs& o = p.presetOutputs();
    std::vector<float> s;
    for (float** mesh : {o.x_mesh, o.y_mesh, o.zoom_mesh, o.rot_mesh, o.dx_mesh, o.dy_mesh, o.sx_mesh})
        for (int i = 0; i < o.gx; ++i)
            s.insert(s.end(), mesh[i], mesh[i] + o.gy);
    s.insert(s.end(), o.q, o.q + 32);
    s.insert(s.end(), {o.zoom, o.rot, o.screenDecay, o.border.outer_r, o.wave.a});
    for (CustomWave* w : p.customWaves)
        s.insert(s.end(), {w->r, w->g, w->t1, w->q[0]});
    for (CustomShape* sh : p.customShapes)
        s.insert(s.end(), {sh->x, sh->y, sh->ang, sh->a, sh->radius});
    for (auto& entry : p.user_param_tree)
        s.push_back(entry.second->eval(-1, -1));
    return s;
}

FrameInput levels(int frame)
{
    FrameInput in;
    in.bass = 1.0f + 0.5f * std::sin(0.3f * static_cast<float>(frame));
    in.treb = 0.7f + 0.2f * std::cos(0.2f * static_cast<float>(frame));
    in.mid_att = 0.9f;
    return in;
}

} // namespace

class PresetThreadTest : public PresetTest {};

TEST_F(PresetThreadTest, TwoPresetsRenderedAtOnceMatchASequentialRun)
{
    const int frames = 200;
    const std::string idle = "idle://" + IdlePresets::IDLE_PRESET_NAME;
    std::vector<std::vector<float>> expectedA, expectedB;
    {
        auto a = factory().allocate(idle);
        SwirlixPreset& b = read(kBusy);
        for (int f = 0; f < frames; ++f) {
            renderFrame(static_cast<SwirlixPreset&>(*a), f, levels(f));
            expectedA.push_back(snapshot(static_cast<SwirlixPreset&>(*a)));
            renderFrame(b, f, levels(f));
            expectedB.push_back(snapshot(b));
        }
    }

    auto a = factory().allocate(idle);
    SwirlixPreset& b = read(kBusy);
    std::vector<std::vector<float>> gotA(frames), gotB(frames);
    // Each thread renders its own preset for every frame, as the main thread and the
    // transition worker do.
    std::thread worker([&] {
        for (int f = 0; f < frames; ++f) {
            renderFrame(b, f, levels(f));
            gotB[static_cast<size_t>(f)] = snapshot(b);
        }
    });
    for (int f = 0; f < frames; ++f) {
        renderFrame(static_cast<SwirlixPreset&>(*a), f, levels(f));
        gotA[static_cast<size_t>(f)] = snapshot(static_cast<SwirlixPreset&>(*a));
    }
    worker.join();

    for (int f = 0; f < frames; ++f) {
        const auto& ea = expectedA[static_cast<size_t>(f)];
        const auto& eb = expectedB[static_cast<size_t>(f)];
        ASSERT_EQ(gotA[static_cast<size_t>(f)].size(), ea.size());
        ASSERT_EQ(gotB[static_cast<size_t>(f)].size(), eb.size());
        ASSERT_EQ(std::memcmp(gotA[static_cast<size_t>(f)].data(), ea.data(), ea.size() * sizeof(float)), 0)
            << "frame " << f;
        ASSERT_EQ(std::memcmp(gotB[static_cast<size_t>(f)].data(), eb.data(), eb.size() * sizeof(float)), 0)
            << "frame " << f;
    }
}
