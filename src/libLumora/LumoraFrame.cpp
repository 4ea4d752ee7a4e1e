// The frame driver and the transition worker: timers, beat detection, automatic changes,
// the evaluation of the preset on screen (and of the incoming preset on the worker while
// a soft transition runs), the merge, both render passes, recording and the fps.
#include "Lumora.hpp"

#include "Clock.hpp"
#include "PipelineMerger.hpp"
#include "Preset.hpp"
#include "PresetLoader.hpp"
#include "PrintableText.hpp"
#include "Renderer/BeatDetect.hpp"
#include "Renderer/Pipeline.hpp"
#include "Renderer/PipelineContext.hpp"
#include "Renderer/RenderItemMatcher.hpp"
#include "Renderer/RenderItemMergeFunction.hpp"
#include "Renderer/Renderer.hpp"
#include "TimeKeeper.hpp"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <system_error>

namespace {

// Evaluates one frame of a preset. A compiled preset is outside code: an exception from
// it is reported (once per preset and thread) instead of ending the program, and the
// preset keeps its last pipeline.
void renderPreset(Preset& preset, const BeatDetect& music, const PipelineContext& context)
{
    thread_local const Preset* lastFailed = nullptr;
    try {
        preset.Render(music, context);
    } catch (const std::exception& e) {
        if (lastFailed != &preset)
            std::cerr << "[Lumora] preset \"" << printableText(preset.name()) << "\" failed to render: "
                      << printableText(e.what()) << std::endl;
        lastFailed = &preset;
    } catch (...) {
        if (lastFailed != &preset)
            std::cerr << "[Lumora] preset \"" << printableText(preset.name()) << "\" failed to render" << std::endl;
        lastFailed = &preset;
    }
}

} // namespace

// ---- Worker ----

void Lumora::startWorker()
{
    {
        std::lock_guard<std::mutex> lock(worker_sync.mutex);
        worker_sync.work = false;
        worker_sync.exit = false;
    }
    try {
        thread = std::thread([this] { thread_func(); });
    } catch (const std::system_error&) {
        std::cerr << "[Lumora] failed to allocate a thread! try building with option USE_THREADS turned off"
                  << std::endl;
        std::exit(1);
    }
}

void Lumora::stopWorker()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(worker_sync.mutex);
        worker_sync.exit = true;
    }
    worker_sync.work_cond.notify_one();
    thread.join();
}

void Lumora::thread_func()
{
    std::unique_lock<std::mutex> lock(worker_sync.mutex);
    for (;;) {
        worker_sync.work_cond.wait(lock, [this] { return worker_sync.work || worker_sync.exit; });
        if (worker_sync.exit)
            return;
        lock.unlock();
        evaluateSecondPreset();
        lock.lock();
        worker_sync.work = false;
        worker_sync.done_cond.notify_one();
    }
}

void Lumora::evaluateSecondPreset()
{
    if (!m_activePreset2) {
        std::cerr << "[Lumora] evaluateSecondPreset: no incoming preset (no soft transition has started); "
                     "nothing evaluated"
                  << std::endl;
        return;
    }
    _pipelineContext2->time = static_cast<float>(timeKeeper->GetRunningTime());
    _pipelineContext2->presetStartTime = static_cast<float>(timeKeeper->PresetTimeB());
    _pipelineContext2->frame = timeKeeper->PresetFrameB();
    _pipelineContext2->progress = static_cast<float>(timeKeeper->PresetProgressB());
    renderPreset(*m_activePreset2, *beatDetect, *_pipelineContext2);
}

// ---- Frames ----

Pipeline& Lumora::activePipeline()
{
    if (m_activePreset)
        return m_activePreset->pipeline();
    if (!_emptyPipeline)
        _emptyPipeline.reset(new Pipeline());
    return *_emptyPipeline;
}

void Lumora::renderFrame()
{
    Pipeline pipeline;
    Pipeline* merged = renderFrameOnlyPass1(&pipeline);
    if (merged) {
        assert(m_activePreset2.get());
        renderer->RenderFrameOnlyPass2(*merged, *_pipelineContext, 0, 0, 0);
    } else {
        renderer->RenderFrameOnlyPass2(activePipeline(), *_pipelineContext, 0, 0, 0);
    }

    // The first frame after construction or a reset is never recorded. A frame not
    // recorded is still timed: a recording that starts next times its first frame
    // from this one.
    if (_settings.wantToWrite && count != 0)
        writeToFile();
    else
        _frameTime = GetCurrentTime();

    renderFrameEndOnSeparatePasses(merged);
}

Pipeline* Lumora::renderFrameOnlyPass1(Pipeline* target)
{
    timeKeeper->UpdateTimers();
    _pipelineContext->time = static_cast<float>(timeKeeper->GetRunningTime());
    _pipelineContext->presetStartTime = static_cast<float>(timeKeeper->PresetTimeA());
    _pipelineContext->frame = timeKeeper->PresetFrameA();
    _pipelineContext->progress = static_cast<float>(timeKeeper->PresetProgressA());

    beatDetect->detectFromSamples();

    const bool havePlaylist = m_presetLoader->size() > 0;
    if (!renderer->noSwitch && havePlaylist) {
        if (timeKeeper->PresetChangeDue())
            automaticChange(false);
        else if (_settings.hardCutsEnabled && beatDetect->vol - beatDetect->vol_old > _settings.hardCutSensitivity &&
                 timeKeeper->CanHardCut())
            automaticChange(true);
    }

    const bool transitionFrame = timeKeeper->IsSmoothing() && timeKeeper->SmoothRatio() <= 1.0 && havePlaylist;
    if (transitionFrame && !target) {
        // A host's mistake: the frame shows the preset on screen alone, as a transition
        // over an empty playlist does, and the transition's time goes on.
        std::cerr << "[Lumora] renderFrameOnlyPass1: a transition frame needs a pipeline to merge into; "
                     "drawing the preset on screen alone"
                  << std::endl;
    }
    if (transitionFrame && target) {
        assert(m_activePreset2.get() && "a transition has an incoming preset");

        {
            std::lock_guard<std::mutex> lock(worker_sync.mutex);
            worker_sync.work = true;
        }
        worker_sync.work_cond.notify_one();

        // While the worker evaluates the incoming preset, this thread touches only the
        // preset on screen, its context and (reading) the beat detector.
        if (m_activePreset)
            renderPreset(*m_activePreset, *beatDetect, *_pipelineContext);

        {
            std::unique_lock<std::mutex> lock(worker_sync.mutex);
            worker_sync.done_cond.wait(lock, [this] { return !worker_sync.work; });
        }

        target->setStaticPerPixel(_settings.meshX, _settings.meshY);
        assert(_matcher);
        PipelineMerger::mergePipelines(activePipeline(), m_activePreset2->pipeline(), *target,
                                       _matcher->matchResults(), *_merger,
                                       static_cast<float>(timeKeeper->SmoothRatio()));
        renderer->RenderFrameOnlyPass1(*target, *_pipelineContext);
        return target;
    }

    if (timeKeeper->IsSmoothing() && timeKeeper->SmoothRatio() > 1.0) {
        // The incoming preset takes over with its own timing.
        m_activePreset = std::move(m_activePreset2);
        timeKeeper->EndSmoothing();
    }
    if (m_activePreset)
        renderPreset(*m_activePreset, *beatDetect, *_pipelineContext);
    renderer->RenderFrameOnlyPass1(activePipeline(), *_pipelineContext);
    return nullptr;
}

void Lumora::renderFrameOnlyPass2(Pipeline* pipeline, int xoffset, int yoffset, int eye)
{
    if (pipeline && !m_activePreset2) {
        std::cerr << "[Lumora] renderFrameOnlyPass2: a merged pipeline exists only during a transition; "
                     "drawing the preset on screen"
                  << std::endl;
        pipeline = nullptr;
    }
    if (pipeline) {
        renderer->RenderFrameOnlyPass2(*pipeline, *_pipelineContext, xoffset, yoffset, eye);
    } else {
        renderer->RenderFrameOnlyPass2(activePipeline(), *_pipelineContext, xoffset, yoffset, eye);
    }
}

void Lumora::renderFrameEndOnSeparatePasses(Pipeline* pipeline)
{
    // The merge faded the presets' own items; they are drawn at full alpha again.
    if (pipeline)
        PipelineMerger::restoreMasterAlpha(*pipeline);

    ++count;
    if (count % 100 == 0) {
        // An interval of 0 ms (a stopped clock) keeps the last measurement.
        const double elapsed = static_cast<double>(timeKeeper->getTicks()) - fpsStart;
        if (elapsed > 0)
            renderer->realfps = 99999.99f / static_cast<float>(elapsed);
        fpsStart = static_cast<double>(timeKeeper->getTicks());
    }
}

float Lumora::getFPS() const
{
    return renderer->realfps;
}

void Lumora::toggleFPS()
{
    renderer->showfps = !renderer->showfps;
    std::printf("current fps: %.1f\n", renderer->realfps);
}
