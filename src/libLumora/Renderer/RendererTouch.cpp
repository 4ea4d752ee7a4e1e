// Touch waveforms and the display state the engine keeps in the renderer.
#include "Renderer/Renderer.hpp"

#include <cstdlib>

// A press that reaches existing waveforms moves all of them to the point and adds nothing; only a
// press that hits none creates a waveform.
void Renderer::touch(float x, float y, int pressure, int type)
{
    bool hit = false;
    for (size_t i = 0; i < waveformList.size(); ++i) {
        if (touchedWaveform(x, y, i)) {
            waveformList[i]->x = x;
            waveformList[i]->y = y;
            touchp = pressure;
            hit = true;
        }
    }
    if (hit)
        return;

    touchx = x;
    touchy = y;
    touchp = pressure;
    touchr = static_cast<double>(rand()) / 2147483647.0;
    touchb = static_cast<double>(rand()) / 2147483647.0;
    touchg = static_cast<double>(rand()) / 2147483647.0;
    toucha = static_cast<double>(rand()) / 2147483647.0;

    // A type of 0 gives RadialBlob up to last - 1, as the remainder stays below last - RadialBlob;
    // another type is used directly as the mode number.
    auto wave = std::make_unique<SwirlixWaveform>();
    // Type 0 picks one of the drawing modes from RadialBlob on.
    wave->mode = static_cast<SwirlixWaveformMode>(type == 0 ? RadialBlob + rand() % (last - RadialBlob) : type);
    wave->additive = true;
    wave->modulateAlphaByVolume = false;
    wave->maximizeColors = true;
    wave->modOpacityStart = 0.0f;
    wave->modOpacityEnd = 1.1f;
    wave->r = static_cast<float>(touchr);
    wave->g = static_cast<float>(touchg);
    wave->b = static_cast<float>(touchb);
    wave->a = static_cast<float>(toucha);
    wave->x = touchx;
    wave->y = touchy;
    waveformList.push_back(std::move(wave));
}

void Renderer::touchDrag(float x, float y, int pressure)
{
    // The reach is tested around the new point, so a waveform follows only while each step stays
    // under 0.05: from x 0.30 it follows to 0.34 but not to 0.40.
    for (size_t i = 0; i < waveformList.size(); ++i) {
        if (touchedWaveform(x, y, i)) {
            waveformList[i]->x = x;
            waveformList[i]->y = y;
        }
    }
    touchp = pressure;
}

void Renderer::touchDestroy(float x, float y)
{
    std::vector<std::unique_ptr<SwirlixWaveform>> kept;
    // Each entry is tested before its pointer is moved out, because touchedWaveform dereferences
    // it. Survivors keep their order.
    for (size_t i = 0; i < waveformList.size(); ++i)
        if (!touchedWaveform(x, y, i))
            kept.push_back(std::move(waveformList[i]));
    waveformList = std::move(kept);
}

void Renderer::touchDestroyAll()
{
    waveformList.clear();
}

bool Renderer::touchedWaveform(float x, float y, std::size_t index) const
{
    const SwirlixWaveform& w = *waveformList[index];
    if (!(w.x > x - 0.05f && w.x < x + 0.05f))
        return false;
    // Line modes match on x alone. A waveform at (0.50, 0.90) touched at (0.52, 0.10) is hit in
    // Line mode but missed in the others.
    const bool lineMode = w.mode == DerivativeLine || w.mode == Line || w.mode == DoubleLine;
    return lineMode || (w.y > y - 0.05f && w.y < y + 0.05f);
}

void Renderer::RenderTouch(const Pipeline& /*pipeline*/, const PipelineContext& /*pipelineContext*/)
{
    for (const std::unique_ptr<SwirlixWaveform>& wave : waveformList)
        wave->Draw(renderContext);
}

void Renderer::toggleSearchText()
{
    showsearch = !showsearch;
    // Hiding the search text does not bring the other two displays back.
    if (showsearch) {
        showfps = false;
        showtitle = false;
    }
}

void Renderer::setSearchText(const std::string& text)
{
    // Appends to the text so far; resetSearchText starts a new one.
    m_searchText += text;
}

void Renderer::resetSearchText()
{
    m_searchText.clear();
}

void Renderer::deleteSearchText()
{
    // pop_back on an empty string is undefined behaviour.
    if (!m_searchText.empty())
        m_searchText.pop_back();
}

void Renderer::setToastMessage(const std::string& text)
{
    // Both times start equal, so a new message begins with zero elapsed time even while another is
    // showing.
    lastTimeToast = nowMilliseconds();
    currentTimeToast = lastTimeToast;
    m_toastMessage = text;
    showtoast = true;
}
