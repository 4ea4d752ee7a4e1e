// Preset switching: the playlist position moves by one of four rules (sequential, shuffle
// history, rating-weighted random, search results), then the preset there starts as a
// hard cut or a soft transition. A preset that cannot be made is reported and replaced by
// random picks; when none works, the preset on screen stays and so does the position.
#include "Lumora.hpp"

#include "PlaylistCursor.hpp"
#include "Preset.hpp"
#include "PresetChooser.hpp"
#include "PresetFactoryException.hpp"
#include "PresetLoader.hpp"
#include "PrintableText.hpp"
#include "Renderer/Renderer.hpp"
#include "TimeKeeper.hpp"

#include <algorithm>
#include <iostream>

namespace {

constexpr int kRandomAttempts = 10;
constexpr size_t kHistoryLength = 10;

} // namespace

size_t Lumora::cursorIndex() const
{
    return m_presetPos->_currentIndex;
}

void Lumora::setCursor(size_t index)
{
    *m_presetPos = PlaylistCursor(index, m_presetChooser);
}

bool Lumora::checkIndex(size_t index, const char* operation) const
{
    if (index < m_presetLoader->size())
        return true;
    std::cerr << "[Lumora] " << operation << ": no playlist entry " << index << " (the playlist holds "
              << m_presetLoader->size() << ")" << std::endl;
    return false;
}

std::unique_ptr<Preset> Lumora::switchToCurrentPreset()
{
    const size_t index = cursorIndex();
    std::unique_ptr<Preset> preset;
    try {
        preset = m_presetLoader->loadPreset(index);
    } catch (const PresetFactoryException& e) {
        std::cerr << "problem allocating target preset: " << printableText(e.message()) << std::endl;
    }
    if (!preset) {
        std::cerr << "Could not switch to current preset: " << printableText(m_presetLoader->getPresetURL(index))
                  << std::endl;
        return nullptr;
    }

    renderer->setPresetName(preset->name());
    const std::string result = renderer->SetPipeline(preset->pipeline());
    if (!result.empty())
        std::cerr << "problem setting pipeline: " << printableText(result, LineBreaks::Keep) << std::endl;
    return preset;
}

bool Lumora::startPresetTransition(bool hardCut)
{
    std::unique_ptr<Preset> preset = switchToCurrentPreset();
    if (!preset) {
        presetSwitchFailedEvent(hardCut, static_cast<unsigned int>(cursorIndex()), "fake error");
        populatePresetMenu();
        return false;
    }

    if (hardCut) {
        // A cut ends any transition; its incoming preset stays stored until replaced.
        m_activePreset = std::move(preset);
        timeKeeper->StartPreset();
    } else {
        m_activePreset2 = std::move(preset);
        timeKeeper->StartPreset();
        timeKeeper->StartSmoothing();
    }
    presetSwitchedEvent(hardCut, cursorIndex());
    populatePresetMenu();
    return true;
}

bool Lumora::startOrRandom(bool hardCut)
{
    return startPresetTransition(hardCut) || randomPreset(hardCut);
}

bool Lumora::switchToIndex(size_t index, bool hardCut)
{
    const size_t shown = cursorIndex();
    setCursor(index);
    if (startOrRandom(hardCut))
        return true;
    setCursor(shown);
    return false;
}

void Lumora::automaticChange(bool hardCut)
{
    const bool started = _settings.shuffleEnabled ? randomPreset(hardCut) : stepPreset(+1, hardCut);
    // Found nothing that loads: wait a whole preset duration (or hard-cut interval)
    // before trying again instead of loading every frame; the preset on screen keeps its
    // own timing. A running transition goes on.
    if (!started && !timeKeeper->IsSmoothing())
        timeKeeper->RestartChangeTimer();
}

bool Lumora::randomPreset(bool hardCut)
{
    if (m_presetLoader->size() == 0)
        return false;
    const size_t shown = cursorIndex();
    presetHistory.push_back(static_cast<int>(shown));

    bool started = false;
    for (int attempt = 0; attempt < kRandomAttempts && !started; ++attempt) {
        setCursor(m_presetChooser->weightedRandom(hardCut));
        started = startPresetTransition(hardCut);
    }

    if (presetHistory.size() >= kHistoryLength)
        presetHistory.erase(presetHistory.begin());
    presetFuture.clear();
    if (!started)
        setCursor(shown);
    return started;
}

// The search walk moves through the menu's hits; the stored position may be a playlist
// index from the page listing, so it is brought into the list first.
bool Lumora::searchStep(int direction)
{
    const std::vector<Renderer::preset>& list = renderer->m_presetList;
    const int size = static_cast<int>(list.size());
    int& id = renderer->m_activePresetID;
    id = std::clamp(id, 0, size);
    if (direction > 0)
        id = id < size ? id + 1 : 1;
    else
        id = id > 1 ? id - 1 : size;

    const std::string name = list[static_cast<size_t>(id - 1)].name;
    const size_t index = m_presetLoader->getPresetIndex(name);
    populatePresetMenu();
    return checkIndex(index, "search") && switchToIndex(index, true);
}

namespace {

bool searchWalkActive(const Renderer& renderer)
{
    return renderer.showsearch && renderer.m_searchText.size() >= 2 && !renderer.m_presetList.empty();
}

// A history entry names a playlist entry to go back (or forward) to. The playlist size is
// the start-up position and is never restored; larger values are left over from entries
// removed since, and are reported.
bool restorable(int entry, size_t n)
{
    if (entry >= 0 && static_cast<size_t>(entry) < n)
        return true;
    if (entry < 0 || static_cast<size_t>(entry) > n)
        std::cerr << "[Lumora] history entry " << entry << " is no longer in the playlist of " << n << std::endl;
    return false;
}

} // namespace

bool Lumora::stepPreset(int direction, bool hardCut)
{
    const size_t n = m_presetLoader->size();
    if (n == 0)
        return false;
    if (searchWalkActive(*renderer))
        return searchStep(direction);

    // Forward redoes what going back undid; back undoes the last pick. The target comes
    // off its stack before the switch (a failed one falls back to a random pick, which
    // clears the redo stack).
    std::vector<int>& restoreFrom = direction > 0 ? presetFuture : presetHistory;
    std::vector<int>& rememberIn = direction > 0 ? presetHistory : presetFuture;
    const size_t shown = cursorIndex();
    if (_settings.shuffleEnabled && !restoreFrom.empty() && !renderer->showmenu && restorable(restoreFrom.back(), n)) {
        const size_t target = static_cast<size_t>(restoreFrom.back());
        restoreFrom.pop_back();
        rememberIn.push_back(static_cast<int>(shown));
        setCursor(target);
        populatePresetMenu();
        if (startOrRandom(true))
            return true;
        setCursor(shown);
        return false;
    }

    presetFuture.clear();
    presetHistory.clear();
    if (direction > 0) {
        if (shown >= n - 1)
            setCursor(0); // from the last entry or from none
        else
            ++*m_presetPos;
    } else {
        if (shown == 0 || shown >= n)
            setCursor(n - 1);
        else
            --*m_presetPos;
    }
    if (startOrRandom(hardCut))
        return true;
    setCursor(shown);
    return false;
}

void Lumora::selectNext(bool hardCut)
{
    stepPreset(+1, hardCut);
}

void Lumora::selectPrevious(bool hardCut)
{
    stepPreset(-1, hardCut);
}

void Lumora::selectRandom(bool hardCut)
{
    randomPreset(hardCut);
}

void Lumora::selectPreset(unsigned int index, bool hardCut)
{
    if (m_presetLoader->size() == 0 || !checkIndex(index, "selectPreset"))
        return;
    populatePresetMenu();
    switchToIndex(index, hardCut);
}

void Lumora::selectPresetByName(std::string name, bool /*hardCut*/)
{
    if (m_presetLoader->size() == 0)
        return;
    const size_t index = m_presetLoader->getPresetIndex(name);
    if (index >= m_presetLoader->size()) {
        std::cerr << "[Lumora] selectPresetByName: no playlist entry named \"" << printableText(name) << "\""
                  << std::endl;
        return;
    }
    populatePresetMenu();
    switchToIndex(index, true);
}

void Lumora::selectPresetPosition(unsigned int index)
{
    if (index > m_presetLoader->size()) {
        checkIndex(index, "selectPresetPosition");
        return;
    }
    setCursor(index);
}

void Lumora::removePreset(unsigned int index)
{
    if (!checkIndex(index, "removePreset"))
        return;
    const size_t shown = cursorIndex();
    m_presetLoader->removePreset(index);
    const size_t n = m_presetLoader->size();
    if (n == 0)
        setCursor(0);
    else if (index < shown)
        setCursor(shown - 1);
    else if (index == shown)
        setCursor(n);
}

void Lumora::reloadPreset()
{
    selectNext(true);
    selectPrevious(true);
    std::cout << "Reloaded preset" << std::endl;
}

void Lumora::loadNextSlow()
{
    _settings.smoothPresetDuration = 20;
    selectNext(false);
    std::cout << "Transitioning to next preset" << std::endl;
}
